// Whole runs of the chart editor that try to write where no file of the
// user's belongs: the program drive Q: (read-only to every DOS write of the
// package), the run's own T: (it goes with the run) and a QUORVEX.PRN link
// in the start directory; and a headless run whose key script ends while
// edits are unsaved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/rootloader/root_loader.h"
#include "support/run_harness.h"
#include "tamsolin/screen_program.h"

namespace qv::programs {
namespace {

namespace fs = std::filesystem;
using libraries::tamsolin::testing::LogShows;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> Contents(const fs::path& directory) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(directory))
    contents[entry.path().filename().string()] = Text(entry.path());
  return contents;
}

constexpr const char* kDataSetRefused = "The output file cannot be created";
// A chart of UNITS by MONTH, shown, then the chart's own key.
constexpr const char* kChart = R"("x" Down*2 "y" F5 )";

class DriveWritesTest : public ::testing::Test {
 protected:
  DriveWritesTest() {
    harness_.AddPackage();
    harness_.WriteFile("SALES.QVX", test_support::SampleText("SALES.QVX"));
  }

  test_support::RunHarness harness_;
};

TEST_F(DriveWritesTest, SavesOnTheProgramDriveOrTheRunsOwnDriveAreRefused) {
  struct Case {
    std::string keys;
    std::string message;
  };
  const Case cases[] = {
      {R"(F2 "Q:QVGRAPH.EXE" Enter "Y" Enter F10)", kDataSetRefused},
      {R"(F2 "Q:QVX.MSG" Enter "Y" Enter F10)", kDataSetRefused},
      {R"(F2 "Q:\JUNK" Enter Enter F10)", kDataSetRefused},
      {R"(F4 F2 "Q:ROWS" Enter Enter F3 F10)", kDataSetRefused},  // the transform rows' .VAR
      {std::string(kChart) + R"("s" "Q:X.PNG" Enter Enter Esc F10)",
       "The bitmap file cannot be created: Q:X.PNG"},
      {R"(F2 "T:NAME" Enter Enter F10)", kDataSetRefused},
      {R"(F4 F2 "T:ROWS" Enter Enter F3 F10)", kDataSetRefused},
      {std::string(kChart) + R"("s" "T:X.PNG" Enter Enter Esc F10)",
       "The bitmap file cannot be created: T:X.PNG"},
  };
  // The harness writes the program files at each run's start.
  ASSERT_EQ(harness_.RunWithKeys({"SALES.QVX"}, "F10").status, 0);
  const auto installed = Contents(harness_.program_directory());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto run = harness_.RunWithKeys({"SALES.QVX"}, c.keys);
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_TRUE(LogShows(run.screens, c.message)) << run.screens;
    EXPECT_EQ(Contents(harness_.program_directory()), installed);
    EXPECT_EQ(Contents(harness_.drive_c()).size(), 1u);  // the data set alone
  }
}

TEST_F(DriveWritesTest, TheDefaultPrinterFileIsNeverFollowedThroughALink) {
  test_support::TemporaryDirectory elsewhere;
  const fs::path target = elsewhere.path() / "target";
  std::ofstream(target) << "mine";
  const fs::path printer = harness_.drive_c() / "QUORVEX.PRN";
  fs::create_symlink(target, printer);
  const std::string print = std::string(kChart) + R"("p" Enter Esc F10)";

  auto run = harness_.RunWithKeys({"SALES.QVX"}, print);
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_TRUE(LogShows(run.screens, "The printer did not take the whole chart"));
  EXPECT_EQ(Text(target), "mine");

  // A file the user names is the user's choice: the link is followed.
  run = harness_.RunWithKeys({"--printer", printer.string(), "SALES.QVX"}, print);
  EXPECT_TRUE(LogShows(run.screens, "The chart went to the printer"));
  EXPECT_GT(fs::file_size(target), 1000u);

  // Without the link the default file is made and written.
  fs::remove(printer);
  run = harness_.RunWithKeys({"SALES.QVX"}, print);
  EXPECT_TRUE(LogShows(run.screens, "The chart went to the printer"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(printer)));
  EXPECT_GT(fs::file_size(printer), 1000u);
}

TEST_F(DriveWritesTest, AKeyScriptEndingWithUnsavedEditsEndsWithItsOwnStatus) {
  // A value typed over in the data table, then the quit key: the question
  // about unsaved edits stays unanswered by the quit keys after the script.
  const auto run = harness_.RunWithKeys({"SALES.QVX"}, R"(F6 Tab*2 "999" F3 F10)");
  EXPECT_EQ(run.status, platform::rootloader::kStatusKeysRanOut);
  EXPECT_TRUE(LogShows(run.screens, "The data were edited and not saved"));
  EXPECT_THAT(run.report, HasSubstr("the key script has run out and Q:\\QVGRAPH.EXE still asks "
                                    "for keys"));
  EXPECT_THAT(run.report, Not(HasSubstr("crashed")));
}

}  // namespace
}  // namespace qv::programs
