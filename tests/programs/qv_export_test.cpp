// quorvex --export: the start-up program, then QVEXPORT writing the data set
// to standard output through the data set file writer; what it writes reads
// back to the same text.
#include "programs/qv_export/qv_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dataset/data_set_writer.h"
#include "host/command_line.h"
#include "programs/start_up_fixture.h"
#include "text/conver_token.h"

namespace qv::programs::testing {
namespace {

using ::testing::HasSubstr;

// Ends every line with CR LF, the last one included, so Lines({"1.5"}) is "1.5\r\n". The expected
// outputs below are compared byte for byte and depend on it.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class ExportTest : public StartUpTest {
 protected:
  // Each call is a whole run on the same harness, so a file written between two calls is there for
  // the second one to read.
  test_support::RunResult Export(const std::string& file) {
    return harness_.Run({"--export", file});
  }
};

TEST_F(ExportTest, WritesFieldsAndObservationsThatReadBackTheSame) {
  // An empty first label, a value that needs more than five digits, one
  // that needs none, and labels holding quotes.
  harness_.WriteFile("A.QVX",
                     Lines({"$Field", "NAME @", "X #", "Y #", "$Variables", "Z X + Y", "$Data",
                            "\"\" 12345.67 0", "'say \"hi\"' -0.25 1e-20", "\"it's\" 3 -4.5"}));
  const auto first = Export("A.QVX");
  ASSERT_EQ(first.status, 0) << first.errors << first.report;
  // The derived variable Z is written back as its formula only, so the data rows keep three
  // values. A label holding double quotes comes out in single quotes and the other way round, and
  // $End is added though the input had none.
  EXPECT_EQ(first.output, Lines({"$Field", "NAME @", "X #", "Y #", "$Variables", "Z X + Y", "$Data",
                                 "\"\" 12345.67   0.0    ", "'say \"hi\"'  -0.2500  1.0E-20 ",
                                 "\"it's\"   3.0000  -4.5000 ", "$End"}));

  harness_.WriteFile("B.QVX", first.output);
  const auto second = Export("B.QVX");
  ASSERT_EQ(second.status, 0) << second.errors;
  // Compared with the first output, not with A.QVX: the number layout changes once (-0.25 becomes
  // -0.2500) and must then stay put.
  EXPECT_EQ(second.output, first.output);
}

TEST_F(ExportTest, GeneratedColumnsAndImportedFilesBecomeOneDataSetFile) {
  // The pattern matches both DAT files. Each observation gets its file's name without the
  // extension as a label in the generated first column.
  harness_.WriteFile("PLOTS.QVX", Lines({"$Field", "V #", "$Data PLOT?.DAT"}));
  harness_.WriteFile("PLOT1.DAT", Lines({"1.5"}));
  harness_.WriteFile("PLOT2.DAT", Lines({"2.5"}));
  const auto first = Export("PLOTS.QVX");
  ASSERT_EQ(first.status, 0) << first.errors;
  // "$name" is written after a blank: a line starting with "$" would be a keyword.
  EXPECT_EQ(first.output, Lines({"$Field", " $name @", "V #", "$Data", "\"PLOT1\"   1.5000 ",
                                 "\"PLOT2\"   2.5000 ", "$End"}));
  harness_.WriteFile("BACK.QVX", first.output);
  EXPECT_EQ(Export("BACK.QVX").output, first.output);
}

TEST_F(ExportTest, EverySampleReadsBackToTheSameText) {
  const std::filesystem::path samples = std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples";
  int exported = 0;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (!entry.is_regular_file()) continue;  // samples/keys
    // All regular files are copied before the first export, not just the .QVX ones, so a file that
    // a data set names is already in place.
    std::filesystem::copy_file(entry.path(), harness_.drive_c() / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Walks the source directory rather than drive C, so the BACK.QVX written below is never taken
  // for a sample.
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".QVX") continue;
    const auto first = Export(entry.path().filename().string());
    ASSERT_EQ(first.status, 0) << entry.path() << first.errors;
    EXPECT_THAT(first.output, HasSubstr("$Data\r\n"));
    harness_.WriteFile("BACK.QVX", first.output);
    const auto second = Export("BACK.QVX");
    EXPECT_EQ(second.output, first.output) << entry.path();
    ++exported;
  }
  // Without a minimum count the test would pass when the loop finds no sample at all.
  EXPECT_GE(exported, 4);
}

TEST_F(ExportTest, WritesTheEditorsListWithCoefficients) {
  harness_.WriteFile("A.QVX", Lines({"$Field", "X #", "L @", "Y #", "$Data", "1 \"one\" 10",
                                     "2 \"two\" 20", "3 \"six\" 30"}));
  // Stays false if the probe body never runs, so the assertion after the run catches that as well
  // as a failed write.
  bool written = false;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    // List positions: Y, L, X; observations in use: 3 then 1.
    p.core.storage.Allocate(area.VariableList, 6);
    // Stores variable numbers, counted from 1 in field order, as 16-bit words: 3, 2, 1 gives Y, L,
    // X.
    for (uint16_t k = 0; k < 3; ++k)
      p.memory.SetWord(area.VariableList.Plus(2 * k), static_cast<uint16_t>(3 - k));
    area.ListLength = 3;
    p.memory.SetWord(area.ObservationMap, 3);
    p.memory.SetWord(area.ObservationMap.Plus(2), 1);
    // Only the first two map entries count, so observation 2 is left out and the rows come out as
    // 30 "six" 3, then 10 "one" 1.
    area.UsedObservations = 2;
    text::ConverToken conver(p.core.console);
    dataset::DataSetWriter writer(p.memory, p.core.stream, p.stores.chaine, conver, p.access,
                                  p.definition);
    // The pair's 1 is the variable number of X, not its place in the list, where X comes third.
    // The constant 2.5 belongs to no field and is written on a comment line.
    const dataset::SavedCoefficients coefficients{
        "coefficients: least squares", 2.5f, {{1, 0.123456789f}}};
    // The call's result converts to true on failure, hence the negation.
    written =
        !writer.WriteDataSet("C:\\COEF.QVX", dataset::ListSelection(p.memory, area), &coefficients);
  };
  const auto run = Start("A.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_TRUE(written);
  EXPECT_EQ(harness_.ReadFile("COEF.QVX"),
            Lines({"* coefficients: least squares", "$Field",
                   "* constant               ; coefficient=2.5", "Y #", "L @",
                   "X #               ; coefficient=0.12345679", "$Data",
                   "  30.000 \"six\"   3.0000 ", "  10.000 \"one\"   1.0000 ", "$End"}));
}

TEST_F(ExportTest, FailedStartUpExportsNothing) {
  const auto run = Export("NONE.QVX");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_THAT(run.errors, HasSubstr("M1:C:\\NONE.QVX\r\n"));
}

TEST(ExportOptionTest, ExportRunsTheStartUpThenQvExport) {
  using host::ParseCommandLine;
  const auto parsed = ParseCommandLine({"--xms", "0", "--export", "DATA.*"});
  // Has to stop the test here, since the lines below dereference the optional.
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->argument, "DATA.*");
  EXPECT_EQ(parsed.options->then, "QVEXPORT");
  EXPECT_EQ(parsed.options->xms_kb, 0u);
  // Refused: a second file, --then combined with --export in either order, and --export without a
  // file.
  for (const auto& line : {std::vector<std::string>{"--export", "A", "B"},
                           std::vector<std::string>{"--then", "X", "--export", "A"},
                           std::vector<std::string>{"--export", "A", "--then", "X"},
                           std::vector<std::string>{"--export"}})
    EXPECT_FALSE(ParseCommandLine(line).options) << line[0];
}

}  // namespace
}  // namespace qv::programs::testing
