// Whole runs of the chart editor QVGRAPH on the bundled sample (or a small
// data set of the test's), headless with key scripts: the shipped scripts
// of samples/keys, the role letters and their refusals, the single fields,
// the commands and their refusals, the correlations against moments the
// test computes, and the end of a run releasing everything.
//
// The main screen's edit starts on the first row's role letter, and after
// a command goes back to the field the last edit ended on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "charts/chart_image.h"
#include "modules/program_core.h"
#include "support/machine_probes.h"
#include "support/run_harness.h"
#include "support/test_image.h"
#include "tamsolin/screen_program.h"

namespace qv::programs {
namespace {

using libraries::tamsolin::testing::LogShows;
using libraries::tamsolin::testing::Screens;
using ::testing::HasSubstr;
using Screen = std::vector<std::string>;

// Columns of the main screen's table: role letters from 40, column 6
// from 45 (screen columns from 1).
constexpr size_t kRoleAt = 39, kRoleWidth = 4, kColumnSixAt = 44;

std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(' ') + 1 - start);
}

// The table row of the variable on a screen; empty when it shows none.
std::string Row(const Screen& screen, const std::string& name) {
  for (const std::string& row : screen)
    if (row.size() > 9 && Trim(row.substr(0, 8)) == name) return row;
  return "";
}
std::string Role(const Screen& screen, const std::string& name) {
  const std::string row = Row(screen, name);
  return row.size() > kRoleAt ? Trim(row.substr(kRoleAt, kRoleWidth)) : "";
}
std::string ColumnSix(const Screen& screen, const std::string& name) {
  const std::string row = Row(screen, name);
  return row.size() > kColumnSixAt ? Trim(row.substr(kColumnSixAt)) : "";
}
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream in(text);
  for (double x; in >> x;) numbers.push_back(x);
  return numbers;
}

// The last screen of the log that shows the main screen's table.
Screen LastMainScreen(const std::string& log) {
  const auto screens = Screens(log);
  for (auto it = screens.rbegin(); it != screens.rend(); ++it)
    if (it->size() > 1 && (*it)[1].starts_with("Variable")) return *it;
  return {};
}

// The screens of the log on which the correlations' message 39 is shown.
std::vector<Screen> CorrelationScreens(const std::string& log) {
  std::vector<Screen> shown;
  for (const Screen& screen : Screens(log))
    if (libraries::tamsolin::testing::Shows(screen, "Column 6 shows mean")) shown.push_back(screen);
  return shown;
}

std::string KeyScript(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / "keys" / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class QvGraphTest : public ::testing::Test {
 protected:
  QvGraphTest() {
    harness_.AddPackage();
    harness_.WriteFile("SALES.QVX", test_support::SampleText("SALES.QVX"));
  }

  // A headless run of the chart editor on the data set with the keys.
  test_support::RunResult Run(const std::string& keys, const std::string& data_set = "SALES.QVX") {
    std::filesystem::create_directories(charts());
    return harness_.RunWithKeys({"--chart-log", charts().string(), data_set}, keys);
  }
  std::filesystem::path charts() const { return harness_.drive_c() / "charts"; }

  // Runs each case's keys, then `after`: the run ends with status 0 and a
  // screen of its log shows the case's text.
  struct Shown {
    const char* keys;
    const char* text;
  };
  void ExpectEachShows(std::initializer_list<Shown> cases, const std::string& after) {
    for (const Shown& c : cases) {
      const auto run = Run(c.keys + after);
      EXPECT_EQ(run.status, 0) << c.keys << run.report;
      EXPECT_EQ(run.report, "") << c.keys;
      EXPECT_TRUE(LogShows(run.screens, c.text)) << c.keys;
    }
  }

  test_support::RunHarness harness_;
};

// The sample's observations: MONTH, UNITS, PRICE, RAINDAYS.
struct Sale {
  double month, units, price, rain;
};
std::vector<Sale> Sales() {
  std::vector<Sale> sales;
  std::istringstream in(test_support::SampleText("SALES.QVX"));
  bool data = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("$Data")) {
      data = true;
      continue;
    }
    if (!data || line.empty() || line[0] == '$') continue;
    std::istringstream fields(line);
    Sale s{};
    std::string shop;
    fields >> s.month >> shop >> s.units >> s.price >> s.rain;
    sales.push_back(s);
  }
  return sales;
}

// Population moments: the mean and standard deviation of x, and of y with
// its correlation with x, in double precision.
struct Moments {
  double mean, deviation, correlation;
};
Moments Of(const std::vector<double>& y, const std::vector<double>& x) {
  const double n = static_cast<double>(y.size());
  double my = 0, mx = 0;
  for (size_t i = 0; i < y.size(); ++i) my += y[i] / n, mx += x[i] / n;
  double vy = 0, vx = 0, cov = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    vy += (y[i] - my) * (y[i] - my) / n;
    vx += (x[i] - mx) * (x[i] - mx) / n;
    cov += (y[i] - my) * (x[i] - mx) / n;
  }
  const double sy = std::sqrt(vy), sx = std::sqrt(vx);
  return {my, sy, sy > 0 && sx > 0 ? cov / (sy * sx) : 0.0};
}

void ExpectShown(const std::vector<double>& shown, const std::vector<double>& wanted,
                 const std::string& what) {
  ASSERT_EQ(shown.size(), wanted.size()) << what;
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_NEAR(shown[i], wanted[i], 1e-4 * std::max(1.0, std::fabs(wanted[i])))
        << what << " " << i;
}

TEST_F(QvGraphTest, ChartScriptDrawsASeriesAFrequencyACategoryAndAGroupedScatter) {
  const auto run = Run(KeyScript("CHART.KEYS"));
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  std::vector<charts::testing::ColourImage> images;
  for (int n = 1; n <= 5; ++n) {
    const auto file = charts() / ("CHART00" + std::to_string(n) + ".PNG");
    if (std::filesystem::exists(file)) images.push_back(charts::testing::ReadPng(file));
  }
  ASSERT_EQ(images.size(), 4u);
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].width, 640);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(images[i].pixels, images[j].pixels) << i << " " << j;
  }
  // The grouped scatter's roles and SHOP's classes as the table shows them.
  const Screen last = LastMainScreen(run.screens);
  EXPECT_EQ(Role(last, "UNITS"), "x");
  EXPECT_EQ(Role(last, "PRICE"), "y");
  EXPECT_EQ(Role(last, "SHOP"), "l");
  EXPECT_EQ(ColumnSix(last, "SHOP"), "North South East West");
  EXPECT_EQ(Role(last, "MONTH"), "");
}

TEST_F(QvGraphTest, CorrelationScriptShowsPopulationMomentsThatFollowTheRange) {
  const auto run = Run(KeyScript("CORREL.KEYS"));
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  // The screens that show message 39 over column 6: all observations, then
  // the first three months.
  const std::vector<Screen> shown = CorrelationScreens(run.screens);
  ASSERT_EQ(shown.size(), 2u);
  const std::vector<Sale> sales = Sales();
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<double> units, price, rain;
    for (const Sale& s : sales)
      if (pass == 0 || s.month <= 3) {
        units.push_back(s.units);
        price.push_back(s.price);
        rain.push_back(s.rain);
      }
    const Moments x = Of(units, units), p = Of(price, units), r = Of(rain, units);
    const std::string what = pass == 0 ? "all observations" : "months 1 to 3";
    ExpectShown(Numbers(ColumnSix(shown[pass], "UNITS")), {x.mean, x.deviation}, what);
    ExpectShown(Numbers(ColumnSix(shown[pass], "PRICE")), {p.mean, p.deviation, p.correlation},
                what);
    ExpectShown(Numbers(ColumnSix(shown[pass], "RAINDAYS")), {r.mean, r.deviation, r.correlation},
                what);
    EXPECT_TRUE(libraries::tamsolin::testing::Shows(
        shown[pass], std::to_string(units.size()) + " of 24 observations in use"))
        << what;
  }
}

TEST_F(QvGraphTest, SaveScriptKeepsTheEditAndTheTransformInTheSavedFile) {
  const std::string original = harness_.ReadFile("SALES.QVX");
  const auto run = Run(KeyScript("SAVE.KEYS"));
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  EXPECT_EQ(harness_.ReadFile("SALES.QVX"), original);
  ASSERT_TRUE(std::filesystem::exists(harness_.drive_c() / "SALES2.QVX"));
  const auto exported = harness_.Run({"--export", "SALES2.QVX"});
  ASSERT_EQ(exported.status, 0) << exported.errors;
  EXPECT_THAT(exported.output, HasSubstr("HALF PRICE / 2\r\n"));
  // UNITS of the first observation, as typed.
  EXPECT_THAT(exported.output, HasSubstr("$Data\r\n  1.0000 \"North\"   999.00 "));
  // Each screen's last line names its own keys: the data table's, and the
  // main screen's again after the transform table had shown its own.
  EXPECT_TRUE(LogShows(run.screens, "F2:Save F3:Back F4:Transpose F5:Chart F6:Sort"));
  EXPECT_TRUE(LogShows(run.screens, "F2:Save F3:Exit"));
  const Screen last = LastMainScreen(run.screens);
  ASSERT_FALSE(last.empty());
  EXPECT_THAT(last.back(), HasSubstr("F2:Save F3:Leave F4:Vars F5:Chart F6:Data F7:Regr"));
}

// Each case starts on MONTH's role letter (rows: MONTH, SHOP, UNITS,
// PRICE, RAINDAYS, REVENUE, LOGUNITS, WETSHARE). PgDn takes the typed
// fields without moving the table (it has fewer rows than a page), so the
// steps are taken in the order typed.
struct RoleCase {
  const char* what;
  const char* keys;
  std::vector<std::pair<std::string, std::string>> roles;  // variable, role cell
  const char* message;                                     // shown in a window, or ""
};

class RoleLetterTest : public QvGraphTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(RoleLetterTest, TheTableShowsWhatTheLetterMade) {
  const RoleCase& c = GetParam();
  const auto run = Run(std::string(c.keys) + " PgDn F10");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  const Screen last = LastMainScreen(run.screens);
  for (const auto& [name, role] : c.roles) EXPECT_EQ(Role(last, name), role) << name;
  if (*c.message != '\0') {
    EXPECT_TRUE(LogShows(run.screens, c.message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoleLetterTest,
    ::testing::Values(
        RoleCase{"X and Y",
                 "\"x\" Down*2 \"y\" Down \"Y\"",
                 {{"MONTH", "x"}, {"UNITS", "y"}, {"PRICE", "y"}},
                 ""},
        RoleCase{"sort, weight, range, groups",
                 "\"s\" Down*2 \"w\" Down \"r\" Up*2 \"m\"",
                 {{"MONTH", "s"}, {"UNITS", "w"}, {"PRICE", "r"}, {"SHOP", "m"}},
                 ""},
        RoleCase{"S takes the X role away", "\"x\" PgDn \"s\"", {{"MONTH", "s"}}, ""},
        RoleCase{"X takes the selection away", "\"y\" PgDn \"x\"", {{"MONTH", "x"}}, ""},
        RoleCase{
            "a new X variable", "\"x\" PgDn Down*2 \"x\"", {{"MONTH", ""}, {"UNITS", "x"}}, ""},
        RoleCase{"a blank takes every role away",
                 "\"r\" Down*2 \"y\" PgDn Up*2 \" \" Down*2 \" \"",
                 {{"MONTH", ""}, {"UNITS", ""}},
                 ""},
        RoleCase{"another letter takes every role away and shows ??",
                 "\"x\" PgDn \"q\"",
                 {{"MONTH", "??"}},
                 ""},
        RoleCase{"Y refused for a label variable", "Down \"y\"", {{"SHOP", "?"}}, ""},
        RoleCase{"L refused with two selected variables",
                 "Down*2 \"y\" Down \"y\" PgDn Up*3 \"l\"",
                 {{"MONTH", "?"}, {"UNITS", "y"}, {"PRICE", "y"}},
                 "A grouped chart takes one variable"},
        RoleCase{"L refused with two Y typed in the same edit, on rows below it",
                 "Down*3 \"y\" Down \"y\" Up*3 \"l\"",
                 {{"SHOP", "?"}, {"PRICE", "y"}, {"RAINDAYS", "y"}},
                 "A grouped chart takes one variable"},
        RoleCase{"grouped: Y moves to the new variable, and the status line says so",
                 "Down*2 \"y\" PgDn Up*2 \"l\" PgDn Down*3 \"y\"",
                 {{"UNITS", ""}, {"PRICE", "y"}, {"MONTH", "l"}},
                 "A grouped chart charts one Y variable: UNITS has no Y now."},
        RoleCase{"grouped: Y on the X variable moves Y there and takes X away",
                 "Down*2 \"x\" Down \"y\" Up*3 \"l\" PgDn Down*2 \"y\"",
                 {{"UNITS", "y"}, {"PRICE", ""}, {"MONTH", "l"}},
                 "A grouped chart charts one Y variable: PRICE has no Y now."},
        RoleCase{"grouped: Y refused without a Y variable",
                 "Down*2 \"y\" Down \"y\" PgDn \"x\" PgDn Up*3 \"l\" PgDn Down*4 \"y\"",
                 {{"RAINDAYS", "??"}, {"UNITS", "y"}, {"PRICE", "x"}, {"MONTH", "l"}},
                 "A grouped chart takes one variable"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// F1 twice: the field's help, then the keys screen of the main screen, from
// the table that writes its help line (the title's place included); a
// command key typed there goes on to the screen.
TEST_F(QvGraphTest, HelpKeyTwiceListsTheKeysOfTheScreen) {
  const auto run = Run("F1 F1 F8 F10");
  ASSERT_EQ(run.status, 0) << run.report;
  for (const char* line :
       {"F3 Esc      leave the chart editor (asks first)",
        "F4          transform table; its top line is the chart's title",
        "S-F7 S-F9   program menu", "PgDn        page forward", "Tab    next field"})
    EXPECT_TRUE(LogShows(run.screens, line)) << line;
  EXPECT_TRUE(LogShows(run.screens, "Give a variable the role X first"));  // F8 ran
}

// A line command typed over a name cell from its start, in insert mode (the
// default) or type-over, replaces the name or goes in front of it: D twice
// on REVENUE takes it off the list. Home shows the last edit's result.
TEST_F(QvGraphTest, ALineCommandTypedOverANameIsTakenAsTheCommand) {
  for (const char* keys :
       {"Down*5 S-Tab \"D\" PgDn \"D\" PgDn Home", "Ins Down*5 S-Tab \"D\" PgDn \"D\" PgDn Home",
        "Down*5 S-Tab Home \"D\" PgDn Home \"D\" PgDn Home",
        "Ins Down*5 S-Tab Home \"D\" PgDn Home \"D\" PgDn Home"}) {
    const auto run = Run(std::string(keys) + " F10");
    ASSERT_EQ(run.status, 0) << keys << run.report;
    const Screen last = LastMainScreen(run.screens);
    EXPECT_EQ(Row(last, "REVENUE"), "") << keys;
    EXPECT_NE(Row(last, "LOGUNITS"), "") << keys;
    EXPECT_FALSE(LogShows(run.screens, "?????")) << keys;
  }
}

// Field 252 below the table: Down goes to the classes field, S-Tab back to
// the chart type. The field is one character wide.
TEST_F(QvGraphTest, ChartTypeFieldTakesANumberOrALetter) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  for (const Case& c :
       {Case{"h", "H"}, Case{"1", "M"}, Case{"L", "L"}, Case{"Q", "?"}, Case{"7", "?"}}) {
    const auto run = Run(std::string("Down*30 S-Tab \"") + c.typed + "\" PgDn F10");
    ASSERT_EQ(run.status, 0) << run.report;
    const Screen last = LastMainScreen(run.screens);
    ASSERT_GE(last.size(), 23u);
    EXPECT_EQ(last[22].substr(15, 1), c.shown) << c.typed;
  }
  // The help key's menu of chart types: the third item is the histogram.
  const auto run = Run("Down*30 S-Tab F1 Down*2 Enter PgDn F10");
  EXPECT_TRUE(LogShows(run.screens, "Histogram"));
  EXPECT_EQ(LastMainScreen(run.screens)[22].substr(15, 1), "H");
}

// Classes typed below the table (field 253: grouping 1's under a line
// chart) and in column 6 of a grouping variable, and ranges: what the
// field shows when they are not all taken. Line 23 holds field 253.
TEST_F(QvGraphTest, ClassesAndRangesThatAreNotTakenSayWhy) {
  struct Case {
    const char* keys;
    const char* variable;  // the row that shows it, or "" for line 23
    const char* shown;
  };
  for (const Case& c : {
           Case{"Down*30 \"1 a\"", "", "The classes could not be read."},
           Case{"Down*30 \"3 2 1\"", "", "Too many classes or bounds out of order"},
           Case{"Down*30 \" \"", "", "??????"},
           Case{"Down \"l\" Tab \"1 2\"", "SHOP", "The classes could not be read."},
           Case{"Down \"l\" Tab \"North East\"", "SHOP", "North East"},
           Case{"Down*2 \"x\" Tab \"300 400 500\"", "UNITS", "300.00  400.00  500.00"},
           Case{"Tab \"abc\"", "MONTH", "??????"},
           Case{"Tab \"6 2\"", "MONTH", "2.0000    6.0000"},
           Case{"Down Tab \"West East\"", "SHOP", "East West"},
       }) {
    const auto run = Run(std::string(c.keys) + " PgDn F10");
    ASSERT_EQ(run.status, 0) << c.keys << run.report;
    const Screen last = LastMainScreen(run.screens);
    ASSERT_GE(last.size(), 23u);
    const std::string shown = *c.variable == '\0' ? last[22] : ColumnSix(last, c.variable);
    EXPECT_THAT(shown, HasSubstr(c.shown)) << c.keys;
  }
  // More than 32 classes fit only the column 6 of a wide screen.
  std::string keys = "Down \"l\" Tab \"";
  for (int k = 0; k < 33; ++k) keys += std::string(1, k < 26 ? 'a' + k : 'A' + k - 26) + " ";
  const auto run = harness_.RunWithKeys({"--columns", "132", "SALES.QVX"}, keys + "\" PgDn F10");
  ASSERT_EQ(run.status, 0) << run.report;
  EXPECT_THAT(ColumnSix(LastMainScreen(run.screens), "SHOP"),
              HasSubstr("Too many classes or bounds out of order"));
}

// The help key on each kind of field, and the option field typed or chosen
// from its menu. From MONTH's role letter: S-Tab the name, S-Tab*2 the
// option (field 3, over the third heading), Down*30 the classes.
TEST_F(QvGraphTest, HelpKeyAndOptionField) {
  ExpectEachShows({{"S-Tab F1", "Commands over a name"},
                   {"F1", "Roles: Y chart"},
                   {"Tab F1", "Columns 2 to 4"},
                   {"Down*30 F1", "Classes: upper bounds"},
                   {"Down*30 S-Tab*2 F1", "Chart format file name"},
                   {"S-Tab*2 F1 Esc Up F1", "Type the title of the chart"}},
                  " Enter F10");
  // The key that closes a help window goes on to the field; Esc only closes.
  for (const auto& [keys, role] :
       {std::pair{"F1 \"x\" PgDn Home", "x"}, std::pair{"F1 Esc \"w\" PgDn Home", "w"}}) {
    const auto run = Run(std::string(keys) + " F10");
    EXPECT_EQ(Role(LastMainScreen(run.screens), "MONTH"), role) << keys;
    EXPECT_FALSE(LogShows(run.screens, "Leave this screen?")) << keys;
  }
  for (const Shown& c : {Shown{"S-Tab*2 \"s\"", "Set"}, Shown{"S-Tab*2 \"x\"", "Off"},
                         Shown{"S-Tab*2 F1 Down Enter", "Set"}}) {
    const auto run = Run(std::string(c.keys) + " PgDn F10");
    const Screen last = LastMainScreen(run.screens);
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(Trim(last[1].substr(19, 9)), c.text) << c.keys;
  }
}

// The single fields show what the work area holds when the main screen is
// built again after another screen: the format name, the classes of the
// chart type (grouping 1's under a line chart).
TEST_F(QvGraphTest, FormatNameAndClassesShowAgainAfterAnotherScreen) {
  const auto run = Run("Down*30 S-Tab*2 \"SALES\" Tab*2 \"a b\" PgDn F6 F3 F10");
  ASSERT_EQ(run.status, 0) << run.report;
  const Screen last = LastMainScreen(run.screens);
  ASSERT_GE(last.size(), 23u);
  EXPECT_EQ(last[22].substr(6, 8), "SALES   ");
  EXPECT_EQ(Trim(last[22].substr(17)), "a b");
}

TEST_F(QvGraphTest, LeavingAsksAndAnyAnswerButNEndsTheProgram) {
  // "n" stays: F8 without an X variable then shows message 26.
  const auto stay = Run("Esc \"n\" F8 Enter F10");
  EXPECT_EQ(stay.status, 0);
  EXPECT_TRUE(LogShows(stay.screens, "Leave this screen?"));
  EXPECT_TRUE(LogShows(stay.screens, "Give a variable the role X first"));
  const auto leave = Run("Esc \"q\" F8 Enter F10");
  EXPECT_EQ(leave.status, 0);
  EXPECT_FALSE(LogShows(leave.screens, "Give a variable the role X first"));
  // Edited values not saved: the question comes first, on F10 as well.
  const auto edited = Run("F6 Tab*2 \"999\" F3 F10 \"n\" F8 Enter F10 \"y\"");
  EXPECT_EQ(edited.status, 0);
  EXPECT_TRUE(LogShows(edited.screens, "The data were edited and not saved"));
  EXPECT_TRUE(LogShows(edited.screens, "Give a variable the role X first"));
  // The data table asks too: "n" stays in it, F3 goes back, F10 asks again.
  const auto in_table = Run("F6 Tab*2 \"999\" F10 \"n\" F3 F10 \"y\"");
  EXPECT_EQ(in_table.status, 0);
  int asked = 0;
  for (const Screen& screen : Screens(in_table.screens))
    asked += libraries::tamsolin::testing::Shows(screen, "The data were edited and not saved");
  EXPECT_EQ(asked, 2);
  // A transform row added is an edit too; visiting the transform table
  // without a change is not; once saved, nothing is asked.
  const std::pair<const char*, bool> asks[] = {
      {"F4 Down*4 S-Tab*3 \"HALF\" Tab \"PRICE\" Tab \"/\" Tab \"2\" F3 F10 \"y\"", true},
      {"F4 F3 F10", false},
      {"F6 Tab*2 \"999\" F2 \"S.QVX\" Enter F3 F10", false},
  };
  for (const auto& [keys, asked_first] : asks) {
    SCOPED_TRACE(keys);
    const auto run = Run(keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(LogShows(run.screens, "The data were edited and not saved"), asked_first);
  }
}

// The regression command refuses what it cannot hand over: the run ends
// with status 0 and no hand-over.
TEST_F(QvGraphTest, RegressionCommandRefusesBadInputWithAMessage) {
  ExpectEachShows(
      {{"F7", "Give a variable the role X first"},
       {"\"x\" F7", "Give the role Y to at least one variable"},
       {"Tab \"100 200\" S-Tab Down*2 \"x\" Down \"y\" F7", "No observation or no variable"},
       {"Down \"x\" Down \"y\" F7", "The X variable SHOP holds labels"},
       {"Down*2 \"x\" Down \"y\" Up*2 \"w\" F7", "The weight variable SHOP holds labels"}},
      " Enter F10");
}

// The twins of the commands: Ctrl-F8 (27) and Shift-F9 (187, which the
// hook makes 181: 17) open the program menu as Shift-F7 does, Ctrl-PgDn
// (20) pages as PgDn does (here it takes the typed role without moving),
// Shift-F10 (23) quits as F10 does.
TEST_F(QvGraphTest, TwinKeysDoWhatTheirCommandsDo) {
  ExpectEachShows({{"C-F8 Esc", "Program to run"},
                   {"S-F9 Esc", "Program to run"},
                   {"S-F7 Esc", "Program to run"}},
                  " F10");
  const auto run = Run("\"x\" C-PgDn S-F10 F8");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Role(LastMainScreen(run.screens), "MONTH"), "x");
  EXPECT_FALSE(LogShows(run.screens, "Give a variable the role X first"));  // F8 never came
}

// More observations in use than the estimation takes: refused before the
// hand-over; a range that leaves fewer lets it go to QVREGRES.
TEST_F(QvGraphTest, RegressionRefusesMoreThan16383ObservationsInUse) {
  std::string data = "$Field\r\nA #\r\nB #\r\n$Data\r\n";
  for (int n = 1; n <= 16384; ++n) data += std::to_string(n) + " " + std::to_string(n % 7) + "\r\n";
  harness_.WriteFile("BIG.QVX", data);
  const auto refused = Run("\"x\" Down \"y\" F7 Enter F10", "BIG.QVX");
  EXPECT_EQ(refused.status, 0) << refused.report;
  EXPECT_TRUE(LogShows(refused.screens, "16384 observations are in use"));
  const auto handed = Run("\"x\" Down \"y\" Tab \"0 5\" F7 F10", "BIG.QVX");
  EXPECT_EQ(handed.status, 0) << handed.report;
  EXPECT_TRUE(LogShows(handed.screens, "4:Unboot"));  // the regression's panel
}

// Variables without spread and an X variable of years: deviations and
// correlations 0.0 without spread, and the years' correlation computed
// without the single-precision cancellation of x² sums.
TEST_F(QvGraphTest, CorrelationsWithoutSpreadAreZeroAndYearsKeepTheirPrecision) {
  std::string data = "$Field\r\nYEAR #\r\nFLAT #\r\nY #\r\n$Data\r\n";
  std::vector<double> years, ys, flat;
  for (int k = 0; k < 12; ++k) {
    years.push_back(1990 + k);
    ys.push_back(100 + 3 * k + (k % 3));
    flat.push_back(5);
    data += std::to_string(1990 + k) + " 5 " + std::to_string(100 + 3 * k + (k % 3)) + "\r\n";
  }
  harness_.WriteFile("YEARS.QVX", data);
  const auto run = Run("\"x\" Down \"y\" Down \"y\" F8 Enter Up \"x\" F8 Enter F10", "YEARS.QVX");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  const std::vector<Screen> shown = CorrelationScreens(run.screens);
  ASSERT_EQ(shown.size(), 2u);
  const Moments year = Of(years, years), y = Of(ys, years);
  ExpectShown(Numbers(ColumnSix(shown[0], "YEAR")), {year.mean, year.deviation}, "years");
  ExpectShown(Numbers(ColumnSix(shown[0], "FLAT")), {5, 0, 0}, "flat");
  ExpectShown(Numbers(ColumnSix(shown[0], "Y")), {y.mean, y.deviation, y.correlation}, "y");
  // FLAT as the X variable: no spread, every correlation 0.0.
  ExpectShown(Numbers(ColumnSix(shown[1], "FLAT")), {5, 0}, "flat X");
  ExpectShown(Numbers(ColumnSix(shown[1], "Y")), {y.mean, y.deviation, 0}, "y against flat");
}

// The minimum, mean and maximum of a row of the main screen (columns 9 to
// 39), as numbers; the texts of a row that shows words or nothing.
std::string StatisticsText(const Screen& screen, const std::string& name) {
  const std::string row = Row(screen, name);
  return row.size() > 8 ? Trim(row.substr(8, kRoleAt - 8)) : "";
}

// Twelve thousand observations near 9.4572: the main screen's means of a
// base and of a derived variable, and the X variable's mean and deviation
// after F8, agree with a long-double computation to the four decimals shown
// (a REAL running sum made the mean 9.4587).
TEST_F(QvGraphTest, MeansOfManyObservationsAgreeWithAnExactSumToTheirDigits) {
  std::string data = "$Field\r\nA #\r\n$Variables\r\nB A * 1\r\n$Data\r\n";
  long double sum = 0, squares = 0;
  constexpr int kCount = 12000;
  for (int k = 0; k < kCount; ++k) {
    const char* text = k % 2 ? "9.4571" : "9.4573";
    const long double value = std::strtof(text, nullptr);
    sum += value;
    squares += value * value;
    data += std::string(text) + "\r\n";
  }
  const long double mean = sum / kCount;
  const long double deviation = std::sqrt(squares / kCount - mean * mean);
  harness_.WriteFile("MANY.QVX", data);
  const auto run = Run("\"x\" Down \"y\" F8 Enter F10", "MANY.QVX");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  const Screen last = LastMainScreen(run.screens);
  const std::vector<double> shown = Numbers(StatisticsText(last, "A"));
  ASSERT_EQ(shown.size(), 3u) << StatisticsText(last, "A");
  EXPECT_EQ(shown[0], 9.4571);
  EXPECT_NEAR(shown[1], static_cast<double>(mean), 0.5e-4 + 1e-9);
  EXPECT_EQ(shown[2], 9.4573);
  EXPECT_EQ(Numbers(StatisticsText(last, "B")), shown);
  const std::vector<Screen> correlations = CorrelationScreens(run.screens);
  ASSERT_EQ(correlations.size(), 1u);
  const std::vector<double> moments = Numbers(ColumnSix(correlations[0], "A"));
  ASSERT_EQ(moments.size(), 2u);
  EXPECT_NEAR(moments[0], static_cast<double>(mean), 0.5e-4 + 1e-9);
  EXPECT_NEAR(moments[1], static_cast<double>(deviation), 0.5e-4 + 1e-9);
}

// A derived variable shown by F8 keeps its statistics when the data change:
// REVENUE (UNITS * PRICE) after the first UNITS of the data table (ordered
// by the X variable UNITS: the lowest) becomes 999, against the products the
// test computes.
TEST_F(QvGraphTest, ADerivedVariableShownByF8IsComputedAgainAfterAnEdit) {
  const auto run = Run("Down*2 \"x\" Down*3 \"y\" F8 Enter F6 Tab*2 \"999\" F3 F10 \"y\"");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  std::vector<Sale> sales = Sales();
  std::min_element(sales.begin(), sales.end(), [](const Sale& a, const Sale& b) {
    return a.units < b.units;
  })->units = 999;
  double sum = 0, lowest = HUGE_VAL, highest = -HUGE_VAL;
  for (const Sale& sale : sales) {
    const double revenue = static_cast<float>(sale.units) * static_cast<float>(sale.price);
    sum += revenue;
    lowest = std::min(lowest, revenue);
    highest = std::max(highest, revenue);
  }
  const std::vector<double> shown = Numbers(StatisticsText(LastMainScreen(run.screens), "REVENUE"));
  ExpectShown(shown, {lowest, sum / static_cast<double>(sales.size()), highest}, "REVENUE");
}

// Values that are not numbers keep their kind on the main screen and after
// F8: not-a-number (the logarithm of -1, and any statistic of values that
// hold one), +Inf and -Inf (a division by zero, the logarithm of 0); a
// derived variable whose only row was refused has no values and shows no
// statistics.
TEST_F(QvGraphTest, NotANumberAndInfinitiesAreShownApartAndNoValuesAsNothing) {
  harness_.WriteFile("ODD.QVX",
                     "$Field\r\nA #\r\nB #\r\n$Variables\r\nL LOG A\r\nD A / B\r\n"
                     "Z LOG B\r\nU Q + A\r\n$Data\r\n1 0\r\n2 0\r\n-1 1\r\n");
  const auto run = Run("Enter \"x\" Down*2 \"y\" F8 Enter F10", "ODD.QVX");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  EXPECT_TRUE(LogShows(run.screens, "Q is not a variable"));
  const Screen last = LastMainScreen(run.screens);
  EXPECT_EQ(StatisticsText(last, "L"), "NaN       NaN       NaN");
  EXPECT_EQ(StatisticsText(last, "D"), "-1.0000      +Inf      +Inf");
  EXPECT_EQ(StatisticsText(last, "Z"), "-Inf      -Inf    0.0");
  // The log leaves out the blanks that end a line: U's row is its name.
  EXPECT_NE(std::find(last.begin(), last.end(), "U"), last.end());
  const std::vector<Screen> correlations = CorrelationScreens(run.screens);
  ASSERT_EQ(correlations.size(), 1u);
  EXPECT_EQ(ColumnSix(correlations[0], "L"), "NaN       NaN       NaN");
}

// Refused transform rows say why and leave the others: malformed lines at
// start-up (named, with their cause), a label variable as an operand in the
// chart editor.
TEST_F(QvGraphTest, RefusedTransformRowsSayWhyAndTheOthersAreComputed) {
  harness_.WriteFile("FORMS.QVX",
                     "$Field\r\nA #\r\nS @\r\n$Variables\r\nMISS A\r\nEMPTYOP A +\r\n"
                     "G S + 1\r\nK A * 2\r\n$Data\r\n1 \"a\"\r\n2 \"b\"\r\n");
  const auto run = Run("Enter F10", "FORMS.QVX");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("Transform line MISS A: fewer than 3 words. The row is "
                                    "dropped.\r\nTransform line EMPTYOP A +: the operation has "
                                    "no operand after it. The row is dropped.\r\n"));
  EXPECT_TRUE(LogShows(run.screens, "S is a label variable: a transform takes numbers."));
  const Screen last = LastMainScreen(run.screens);
  EXPECT_EQ(Numbers(StatisticsText(last, "K")), (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(Row(last, "MISS"), "");
  EXPECT_NE(std::find(last.begin(), last.end(), "G"), last.end());
}

// A typed range sets use-all: a wider range brings back the observations a
// narrower one left out.
TEST_F(QvGraphTest, AWiderRangeBringsTheObservationsBack) {
  const auto run = Run("Tab \"1 2\" PgDn Bksp*24 \"1 6\" PgDn F10");
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(LogShows(run.screens, "8 of 24 observations in use"));
  const Screen last = LastMainScreen(run.screens);
  EXPECT_TRUE(libraries::tamsolin::testing::Shows(last, "24 of 24 observations in use"));
  EXPECT_EQ(Role(last, "MONTH"), "r");
}

// The transform screen recreates the derived variables: a role of one that
// was renamed goes, the one of a variable kept under its entry and name
// stays.
TEST_F(QvGraphTest, RolesOfARenamedDerivedVariableAreCleared) {
  const auto run =
      Run("Down*5 \"y\" Down*2 \"y\" Up*7 \"x\" F4 Down S-Tab*3 Bksp*8 \"INCOME\" F3 F10 \"y\"");
  ASSERT_EQ(run.status, 0) << run.report;
  const Screen last = LastMainScreen(run.screens);
  EXPECT_EQ(Role(last, "INCOME"), "");
  EXPECT_EQ(Role(last, "WETSHARE"), "y");
  EXPECT_EQ(Role(last, "MONTH"), "x");
}

// The regression gives the roles back with the grouped chart they make: an
// X typed on its panel, which takes the grouping away there, leaves the
// chart editor's grouped scatter as it was.
TEST_F(QvGraphTest, AGroupedChartIsGroupedAgainAfterARegression) {
  const auto run =
      Run("Down*2 \"x\" Down \"y\" Up*3 \"l\" Tab \"3 6 9\" F7 \"x\" PgDn F3 \"y\" F5 Esc F10");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  EXPECT_TRUE(LogShows(run.screens, "4:Unboot"));  // the regression's panel was shown
  EXPECT_EQ(Role(LastMainScreen(run.screens), "MONTH"), "l");
  EXPECT_THAT(charts::testing::ReadBytes(charts() / "CHART001.SVG"),
              HasSubstr(">PRICE against UNITS by MONTH<"));
}

// A whole run through the chart editor: the three libraries linked, the
// chart settings initialised from the shipped files, each panel shown, the
// program menu offered (the package has one program of it beside this
// one's own), the shell run, and everything released at the end.
TEST_F(QvGraphTest, AWholeRunShowsEachPanelAndReleasesEverything) {
  // What stays in the root heap at the end (the lists and windows the work
  // area points to go with the heap) is the same as after a run that quits
  // at once: no command leaves memory behind.
  test_support::RunHarness at_once;
  at_once.AddPackage();
  at_once.WriteFile("SALES.QVX", test_support::SampleText("SALES.QVX"));
  ASSERT_EQ(at_once.RunWithKeys({"SALES.QVX"}, "F10").status, 0);
  const uint32_t free_at_once = at_once.loader().heap().FreeBytes();

  const auto run = Run("F6 F3 F4 F3 S-F7 Esc F9 \"x\" F5 Esc F10");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  EXPECT_EQ(run.report, "");
  for (const char* library : {"ANSM.RLM", "GRP.RLM", "QVCHART.RLM", "QVXLIB.RLM"})
    EXPECT_THAT(run.errors, HasSubstr(library));
  EXPECT_TRUE(LogShows(run.screens, "Operand 1"));                 // the transform table
  EXPECT_TRUE(LogShows(run.screens, "QVREGRES  the regression"));  // the program menu
  EXPECT_TRUE(LogShows(run.screens, "QVGRAPH"));
  EXPECT_TRUE(std::filesystem::exists(charts() / "CHART001.PNG"));
  EXPECT_TRUE(libraries::tamsolin::testing::Shows(LastMainScreen(run.screens), "24 of 24"));
  EXPECT_EQ(test_support::ResidentLinkModules(harness_.loader()), 0);
  EXPECT_EQ(test_support::ExtendedMemoryInUse(harness_.loader(), 15360), 0u);
  EXPECT_TRUE(harness_.loader().loader_block().chart_settings.IsNil());
  EXPECT_EQ(harness_.loader().heap().FreeBytes(), free_at_once);
}

// F7 hands over to QVREGRES (here a stand-in that goes straight back): the
// chart editor entered again takes its chart settings back instead of
// making them, and finds the roles and derived variables as it left them.
TEST_F(QvGraphTest, ReturnedToItKeepsTheChartSettingsAndTheRoles) {
  test_support::ImageProbe regression;
  harness_.catalog().Add(
      test_support::MakeTestImage("QvRegres", "QVREGRES.EXE", 0x400, regression,
                                  [](platform::ImageSpace& space, platform::Registers&) {
                                    modules::ProgramCore core(space);
                                    core.deceiver.ChainProgram("QvGraph");
                                  }));
  // Entered again, the edit starts on the first row.
  const auto run = Run("Down*2 \"x\" Down \"y\" F7 Down*7 \"y\" F5 Esc F10");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  EXPECT_EQ(regression.entered, 1);
  // Compiled once, at the first start; the libraries loaded once.
  size_t compiled = 0;
  for (size_t at = run.errors.find("Compile variables"); at != std::string::npos;
       at = run.errors.find("Compile variables", at + 1))
    ++compiled;
  EXPECT_EQ(compiled, 1u);
  const Screen last = LastMainScreen(run.screens);
  EXPECT_EQ(Role(last, "UNITS"), "x");
  EXPECT_EQ(Role(last, "PRICE"), "y");
  EXPECT_EQ(Role(last, "WETSHARE"), "y");
  EXPECT_TRUE(std::filesystem::exists(charts() / "CHART001.PNG"));
  EXPECT_TRUE(harness_.loader().loader_block().chart_settings.IsNil());
}

// A data set of more variables than rows: the page keys move by a page
// less one row, and the grid lines past the list take no input.
TEST_F(QvGraphTest, PagesOfVariablesAndNoInputPastTheList) {
  std::string data = "$Field\r\n";
  for (int k = 1; k <= 30; ++k) data += "V" + std::to_string(k) + " #\r\n";
  data += "$Data\r\n";
  for (int n = 0; n < 2; ++n) {
    for (int k = 1; k <= 30; ++k) data += std::to_string(k + n) + " ";
    data += "\r\n";
  }
  harness_.WriteFile("WIDE.QVX", data);
  const auto run = Run("PgDn Down*12 \"x\" PgDn PgUp F10", "WIDE.QVX");
  ASSERT_EQ(run.status, 0) << run.report;
  std::vector<Screen> mains;
  for (const Screen& screen : Screens(run.screens))
    if (screen.size() > 2 && screen[1].starts_with("Variable")) mains.push_back(screen);
  ASSERT_GE(mains.size(), 3u);
  // 20 rows: the second page starts 19 rows on, with V20, and ends with
  // V30; nothing typed reached the rows below it.
  const Screen& second = mains[mains.size() - 2];
  EXPECT_THAT(second[2], ::testing::StartsWith("V20 "));
  EXPECT_THAT(second[12], ::testing::StartsWith("V30 "));
  for (size_t line = 13; line < 22; ++line) EXPECT_EQ(Trim(second[line]), "") << line;
  // Down went past them to the classes field, which took the "x".
  EXPECT_EQ(Trim(second[22].substr(17)), "x");
  EXPECT_THAT(mains.back()[2], ::testing::StartsWith("V1 "));
}

}  // namespace
}  // namespace qv::programs
