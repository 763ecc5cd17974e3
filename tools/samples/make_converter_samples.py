#!/usr/bin/env python3
"""Writes the import samples into samples/: one table of shops in each format
the converters read (SHOPS.DIF, SHOPS.WKS, SHOPS.DBF and the SYLK file SHOPS,
which has no extension), all giving the same data set, and four quarters of
regional sales in four formats (QUARTER1.DIF, QUARTER2.WKS, QUARTER3.DBF,
QUARTER4) that the pattern QUARTER?.* gathers into one data set.

Labels are written so that every format gives the same 8 characters: the
dBASE text fields are as wide as their longest text, which is 8 or fewer
characters. Decimals are exact in single precision.
"""
import os
import struct
import sys

SHOPS = (
    ["CITY", "PROV", "STAFF", "SALES", "OPENED"],
    "CCNNN",
    [
        ["Montreal", "QC", 14, 1520.5, 1984],
        ["Edmonton", "AB", 9, 980.25, 1986],
        ["Victoria", "BC", 6, 645.75, 1987],
        ["Winnipeg", "MB", 11, 1102.5, 1983],
        ["Hamilton", "ON", 8, 870, 1988],
        ["Kingston", "ON", 5, 512.25, 1989],
    ],
)

REGIONS = ["Atlantic", "Prairies", "Northern", "Southern"]


def quarter(q):
    rows = []
    for i, region in enumerate(REGIONS):
        units = 40 + 13 * i + 7 * q
        rows.append([region, units, units * 12.5 + 0.25 * q])
    return (["REGION", "UNITS", "REVENUE"], "CNN", rows)


def text(value):
    return value if isinstance(value, str) else f"{value:g}"


def dif(table):
    names, _, rows = table
    lines = ["TABLE", "0,1", '"QUORVEX"', "VECTORS", f"0,{len(names)}", '""',
             "TUPLES", f"0,{len(rows) + 1}", '""', "DATA", "0,0", '""', "-1,0"]
    for row in [names] + rows:
        lines.append("BOT")
        for value in row:
            if isinstance(value, str):
                lines += ["1,0", f'"{value}"']
            else:
                lines += [f"0,{text(value)}", "V"]
        lines.append("-1,0")
    lines.append("EOD")
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def wks(table):
    names, _, rows = table
    out = bytearray()

    def record(opcode, body):
        out.extend(struct.pack("<HH", opcode, len(body)) + body)

    def cell(column, row):
        return struct.pack("<BHH", 0xFF, column, row)

    record(0x00, struct.pack("<H", 0x0404))                                # BOF
    record(0x06, struct.pack("<HHHH", 0, 0, len(names) - 1, len(rows)))    # RANGE
    for column in range(len(names)):
        record(0x08, struct.pack("<BB", column, 10))                       # COLW1
    for column, name in enumerate(names):
        record(0x0F, cell(column, 0) + b"'" + name.encode("ascii") + b"\0")
    for r, row in enumerate(rows, start=1):
        for column, value in enumerate(row):
            if isinstance(value, str):
                record(0x0F, cell(column, r) + b"'" + value.encode("ascii") + b"\0")
            elif float(value).is_integer() and abs(value) < 32768:
                record(0x0D, cell(column, r) + struct.pack("<h", int(value)))
            else:
                record(0x0E, cell(column, r) + struct.pack("<d", float(value)))
    record(0x01, b"")                                                      # EOF
    return bytes(out)


def dbf(table):
    names, types, rows = table
    widths = []
    for i, kind in enumerate(types):
        if kind == "C":
            widths.append(max(len(row[i]) for row in rows))
        else:
            widths.append(max(8, max(len(text(row[i])) for row in rows)))
    header_length = 32 * (len(names) + 1) + 1
    record_length = 1 + sum(widths)
    out = bytearray(struct.pack("<BBBBIHH20x", 0x03, 96, 5, 17, len(rows), header_length,
                                record_length))
    for name, kind, width in zip(names, types, widths):
        decimals = 2 if kind == "N" and name in ("SALES", "REVENUE") else 0
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), width,
                           decimals)
    out += b"\x0d"
    for row in rows:
        out += b" "
        for value, kind, width in zip(row, types, widths):
            field = text(value)
            out += (field.ljust(width) if kind == "C" else field.rjust(width)).encode("ascii")
    out += b"\x1a"
    return bytes(out)


def sylk(table):
    names, _, rows = table
    lines = ["ID;PQUORVEX", "P;PGeneral", "F;P0;DG0G10;M255",
             f"B;Y{len(rows) + 1};X{len(names)};D0 0 {len(rows)} {len(names) - 1}"]
    for r, row in enumerate([names] + rows, start=1):
        for column, value in enumerate(row, start=1):
            position = f"Y{r};X{column}" if column == 1 else f"X{column}"
            k = f'"{value}"' if isinstance(value, str) else text(value)
            lines.append(f"C;{position};K{k}")
    lines.append("E")
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def main():
    samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples")
    files = {
        "SHOPS.DIF": dif(SHOPS),
        "SHOPS.WKS": wks(SHOPS),
        "SHOPS.DBF": dbf(SHOPS),
        "SHOPS": sylk(SHOPS),
        "QUARTER1.DIF": dif(quarter(1)),
        "QUARTER2.WKS": wks(quarter(2)),
        "QUARTER3.DBF": dbf(quarter(3)),
        "QUARTER4": sylk(quarter(4)),
    }
    for name, data in files.items():
        with open(os.path.join(samples, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
