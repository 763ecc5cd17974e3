// The two table screens of panel 3 in whole runs on the sample: the chart
// editor's data table (F6 on the main screen) and the regression program's
// table of replications (F6 after a bootstrap). Both answer F1 by where the
// cursor is, and give the keys their hook turns into codes of their own, and
// the programs' menu and shell commands, no command: message 25 on the
// table, which stays shown.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/run_harness.h"
#include "tamsolin/screen_program.h"

namespace qv::programs {
namespace {

using libraries::tamsolin::testing::Screens;
using libraries::tamsolin::testing::Shows;
using Screen = std::vector<std::string>;

struct TableScreenCase {
  const char* name;
  const char* open;         // the keys from the main screen to the table
  const char* keys_line;    // the table's help line
  const char* values_help;  // F1 on the first value, where the edit starts
};

void PrintTo(const TableScreenCase& c, std::ostream* out) { *out << c.name; }

const TableScreenCase kTableScreens[] = {
    {"DataTable", "F6 ", "F6:Sort", "Type a new value over the cell"},
    // Regressors PRICE and RAINDAYS, then 5 replications.
    {"Replications", "\"w\" Down*2 \"x\" Down \"y\" Down \"y\" F7 S-Tab Down*30 \"5\" F7 F6 ",
     "F6:Distribution", "Bootstrap: one line per replication"},
};

class TableScreensTest : public ::testing::TestWithParam<TableScreenCase> {
 protected:
  TableScreensTest() {
    harness_.AddPackage();
    harness_.WriteFile("SALES.QVX", test_support::SampleText("SALES.QVX"));
  }

  // Opens the table, types the keys there, then quits the program from it.
  test_support::RunResult RunOnTable(const std::string& keys) {
    return harness_.RunWithKeys({"--seed", "1", "SALES.QVX"}, GetParam().open + keys + " F10");
  }

  test_support::RunHarness harness_;
};

// The first screen from `from` on with a window showing the text, over the
// table; the screen count when there is none.
size_t WindowOnTable(const std::vector<Screen>& screens, const std::string& text, size_t from,
                     const std::string& keys_line) {
  for (size_t n = from; n < screens.size(); ++n)
    if (Shows(screens[n], "║ " + text) && Shows(screens[n], keys_line)) return n;
  return screens.size();
}

TEST_P(TableScreensTest, HelpOnAValueANameAndTheTitle) {
  const auto run = RunOnTable("F1 Enter Up F1 Enter Up F1 Enter");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  const std::vector<Screen> screens = Screens(run.screens);
  size_t at = 0;
  for (const std::string help : {GetParam().values_help, "Commands over a name",
                                 "Type the title of the chart on this line."}) {
    at = WindowOnTable(screens, help, at, GetParam().keys_line);
    EXPECT_LT(at, screens.size()) << help;
  }
}

TEST_P(TableScreensTest, RemappedKeysAndTheProgramsCommandsAreNoCommandHere) {
  // Ctrl-F8, Ctrl-F9, Shift-F9 and F9 become the codes of commands 27, 28,
  // 17 and 18; Shift-F7 and Shift-F8 give 17 and 18 themselves.
  for (const char* key : {"C-F8", "C-F9", "S-F9", "F9", "S-F7", "S-F8"}) {
    SCOPED_TRACE(key);
    const auto run = RunOnTable(std::string(key) + " Enter");
    ASSERT_EQ(run.status, 0) << run.report << run.errors;
    EXPECT_EQ(run.report, "");
    const std::vector<Screen> screens = Screens(run.screens);
    EXPECT_LT(WindowOnTable(screens, "No command on this key", 0, GetParam().keys_line),
              screens.size());
    for (const Screen& screen : screens) EXPECT_FALSE(Shows(screen, "Program to run"));
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableScreensTest, ::testing::ValuesIn(kTableScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::programs
