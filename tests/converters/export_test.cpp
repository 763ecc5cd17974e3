// Whole runs of the package with the converters: `quorvex --export` of the
// import samples, a pattern of worksheets loading QVWKS once, and the
// relation filter of a data set file applied to an imported file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "converter_fixture.h"
#include "host/catalog.h"
#include "support/run_harness.h"

namespace qv::converters::testing {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples";

std::string SampleBytes(const std::string& name) {
  std::ifstream in(kSamples / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportTest : public ::testing::Test {
 protected:
  ExportTest() {
    // The package's images, each counting how often it is loaded.
    platform::ImageCatalog package;
    host::AddImages(package);
    for (const auto& image : package.images()) {
      platform::ImageDescription counted = image;
      int& count = loads_[image.name];
      counted.make = [make = image.make, &count](platform::ImageSpace& space) {
        ++count;
        return make(space);
      };
      harness_.catalog().Add(counted);
    }
    std::filesystem::copy(std::filesystem::path(QUORVEX_SOURCE_DIR) / "files",
                          harness_.program_directory(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  }

  test_support::RunResult Export(const std::string& argument) {
    return harness_.Run({"--export", argument});
  }
  void CopySample(const std::string& name) { harness_.WriteFile(name, SampleBytes(name)); }

  test_support::RunHarness harness_;
  std::map<std::string, int> loads_;
};

TEST_F(ExportTest, EverySampleFormatGivesTheSameDataSet) {
  for (const char* name : {"SHOPS.DIF", "SHOPS.WKS", "SHOPS.DBF", "SHOPS"}) CopySample(name);
  const auto dif = Export("SHOPS.DIF");
  ASSERT_EQ(dif.status, 0) << dif.errors;
  EXPECT_NE(dif.output.find("$Field\r\nCITY @\r\nPROV @\r\nSTAFF #\r\nSALES #\r\nOPENED #\r\n"),
            std::string::npos)
      << dif.output;
  EXPECT_NE(dif.output.find("\"Kingston\" \"ON\""), std::string::npos);
  // Today's spreadsheet programs name their SYLK and worksheet files so.
  harness_.WriteFile("SHOPS.SLK", SampleBytes("SHOPS"));
  harness_.WriteFile("SHOPS.WK1", SampleBytes("SHOPS.WKS"));
  for (const char* name : {"SHOPS.WKS", "SHOPS.DBF", "SHOPS", "SHOPS.SLK", "SHOPS.WK1"}) {
    const auto other = Export(name);
    EXPECT_EQ(other.status, 0) << name << other.errors;
    EXPECT_EQ(other.output, dif.output) << name;
  }
}

TEST_F(ExportTest, TheMixedPatternGathersFourFormatsWithNameAndExtension) {
  for (const char* name : {"QUARTER1.DIF", "QUARTER2.WKS", "QUARTER3.DBF", "QUARTER4"})
    CopySample(name);
  const auto out = Export("QUARTER?.*");
  ASSERT_EQ(out.status, 0) << out.errors;
  for (const char* row : {"\"QUARTER1\" \"DIF\" \"Atlantic\"", "\"QUARTER2\" \"WKS\" \"Prairies\"",
                          "\"QUARTER3\" \"DBF\" \"Northern\"", "\"QUARTER4\" \"\" \"Southern\""})
    EXPECT_NE(out.output.find(row), std::string::npos) << row << "\n" << out.output;
  // Sixteen observations: four regions in each of the four files.
  const std::string data = out.output.substr(out.output.find("$Data\r\n") + 7);
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 17);
  // The extensions differ, so each converter ended normally after its file.
  EXPECT_EQ(loads_["QVWKS"], 1);
  EXPECT_EQ(loads_["QVSYLK"], 1);
}

TEST_F(ExportTest, APatternOfTwoWorksheetsLoadsQvwksOnce) {
  harness_.WriteFile("EAST.WKS", SampleBytes("SHOPS.WKS"));
  harness_.WriteFile("WEST.WKS", SampleBytes("SHOPS.WKS"));
  const auto out = Export("*.WKS");
  ASSERT_EQ(out.status, 0) << out.errors;
  EXPECT_EQ(loads_["QVWKS"], 1);
  EXPECT_NE(out.output.find("\"EAST\" \"Montreal\""), std::string::npos) << out.output;
  EXPECT_NE(out.output.find("\"WEST\" \"Kingston\""), std::string::npos) << out.output;
}

// Without extended or expanded memory the observations an importer reads go
// to a swap file, and a converter that stays resident for the start-up (a
// file named alone, or each file a data set file names) must have written
// them out first: the start-up reads them straight after it.
TEST_F(ExportTest, ImportsWithSwapFilesOnlyGiveWhatTheyGiveInMemory) {
  for (const char* name : {"SHOPS.DIF", "SHOPS.WKS", "SHOPS.DBF", "SHOPS", "SALES.CSV"})
    CopySample(name);
  harness_.WriteFile("TWICE.QVX",
                     "$Field\r\nCITY @\r\nPROV @\r\nSTAFF #\r\nSALES #\r\nOPENED #\r\n"
                     "$Data SHOPS.DBF\r\n$Data SHOPS.WKS\r\n$End\r\n");
  for (const char* name :
       {"SHOPS.DIF", "SHOPS.WKS", "SHOPS.DBF", "SHOPS", "SALES.CSV", "TWICE.QVX"}) {
    const auto in_memory = Export(name);
    ASSERT_EQ(in_memory.status, 0) << name << in_memory.errors;
    const auto swapped = harness_.Run({"--xms", "0", "--ems", "0", "--export", name});
    EXPECT_EQ(swapped.status, 0) << name << swapped.errors;
    EXPECT_EQ(swapped.output, in_memory.output) << name;
  }
}

TEST_F(ExportTest, ARelationOfTheDataSetFileFiltersTheImportedRows) {
  CopySample("SHOPS.DBF");
  harness_.WriteFile("BIG.QVX",
                     "$Field\r\nCITY @\r\nPROV @\r\nSTAFF # > 10\r\nSALES #\r\n"
                     "OPENED #\r\n$Data SHOPS.DBF\r\n$End\r\n");
  const auto out = Export("BIG.QVX");
  ASSERT_EQ(out.status, 0) << out.errors;
  const std::string data = out.output.substr(out.output.find("$Data\r\n") + 7);
  EXPECT_EQ(data.substr(0, 11), "\"Montreal\" ");
  EXPECT_NE(data.find("\"Winnipeg\""), std::string::npos);
  EXPECT_EQ(data.find("\"Edmonton\""), std::string::npos);
  // Two observations and the "$End" line: STAFF not below 10.
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 3);
}

// A number beyond what the package reads and shows (1e39 and 1e-50 in a data
// line, a worksheet's 1e35 and 2.5e-35) rejects its row, echoed, in every
// importer: it never decides a column's kind, and no saved file ever holds a
// word in a numeric column. Values of six digits are saved as read.
TEST_F(ExportTest, NumbersOutOfRangeRejectTheirRowAndSavesKeepEveryValue) {
  harness_.WriteFile("LINES.QVX",
                     "$Field\r\nA\r\nB\r\n$Data\r\n1e39 2\r\n0.001234 4\r\n1e-50 5\r\n"
                     "654.321 7\r\n");
  harness_.WriteFile("CELLS.DIF", Dif(2, {{"\"A\"", "\"B\""},
                                          {"1e39", "2"},
                                          {"0.001234", "4"},
                                          {"1e-50", "5"},
                                          {"654.321", "7"}}));
  harness_.WriteFile("CELLS.SLK",
                     "ID;P\r\nC;Y1;X1;K\"A\"\r\nC;X2;K\"B\"\r\nC;Y2;X1;K1e39\r\nC;X2;K2\r\n"
                     "C;Y3;X1;K0.001234\r\nC;X2;K4\r\nC;Y4;X1;K1e-50\r\nC;X2;K5\r\n"
                     "C;Y5;X1;K654.321\r\nC;X2;K7\r\nE\r\n");
  WksFile sheet;
  sheet.Range(1, 4).Label(0, 0, "A").Label(1, 0, "B");
  sheet.Number(0, 1, 1e35).Integer(1, 1, 2).Number(0, 2, 0.001234).Integer(1, 2, 4);
  sheet.Number(0, 3, 2.5e-35).Integer(1, 3, 5).Number(0, 4, 654.321).Integer(1, 4, 7);
  harness_.WriteFile("CELLS.WKS", sheet.Eof());
  harness_.WriteFile("CELLS.CSV", "A,B\r\n1e39,2\r\n0.001234,4\r\n1e-50,5\r\n654.321,7\r\n");
  for (const char* name : {"LINES.QVX", "CELLS.DIF", "CELLS.SLK", "CELLS.WKS", "CELLS.CSV"}) {
    const auto out = Export(name);
    ASSERT_EQ(out.status, 0) << name << "\n" << out.errors;
    EXPECT_EQ(out.output.substr(0, out.output.find("$Data")), "$Field\r\nA #\r\nB #\r\n") << name;
    EXPECT_EQ(out.output.substr(out.output.find("$Data")),
              "$Data\r\n0.001234   4.0000 \r\n 654.321   7.0000 \r\n$End\r\n")
        << name;
    // Two rows echoed, after "?? ".
    std::size_t echoes = 0;
    for (std::size_t at = out.errors.find("?? "); at != std::string::npos;
         at = out.errors.find("?? ", at + 1))
      ++echoes;
    EXPECT_EQ(echoes, 2u) << name << "\n" << out.errors;
    // A text importer's echoes show the rejected rows, not the kept ones after them.
    if (std::string(name) != "CELLS.WKS") {
      EXPECT_NE(out.errors.find("1e39"), std::string::npos) << name << "\n" << out.errors;
      EXPECT_NE(out.errors.find("1e-50"), std::string::npos) << name << "\n" << out.errors;
      EXPECT_EQ(out.errors.find("654.321"), std::string::npos) << name << "\n" << out.errors;
    }

    harness_.WriteFile("SAVED.QVX", out.output);
    const auto again = Export("SAVED.QVX");
    EXPECT_EQ(again.output, out.output) << name;
  }
}

// Number texts whose mantissa ends in zeros read as the same numbers without
// those zeros, in every importer that reads numbers as text: each file loads
// as the data lines of the plain texts do, no row refused.
TEST_F(ExportTest, MantissasEndingInZerosAreNumbersInEveryImporter) {
  const struct {
    const char* text;
    const char* plain;
  } cases[] = {
      {"1.50e-30", "1.5e-30"}, {"1.000e-29", "1e-29"}, {"1.0000e-28", "1e-28"},
      {"1.0e-31", "1e-31"},    {"150e-32", "1.5e-30"}, {"0.000e-40", "0"},
      {"2.50", "2.5"},
  };
  std::string lines = "$Field\r\nA\r\nB\r\n$Data\r\n";
  std::string plain = lines;
  std::vector<std::vector<std::string>> tuples = {{"\"A\"", "\"B\""}};
  std::string sylk = "ID;P\r\nC;Y1;X1;K\"A\"\r\nC;X2;K\"B\"\r\n";
  DbfFile dbf({{"A", 'N', 10}, {"B", 'N', 3}});
  int row = 1;
  for (const auto& c : cases) {
    const std::string index = std::to_string(row++);
    lines += std::string(c.text) + " " + index + "\r\n";
    plain += std::string(c.plain) + " " + index + "\r\n";
    tuples.push_back({c.text, index});
    sylk += "C;Y" + std::to_string(row) + ";X1;K" + c.text + "\r\nC;X2;K" + index + "\r\n";
    dbf.Add({c.text, index});
  }
  harness_.WriteFile("PLAIN.QVX", plain + "$End\r\n");
  harness_.WriteFile("LINES.QVX", lines + "$End\r\n");
  harness_.WriteFile("CELLS.DIF", Dif(2, tuples));
  harness_.WriteFile("CELLS.SLK", sylk + "E\r\n");
  harness_.WriteFile("CELLS.DBF", dbf.Bytes());
  const auto expected = Export("PLAIN.QVX");
  ASSERT_EQ(expected.status, 0) << expected.errors;
  const std::string data = expected.output.substr(expected.output.find("$Data"));
  ASSERT_EQ(std::count(data.begin(), data.end(), '\n'), std::size(cases) + 2) << data;
  for (const char* name : {"LINES.QVX", "CELLS.DIF", "CELLS.SLK", "CELLS.DBF"}) {
    const auto out = Export(name);
    ASSERT_EQ(out.status, 0) << name << "\n" << out.errors;
    EXPECT_EQ(out.output.substr(out.output.find("$Data")), data) << name;
    EXPECT_EQ(out.errors.find("?? "), std::string::npos) << name << "\n" << out.errors;
  }
}

// Not-a-number and the infinities in a numeric field of a data set file, as
// the writer writes them, are read as those values and saved as read.
TEST_F(ExportTest, NotANumberAndInfinitiesAreSavedApartAndReadBack) {
  harness_.WriteFile("ODD.QVX",
                     "$Field\r\nA #\r\nB\r\nC @\r\n$Data\r\nNaN 1 \"NaN\"\r\n"
                     "+Inf -Inf \"+Inf\"\r\n-Inf NaN \"-Inf\"\r\n");
  const auto out = Export("ODD.QVX");
  ASSERT_EQ(out.status, 0) << out.errors;
  EXPECT_EQ(out.output.substr(out.output.find("$Data")),
            "$Data\r\n     NaN   1.0000 \"NaN\" \r\n    +Inf     -Inf \"+Inf\" \r\n"
            "    -Inf      NaN \"-Inf\" \r\n$End\r\n");
  harness_.WriteFile("SAVED.QVX", out.output);
  const auto again = Export("SAVED.QVX");
  ASSERT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(again.output, out.output);
}

TEST_F(ExportTest, ImportedLabelsWithControlCharactersSurviveASaveAndARead) {
  DbfFile file({{"NAME", 'C', 8}, {"N", 'N', 3}});
  file.Add({"a\r\nb", "1"}).Add({"c\x1b[2J", "2"});
  harness_.WriteFile("CTRL.DBF", file.Bytes());
  const auto imported = Export("CTRL.DBF");
  ASSERT_EQ(imported.status, 0) << imported.errors;
  EXPECT_NE(imported.output.find("\"a  b    \""), std::string::npos) << imported.output;
  EXPECT_NE(imported.output.find("\"c [2J   \""), std::string::npos) << imported.output;

  harness_.WriteFile("SAVED.QVX", imported.output);
  const auto reread = Export("SAVED.QVX");
  ASSERT_EQ(reread.status, 0) << reread.errors;
  EXPECT_EQ(reread.output, imported.output);
}

TEST_F(ExportTest, ImportedLabelsWithBothQuotesSurviveASaveAndARead) {
  DbfFile file({{"NAME", 'C', 8}, {"N", 'N', 3}});
  // Written without quotes; the one with a blank, or that starts with a
  // quote, can only be read back with its double quotes made single.
  file.Add({"a'b\"c", "1"}).Add({"x\"y'", "2"}).Add({"a' b\"c", "3"}).Add({"'q\"", "4"});
  harness_.WriteFile("QUOTES.DBF", file.Bytes());
  const auto imported = Export("QUOTES.DBF");
  ASSERT_EQ(imported.status, 0) << imported.errors;
  for (const char* form : {"\na'b\"c ", "\nx\"y' ", "\"a' b'c\"", "\"'q'\""})
    EXPECT_NE(imported.output.find(form), std::string::npos) << form << "\n" << imported.output;

  harness_.WriteFile("SAVED.QVX", imported.output);
  const auto reread = Export("SAVED.QVX");
  ASSERT_EQ(reread.status, 0) << reread.errors;
  EXPECT_EQ(reread.output, imported.output);
}

}  // namespace
}  // namespace qv::converters::testing
