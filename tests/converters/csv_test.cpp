// Whole runs of QVCSV and of `--export --csv`: CSV files written by R,
// Python's csv module, pandas and LibreOffice Calc (fixtures made by
// tools/csv/) load with every value, and what Quorvex writes back is read by
// R's read.csv and Python's csv with the same values; the records, names and
// rejections of hand-made files; the dispatch of .TXT files; gathering by a
// pattern.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/csv_readers.h"
#include "support/run_harness.h"

namespace qv::converters::testing {
namespace {

using test_support::ReadWithPython;
using test_support::ReadWithR;
using test_support::Table;
using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path kFixtures =
    std::filesystem::path(QUORVEX_SOURCE_DIR) / "tests" / "converters" / "csv";

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The table every fixture holds, as Quorvex keeps it: names made from the
// header, labels cut to 8 characters, the row with a missing price left out.
const std::vector<std::string> kNames = {"YEAR", "REGION", "PRICE", "UNITS", "UNIT_SHA"};
struct Row {
  float year;
  std::string region;
  float price, units, share;
};
const std::vector<Row> kRows = {
    {1984, "North", 9.95f, 412, 0.125f},          {1985, "South, c", 10.4f, 388, 0.5f},
    {1986, "Zo\u00e9 \"Q\"", 1234.5f, 0, 1e-05f}, {1987, "\u00c5ngstr\u00f6m", -3.5f, 17, 0.333f},
    {1988, "Nordwest", 0.1f, 2500000, 12.75f},
};

float Real(const std::string& text) {
  float value = -999;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void ExpectTheTable(const Table& table, const std::string& reader) {
  ASSERT_EQ(table.size(), kRows.size() + 1) << reader;
  EXPECT_EQ(table[0], kNames) << reader;
  for (size_t i = 0; i < kRows.size(); ++i) {
    const std::vector<std::string>& row = table[i + 1];
    ASSERT_EQ(row.size(), 5u) << reader << " row " << i;
    // Read back as REALs, every number is the REAL of the fixture's text.
    EXPECT_EQ(Real(row[0]), kRows[i].year) << reader << " " << row[0];
    EXPECT_EQ(row[1], kRows[i].region) << reader;
    EXPECT_EQ(Real(row[2]), kRows[i].price) << reader << " " << row[2];
    EXPECT_EQ(Real(row[3]), kRows[i].units) << reader << " " << row[3];
    EXPECT_EQ(Real(row[4]), kRows[i].share) << reader << " " << row[4];
  }
}

class CsvTest : public ::testing::Test {
 protected:
  CsvTest() { harness_.AddPackage(); }

  test_support::RunResult Export(const std::string& file, bool csv = true) {
    std::vector<std::string> arguments = {"--export", file};
    if (csv) arguments.push_back("--csv");
    return harness_.Run(arguments);
  }

  test_support::RunHarness harness_;
};

TEST_F(CsvTest, FilesOfRPythonPandasAndLibreOfficeLoadAndWriteBackWithEveryValue) {
  for (const char* name : {"RWRITE.CSV", "RWRITE2.CSV", "PYCSV.CSV", "PYTAB.TSV", "PANDAS.CSV",
                           "LOSEMI.CSV", "LOCOMMA.CSV"}) {
    SCOPED_TRACE(name);
    harness_.WriteFile(name, FileBytes(kFixtures / name));
    const auto out = Export(name);
    ASSERT_EQ(out.status, 0) << out.errors;
    // The row whose price is missing (NA, or an empty field) is echoed and counted.
    EXPECT_THAT(out.errors, HasSubstr("?? 1989"));
    EXPECT_THAT(out.errors,
                HasSubstr("Rows rejected (a number missing or wrong, or not one field per "
                          "column): 1\r\n"));
    EXPECT_THAT(out.errors, HasSubstr("Labels longer than 8 characters, cut: 2\r\n"));
    EXPECT_THAT(out.errors, HasSubstr("Variable UNIT_SHA is the column \"Unit share (%)\"\r\n"));
    EXPECT_THAT(out.errors, Not(HasSubstr("code page 437")));
    // Years as years, numbers as their shortest texts.
    EXPECT_THAT(out.output, HasSubstr("\r\n1984,North,9.95,412,0.125\r\n"));
    EXPECT_THAT(out.output, HasSubstr("\r\n1986,\"Zo\u00e9 \"\"Q\"\"\",1234.5,0,1e-05\r\n"));
    const auto written = harness_.WriteFile("OUT.CSV", out.output);
    ExpectTheTable(ReadWithPython(written), "python csv");
    ExpectTheTable(ReadWithR(written), "R read.csv");
  }
}

// Records as RFC 4180 gives them, delimiters found from the header and
// the rows, and names made of any header.
TEST_F(CsvTest, RecordsDelimitersAndNames) {
  const struct {
    const char* what;
    std::string file;
    std::string csv;
  } cases[] = {
      {"quoted delimiters, doubled quotes, a line end in a field, no last line end",
       "ID,NOTE\r\n1,\"a,b\"\r\n2,\"say \"\"hi\"\"\"\r\n3,\"two\nlines\"",
       // A label keeps no line end: it holds a blank there.
       "ID,NOTE\r\n1,\"a,b\"\r\n2,\"say \"\"hi\"\"\"\r\n3,two line\r\n"},
      {"semicolons with decimal commas, LF line ends and a CR line end", "A;B\n1,5;2\r3;-0,25\n",
       "A,B\r\n1.5,2\r\n3,-0.25\r\n"},
      {"semicolons with decimal points, as a spreadsheet in English writes them",
       "A;B\r\n1.5;2\r\n3;-0.25\r\n", "A,B\r\n1.5,2\r\n3,-0.25\r\n"},
      {"commas inside quotes do not make the header comma-separated", "\"x,y\"\t\"z\"\n1\t2\n",
       "X_Y,Z\r\n1,2\r\n"},
      {"names: repeated, empty, from digits, of any characters, beyond 8",
       "a b,a-b,,2019,Gr\u00f6\u00dfe m\u00b2,temperature_max,temperature_min\n1,2,3,4,5,6,7\n",
       "A_B,A_B_2,V3,V2019,GR_E_M,TEMPERAT,TEMPER_2\r\n1,2,3,4,5,6,7\r\n"},
      {"text after a closing quote, quotes in it as they stand, joins the field",
       "ID,NOTE\n1,\"a\"b\"c\"\n2,\"x\"\"y\"z\n",
       "ID,NOTE\r\n1,\"ab\"\"c\"\"\"\r\n2,\"x\"\"yz\"\r\n"},
      {"CR line ends only, a record longer than a kilobyte and an LF further on",
       "A,B\r1," + std::string(1500, 'x') + "\r2,y\r3,z\n", "A,B\r\n1,xxxxxxxx\r\n2,y\r\n3,z\r\n"},
      {"a byte-order mark and an empty line among the rows", "\xEF\xBB\xBFN,L\r\n1,x\r\n\r\n2,\r\n",
       "N,L\r\n1,x\r\n2,\r\n"},
  };
  for (const auto& c : cases) {
    harness_.WriteFile("CASE.CSV", c.file);
    const auto out = Export("CASE.CSV");
    EXPECT_EQ(out.status, 0) << c.what << "\n" << out.errors;
    EXPECT_EQ(out.output, c.csv) << c.what << "\n" << out.errors;
  }
}

// The file is read in blocks: quoted fields, doubled quotes and CR LF pairs
// fall across their ends in every position.
TEST_F(CsvTest, RecordsAcrossTheFilesBlocks) {
  std::string file = "N,NOTE\r\n", csv = "N,NOTE\r\n";
  for (int i = 1; i <= 700; ++i) {
    const std::string n = std::to_string(i);
    file += n + ",\"" + std::string(i % 7, 'a') + "\r\n\"\"q\"\"\"\r\n";
    const std::string label = (std::string(i % 7, 'a') + "  \"q\"").substr(0, 8);
    csv += n + ",\"" + std::regex_replace(label, std::regex("\""), "\"\"") + "\"\r\n";
  }
  harness_.WriteFile("LONG.CSV", file);
  const auto out = Export("LONG.CSV");
  ASSERT_EQ(out.status, 0) << out.errors;
  EXPECT_EQ(out.output, csv);
}

TEST_F(CsvTest, RowsOfAnotherFieldCountOrWithoutANumberAreEchoedAndCounted) {
  harness_.WriteFile("ROWS.CSV",
                     "MONTH,SHOP,UNITS\n1,North,412\n2,South\n3,East,1,2\n4,West,\n"
                     "5,,380\n6,\"Far, away\",NA\n");
  const auto out = Export("ROWS.CSV");
  ASSERT_EQ(out.status, 0) << out.errors;
  EXPECT_EQ(out.output, "MONTH,SHOP,UNITS\r\n1,North,412\r\n5,,380\r\n");
  EXPECT_THAT(out.errors, HasSubstr("?? 2,South\r\n?? 3,East,1,2\r\n?? 4,West,\r\n"
                                    "?? 6,\"Far, away\",NA\r\n"));
  EXPECT_THAT(out.errors, HasSubstr("column): 4\r\n"));
  // A column of numbers and one text is a label column.
  harness_.WriteFile("MIXED.CSV", "CODE\n1\n2\nA7\n");
  const auto mixed = Export("MIXED.CSV", false);
  EXPECT_THAT(mixed.output, HasSubstr("CODE @\r\n$Data\r\n\"1\" \r\n\"2\" \r\n\"A7\" \r\n"));
}

// Every number is the REAL nearest its text, as strtof reads it: digits
// beside and beyond what a REAL holds exactly (2^24), powers of ten beside
// and beyond 10^10, signs, decimal commas, exponents and blanks.
TEST_F(CsvTest, NumbersAreTheRealsNearestTheirTexts) {
  std::mt19937 random(29);
  std::uniform_int_distribution<int64_t> digits(0, (int64_t{1} << 24) + 4096);
  std::uniform_int_distribution<int> power(-13, 13), places(0, 12), form(0, 3);
  std::vector<std::string> texts = {"16777216", "16777217",     "0.0000000001",
                                    "1e10",     "16777215e-10", "123456789012345678901",
                                    "-0",       "+.5"};
  while (texts.size() < 3000) {
    std::string text = std::to_string(digits(random));
    switch (form(random)) {
      case 0:
        text += "e" + std::to_string(power(random));
        break;
      case 1: {
        const std::size_t point = std::min<std::size_t>(places(random), text.size());
        text.insert(text.size() - point, ".");
        break;
      }
      case 2:
        text = "-" + text + "E+" + std::to_string(places(random));
        break;
      default:
        text = " 0." + std::string(places(random), '0') + text + " ";
    }
    texts.push_back(text);
  }
  for (const char delimiter : {',', ';'}) {
    SCOPED_TRACE(delimiter);
    std::string file = std::string("N") + delimiter + "X\n";
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string text = texts[i];
      if (delimiter == ';') std::replace(text.begin(), text.end(), '.', ',');
      file += std::to_string(i) + delimiter + text + "\n";
    }
    harness_.WriteFile("NUMBERS.CSV", file);
    const auto out = Export("NUMBERS.CSV");
    ASSERT_EQ(out.status, 0) << out.errors;
    std::istringstream lines(out.output);
    std::string line;
    std::getline(lines, line);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const float expected = std::strtof(texts[i].c_str(), nullptr);
      if (!std::isnormal(expected) && expected != 0) continue;  // outside the package's range
      ASSERT_TRUE(std::getline(lines, line)) << texts[i];
      const std::string number = std::to_string(i) + ",";
      ASSERT_EQ(line.substr(0, number.size()), number) << texts[i];
      EXPECT_EQ(Real(line.substr(number.size(), line.find('\r') - number.size())), expected)
          << texts[i] << " read as " << line;
    }
  }
}

TEST_F(CsvTest, CharactersCodePage437LacksBecomeQuestionMarks) {
  harness_.WriteFile("SIGNS.CSV", "WHAT\n\u00e9t\u00e9\n\u2603 snow\n\u20ac5\n");
  const auto out = Export("SIGNS.CSV");
  ASSERT_EQ(out.status, 0) << out.errors;
  EXPECT_EQ(out.output, "WHAT\r\n\u00e9t\u00e9\r\n? snow\r\n?5\r\n");
  EXPECT_THAT(out.errors, HasSubstr("Characters code page 437 does not have, read as ?: 2\r\n"));
}

// The issue's own file: one step, and a .TXT of the same text is CSV too;
// a .TXT of plain data lines without fields is told so, not that it
// disagrees with itself.
TEST_F(CsvTest, TextFilesWithADelimitedHeaderAreCsvOthersDataLines) {
  const std::string shops = "MONTH,SHOP,UNITS\r\n1,North,412\r\n2,South,388\r\n";
  harness_.WriteFile("S.CSV", shops);
  harness_.WriteFile("S.TXT", shops);
  for (const char* name : {"S.CSV", "S.TXT"}) {
    const auto out = Export(name, false);
    ASSERT_EQ(out.status, 0) << name << out.errors;
    EXPECT_THAT(out.output, HasSubstr("$Field\r\nMONTH #\r\nSHOP @\r\nUNITS #\r\n$Data\r\n"
                                      "  1.0000 \"North\"   412.00 \r\n"))
        << name;
  }
  harness_.WriteFile("PLAIN.TXT", "1 2\r\n3 4\r\n");
  const auto plain = Export("PLAIN.TXT", false);
  EXPECT_EQ(plain.status, 1);
  EXPECT_THAT(plain.errors, HasSubstr("C:\\PLAIN.TXT has no fields for its data lines"));
  EXPECT_THAT(plain.errors, Not(HasSubstr("does not agree")));
  // With fields declared, a .TXT of data lines is read as before.
  harness_.WriteFile("FIELDS.QVX", "$Field\r\nA #\r\nB #\r\n$Data PLAIN.TXT\r\n$End\r\n");
  const auto declared = Export("FIELDS.QVX");
  EXPECT_EQ(declared.output, "A,B\r\n1,2\r\n3,4\r\n") << declared.errors;
}

TEST_F(CsvTest, APatternGathersCsvFilesByTheirNames) {
  harness_.WriteFile("EAST.CSV", "SHOP,UNITS\nMontreal,412\n");
  harness_.WriteFile("WEST.CSV", "UNITS;SHOP;EXTRA\n388;Calgary;x\n");
  const auto out = Export("*.CSV");
  ASSERT_EQ(out.status, 0) << out.errors;
  EXPECT_EQ(out.output, "$name,SHOP,UNITS\r\nEAST,Montreal,412\r\nWEST,Calgary,388\r\n");
  // A file without one of the first file's columns does not agree.
  harness_.WriteFile("ZONE.CSV", "SHOP\nRegina\n");
  const auto lacking = Export("*.CSV");
  EXPECT_THAT(lacking.errors, HasSubstr("C:\\ZONE.CSV does not agree"));
  EXPECT_THAT(lacking.output, Not(HasSubstr("Regina")));
}

}  // namespace
}  // namespace qv::converters::testing
