#!/usr/bin/python3
"""Writes the CSV fixtures of the converter tests with the programs people
use: R's write.csv and write.csv2, Python's csv module (comma and tab),
pandas' to_csv (with a UTF-8 byte-order mark) and LibreOffice Calc's CSV
filter (semicolons, and commas; it reads Python's file and writes it again).
Every file holds the same table: five rows the converter keeps and one with
a missing number, which it rejects. Run with Debian's python3 (it has
pandas), R and LibreOffice installed (r-base-core, python3-pandas,
libreoffice-calc):

    /usr/bin/python3 tools/csv/make_csv_fixtures.py
"""
import csv
import math
import pathlib
import subprocess
import tempfile

import pandas

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "converters" / "csv"

HEADER = ["YEAR", "REGION", "PRICE", "UNITS", "Unit share (%)"]
ROWS = [
    [1984, "North", 9.95, 412, 0.125],
    [1985, "South, coast", 10.4, 388, 0.5],
    [1986, 'Zo\u00e9 "Q"', 1234.5, 0, 1e-05],
    [1987, "\u00c5ngstr\u00f6m", -3.5, 17, 0.333],
    [1988, "Nordwest-Mitte", 0.1, 2500000, 12.75],
    [1989, "Missing", None, 5, 1.0],
]


def write_r(name, function):
    columns = []
    for k, title in enumerate(HEADER):
        values = [row[k] for row in ROWS]
        if isinstance(values[0], str):
            text = ", ".join('"' + v.replace("\\", "\\\\").replace('"', '\\"') + '"' for v in values)
        else:
            text = ", ".join("NA" if v is None else repr(v) for v in values)
        columns.append('`%s` = c(%s)' % (title, text))
    script = (
        "d <- data.frame(%s, check.names = FALSE, stringsAsFactors = FALSE)\n"
        '%s(d, "%s", row.names = FALSE, fileEncoding = "UTF-8")\n'
        % (", ".join(columns), function, OUT / name)
    )
    subprocess.run(["Rscript", "-e", script], check=True)


def write_python(name, delimiter):
    write_python_to(OUT / name, delimiter)


def write_python_to(path, delimiter):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, delimiter=delimiter)
        writer.writerow(HEADER)
        for row in ROWS:
            writer.writerow(["" if v is None else v for v in row])


def write_pandas(name):
    frame = pandas.DataFrame(
        [[math.nan if v is None else v for v in row] for row in ROWS], columns=HEADER
    )
    frame.to_csv(OUT / name, index=False, encoding="utf-8-sig")


def write_libreoffice(name, separator):
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        write_python_to(work / "TABLE.csv", ",")
        subprocess.run(
            ["soffice", "-env:UserInstallation=file://%s/profile" % work, "--headless",
             "--infilter=CSV:44,34,76,1",
             "--convert-to", "csv:Text - txt - csv (StarCalc):%d,34,76,1,,0,true,true" % separator,
             "--outdir", str(work / "out"), str(work / "TABLE.csv")],
            check=True, stdout=subprocess.DEVNULL)
        (OUT / name).write_bytes((work / "out" / "TABLE.csv").read_bytes())


OUT.mkdir(parents=True, exist_ok=True)
write_r("RWRITE.CSV", "write.csv")
write_r("RWRITE2.CSV", "write.csv2")
write_python("PYCSV.CSV", ",")
write_python("PYTAB.TSV", "\t")
write_pandas("PANDAS.CSV")
write_libreoffice("LOSEMI.CSV", ord(";"))
write_libreoffice("LOCOMMA.CSV", ord(","))
