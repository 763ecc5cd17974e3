// The regression program QVREGRES in whole runs: the journey of
// samples/keys/REGRESS.KEYS from the chart editor's main screen, and runs
// behind a stand-in chart editor that gives the roles and looks at what it
// is given back.
#include "programs/qv_regres/qv_regres.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "programs/regression_run.h"
#include "programs/saved_data_set.h"
#include "regression/normal_equations.h"
#include "tamsolin/screen_program.h"

namespace qv::programs::testing {
namespace {

using libraries::tamsolin::testing::LastScreenWith;
using libraries::tamsolin::testing::LineOf;
using libraries::tamsolin::testing::LogShows;
using libraries::tamsolin::testing::Screens;
using libraries::tamsolin::testing::Shows;
using ::testing::HasSubstr;

const RegressionRoles kSalesRoles = {"UNITS", {"PRICE", "RAINDAYS"}, "MONTH"};

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(QUORVEX_SOURCE_DIR) / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The weighted least squares of y on the regressors, and on a constant term
// (the last coefficient) when asked, by the normal equations in long double,
// with the fit's centred R^2, 1 - sum w e^2 / sum w (y - weighted mean)^2.
struct LongDoubleFit {
  std::vector<long double> b;
  long double centred_r2 = 0;
};

LongDoubleFit FitInLongDouble(const SavedDataSet& set, const std::string& y,
                              const std::vector<std::string>& x, const std::string& weight,
                              bool constant) {
  const size_t n = x.size() + (constant ? 1 : 0);
  const auto value = [&](size_t k, size_t i) -> long double {
    return i < x.size() ? set.At(k, x[i]) : 1.0L;
  };
  const auto weight_of = [&](size_t k) -> long double {
    return weight.empty() ? 1.0L : set.At(k, weight);
  };
  std::vector<std::vector<long double>> a(n, std::vector<long double>(n + 1, 0.0L));
  long double weights = 0, weighted = 0;
  for (size_t k = 0; k < set.rows.size(); ++k) {
    const long double w = weight_of(k);
    weights += w;
    weighted += w * set.At(k, y);
    for (size_t i = 0; i < n; ++i) {
      a[i][n] += w * value(k, i) * set.At(k, y);
      for (size_t j = 0; j < n; ++j) a[i][j] += w * value(k, i) * value(k, j);
    }
  }
  LongDoubleFit fit{regression::testing::SolveLinearSystem(a)};
  long double residuals = 0, spread = 0;
  for (size_t k = 0; k < set.rows.size(); ++k) {
    long double e = set.At(k, y), d = set.At(k, y) - weighted / weights;
    for (size_t i = 0; i < n; ++i) e -= fit.b[i] * value(k, i);
    residuals += weight_of(k) * e * e;
    spread += weight_of(k) * d * d;
  }
  fit.centred_r2 = 1 - residuals / spread;
  return fit;
}

// The weighted least squares of y on the regressors without a constant, by
// the normal equations in double precision.
std::vector<double> WeightedLeastSquares(const SavedDataSet& set, const std::string& y,
                                         const std::vector<std::string>& x,
                                         const std::string& weight) {
  const std::vector<long double> b = FitInLongDouble(set, y, x, weight, false).b;
  return {b.begin(), b.end()};
}

// The saved coefficients are those of a weighted least squares of the saved
// observations, and "estimate" holds the fit of every observation.
void ExpectSavedRegression(const SavedDataSet& saved, const RegressionRoles& roles) {
  const std::vector<double> b =
      WeightedLeastSquares(saved, roles.dependent, roles.regressors, roles.weight);
  ASSERT_EQ(saved.coefficients.size(), roles.regressors.size());
  for (size_t j = 0; j < b.size(); ++j) {
    ASSERT_EQ(saved.coefficients.count(roles.regressors[j]), 1u) << roles.regressors[j];
    EXPECT_NEAR(saved.coefficients.at(roles.regressors[j]), b[j], 1e-4 * std::fabs(b[j]))
        << roles.regressors[j];
  }
  ASSERT_LT(saved.Column("estimate"), saved.fields.size());
  for (size_t k = 0; k < saved.rows.size(); ++k) {
    double fit = 0.0;
    for (size_t j = 0; j < b.size(); ++j) fit += b[j] * saved.At(k, roles.regressors[j]);
    EXPECT_NEAR(saved.At(k, "estimate"), fit, 1e-4 * std::fabs(fit)) << "observation " << k;
  }
}

// The role letters of a variable's line on the chart editor's main screen.
std::string RolesOn(const std::vector<std::string>& screen, const std::string& name) {
  return (LineOf(screen, name) + std::string(41, ' ')).substr(39, 2);
}

class RegressionJourneyTest : public ::testing::TestWithParam<std::string> {};

// samples/SALES.QVX, and a data set of its first five fields with another
// number of observations and a field more.
std::string LongerSales() {
  std::string text = "$Field\nMONTH #\nSHOP @\nUNITS #\nPRICE #\nRAINDAYS #\nSTOCK #\n$Data\n";
  for (int k = 0; k < 61; ++k) {
    const int month = k % 12 + 1, rain = (k * 7) % 15;
    const double price = 9.0 + 0.05 * ((k * 13) % 29);
    const double units = 900.0 - 45.0 * price - 9.5 * rain + (k * 37) % 23;
    text += std::to_string(month) + " \"S" + std::to_string(k % 5) + "\" " + std::to_string(units) +
            " " + std::to_string(price) + " " + std::to_string(rain) + " " + std::to_string(k) +
            "\n";
  }
  return text;
}

TEST_P(RegressionJourneyTest, TheKeyScriptSavesTheRegressionAndChartsAReplicatedCoefficient) {
  test_support::RunHarness harness;
  harness.AddPackage();
  const std::string data_set = GetParam();
  harness.WriteFile(data_set,
                    data_set == "SALES.QVX" ? test_support::SampleText(data_set) : LongerSales());
  const auto charts = harness.drive_c() / "charts";
  std::filesystem::create_directories(charts);
  const auto run = harness.RunWithKeys({"--seed", "1", "--chart-log", charts.string(), data_set},
                                       SourceFile("samples/keys/REGRESS.KEYS"));
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("successo/eseguire  per     200 volte.  Pazienza !"));
  EXPECT_THAT(run.errors, HasSubstr("    200/     200"));
  // The fit, then the distribution of PRICE's replications.
  EXPECT_TRUE(std::filesystem::exists(charts / "CHART002.PNG"));
  EXPECT_FALSE(std::filesystem::exists(charts / "CHART003.PNG"));
  EXPECT_FALSE(LogShows(run.screens, "Put the cursor on a regressor"));
  // The README's pictures are this run's charts.
  if (data_set == "SALES.QVX") {
    const auto read = [](const std::filesystem::path& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(charts / "CHART001.PNG"), SourceFile("docs/regression-fit.png"));
    EXPECT_EQ(read(charts / "CHART002.PNG"), SourceFile("docs/regression-distribution.png"));
  }

  ExpectSavedRegression(ReadSaved(harness, "REGRESS.QVX"), kSalesRoles);

  // Back in the chart editor the roles are the ones it gave, and
  // "estimate" stays, without a role, with the minimum, mean and maximum
  // the regression's panel showed last; the data table shows its values.
  std::vector<std::string> editor, panel, table;
  for (const auto& screen : Screens(run.screens)) {
    if (Shows(screen, "Classes, range") && !Shows(screen, "4:Unboot")) editor = screen;
    if (Shows(screen, "Coefficients; mean") && Shows(screen, "4:Unboot")) panel = screen;
    if (Shows(screen, "F6:Sort") && !LineOf(screen, "estimate").empty()) table = screen;
  }
  ASSERT_FALSE(editor.empty());
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ(RolesOn(editor, "MONTH"), " w");
  EXPECT_EQ(RolesOn(editor, "UNITS"), " x");
  EXPECT_EQ(RolesOn(editor, "PRICE"), "y ");
  EXPECT_EQ(RolesOn(editor, "RAINDAYS"), "y ");
  EXPECT_EQ(RolesOn(editor, "estimate"), "  ");
  const std::string statistics = LineOf(panel, "estimate").substr(0, 38);
  EXPECT_EQ(LineOf(editor, "estimate").substr(0, 38), statistics);
  ASSERT_EQ(statistics.size(), 38u);
  // The data table, turned: one line per variable, "estimate" the last, its
  // values within the range shown.
  const std::string values = LineOf(table, "estimate");
  ASSERT_FALSE(values.empty());
  std::istringstream numbers(values.substr(8));
  const double lowest = std::stod(statistics.substr(8, 10)),
               highest = std::stod(statistics.substr(28, 10));
  int count = 0;
  for (double v; numbers >> v; ++count) {
    EXPECT_GE(v, lowest - 0.01);
    EXPECT_LE(v, highest + 0.01);
  }
  EXPECT_GE(count, 7);
}

// The "estimate" kept from a regression holds its fit, which the next one
// replaces: given a role, F7 on the chart editor's main screen refuses with
// message 140 and the main screen stays; without it the next regression runs.
TEST(RegressionAgainTest, TheEstimateOfTheLastRegressionTakesNoRole) {
  test_support::RunHarness harness;
  harness.AddPackage();
  harness.WriteFile("SALES.QVX", test_support::SampleText("SALES.QVX"));
  const auto run = harness.RunWithKeys(
      {"SALES.QVX"},
      // The regression, back to the main screen (the cursor on the first
      // role letter); "estimate" is the ninth variable there: role Y, F7
      // (refused, Enter), no role, F7 again.
      "\"w\" Down*2 \"x\" Down \"y\" Down \"y\" F7 F3 \"y\" Down*8 \"y\" F7 Enter "
      "\" \" F7 F3 \"y\" F10");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  EXPECT_TRUE(LogShows(run.screens, "estimate holds the last regression's fit"));
  int regressions = 0;
  for (const auto& screen : Screens(run.screens))
    regressions += Shows(screen, "4:Unboot") && !LineOf(screen, "estimate").empty();
  EXPECT_GE(regressions, 2);
  // The second regression kept one "estimate", in the same slot.
  std::vector<std::string> editor;
  for (const auto& screen : Screens(run.screens))
    if (Shows(screen, "Classes, range") && !Shows(screen, "4:Unboot")) editor = screen;
  int estimates = 0;
  for (const std::string& line : editor) estimates += line.rfind("estimate", 0) == 0;
  EXPECT_EQ(estimates, 1);
}

// A change of the transform table after the way back rebuilds the chart
// editor's list from the data set's fields and derived variables; "estimate"
// stays in it, after the derived variables, with the values of the fit, and
// the chart editor's save keeps it beside the new derived variable. A row
// computing a variable of its name is refused, as for a field of the data set.
TEST(RegressionAgainTest, TheEstimateStaysAfterTheTransformTableChanges) {
  test_support::RunHarness harness;
  harness.AddPackage();
  harness.WriteFile("SALES.QVX", test_support::SampleText("SALES.QVX"));
  const auto run = harness.RunWithKeys(
      {"SALES.QVX"},
      "\"w\" Down*2 \"x\" Down \"y\" Down \"y\" F7 F2 \"REGRESS\" Enter F3 \"y\" "
      "F4 Down*4 S-Tab*3 \"HALF\" Tab \"PRICE\" Tab \"/\" Tab \"2\" "
      "Down S-Tab*3 \"estimate\" Tab \"PRICE\" Tab \"*\" Tab \"2\" F3 Enter "
      "F2 \"AFTER\" Enter F10");
  ASSERT_EQ(run.status, 0) << run.report << run.errors;
  std::vector<std::string> back, changed;
  for (const auto& screen : Screens(run.screens)) {
    if (!Shows(screen, "Classes, range") || Shows(screen, "4:Unboot")) continue;
    (LineOf(screen, "HALF").empty() ? back : changed) = screen;
  }
  ASSERT_FALSE(back.empty());
  ASSERT_FALSE(changed.empty());
  const std::string statistics = LineOf(back, "estimate").substr(0, 38);
  ASSERT_EQ(statistics.size(), 38u);
  EXPECT_EQ(LineOf(changed, "estimate").substr(0, 38), statistics);
  const auto line_number = [&](const std::string& name) {
    return std::find(changed.begin(), changed.end(), LineOf(changed, name)) - changed.begin();
  };
  EXPECT_LT(line_number("HALF"), line_number("estimate"));
  EXPECT_EQ(std::count_if(changed.begin(), changed.end(),
                          [](const std::string& line) { return line.rfind("estimate", 0) == 0; }),
            1);
  EXPECT_TRUE(LogShows(run.screens, "estimate is a variable of the data set"));

  const SavedDataSet regress = ReadSaved(harness, "REGRESS.QVX");
  const SavedDataSet after = ReadSaved(harness, "AFTER.QVX");
  ASSERT_LT(after.Column("estimate"), after.fields.size());
  EXPECT_THAT(harness.ReadFile("AFTER.QVX"), HasSubstr("\r\nHALF PRICE / 2\r\n"));
  ASSERT_EQ(after.rows.size(), regress.rows.size());
  for (size_t k = 0; k < after.rows.size(); ++k)
    EXPECT_EQ(after.At(k, "estimate"), regress.At(k, "estimate")) << "observation " << k;
}

INSTANTIATE_TEST_SUITE_P(DataSets, RegressionJourneyTest,
                         ::testing::Values("SALES.QVX", "LONGER.QVX"));

// From wherever the cursor is on the panel: to PRICE's name (the first
// variable), and from a name to the bootstrap count below the table.
constexpr const char* kToFirstName = "Up*30 Home Down Home Down Home ";
constexpr const char* kToCount = "Down*30 ";

// Text typed in place of a name cell's.
std::string Typed(const std::string& text) { return "Home Del*8 \"" + text + "\" "; }

class QvRegresTest : public ::testing::Test {
 protected:
  RegressionRunResult Run(const std::string& keys, RegressionRoles roles = kSalesRoles) {
    return run_.Run("SALES.QVX", roles, keys);
  }
  RegressionRun run_;
};

// The chart editor's list with "estimate" after its variables, as the way
// back gives it.
std::vector<std::string> WithEstimate(std::vector<std::string> list) {
  list.push_back("estimate");
  return list;
}

// The heap after the way back: as it was, but for the list one entry longer
// that took the given one's place.
uint32_t HeapGivenBack(const RegressionRunResult& r) {
  const auto paragraphs = [](uint32_t bytes) { return (bytes + 15) / 16 * 16; };
  const uint32_t entries = r.before.variable_count;
  return r.heap_before - (paragraphs(2 * (entries + 1)) - paragraphs(2 * entries));
}

// The way back gives the chart editor its work area as it gave it, with
// "estimate" added to the data set.
void ExpectGivenBack(const RegressionRunResult& r) {
  ASSERT_TRUE(r.after.returned);
  EXPECT_EQ(r.after.list, WithEstimate(r.before.list));
  EXPECT_EQ(r.after.selected, r.before.selected);
  EXPECT_EQ(r.after.dependent, r.before.dependent);
  EXPECT_EQ(r.after.weight, r.before.weight);
  EXPECT_EQ(r.after.selected_count, r.before.selected_count);
  EXPECT_EQ(r.after.variable_count, r.before.variable_count + 1);
  EXPECT_EQ(r.after.regressor_count, 0);
  EXPECT_TRUE(r.after.bootstrap.IsNil());
  EXPECT_EQ(r.after.heap_free, HeapGivenBack(r));
}

TEST_F(QvRegresTest, FieldTwoFiftyOneTakesTheBootstrapCount) {
  struct Case {
    const char* typed;
    const char* progress;
    const char* format_name;
  };
  for (const Case& c : {Case{"0", "per     512 volte.", ""}, Case{"37", "per      37 volte.", ""},
                        Case{"SALES", "per     512 volte.", "SALES"}}) {
    SCOPED_TRACE(c.typed);
    RegressionRun run;
    const auto r =
        run.Run("SALES.QVX", kSalesRoles,
                std::string(kToFirstName) + kToCount + "\"" + c.typed + "\" F7 F3 \"y\"");
    ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
    EXPECT_THAT(r.result.errors, HasSubstr(c.progress));
    ExpectGivenBack(r);
    EXPECT_EQ(r.after.format_name, c.format_name);
  }
}

// A new bootstrap shows its replications from the first, wherever the
// table of the one before was left: 40 replications paged forward, then 5.
TEST_F(QvRegresTest, ANewBootstrapShowsItsReplicationsFromTheFirst) {
  const auto r = Run(std::string(kToFirstName) + kToCount + "\"40\" F7 F6 F8 F3 " + kToFirstName +
                     kToCount + "\"5\" F7 F6 F3 F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const auto table = LastScreenWith(r.result.screens, "one line per replication");
  ASSERT_FALSE(table.empty());
  EXPECT_NE(LineOf(table, "      1"), "");
  EXPECT_NE(LineOf(table, "      5"), "");
}

// A page forward reaches the last replication, also when it is the only
// one beyond the page: 80x25 shows 21 replications below the heading.
TEST_F(QvRegresTest, PagingTheReplicationsReachesTheLast) {
  for (const int count : {22, 23, 60}) {
    SCOPED_TRACE(count);
    const auto r = Run(std::string(kToFirstName) + kToCount + "\"" + std::to_string(count) +
                       "\" F7 F6 F8 F8 F8 F3 F3 \"y\"");
    ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
    const auto table = LastScreenWith(r.result.screens, "one line per replication");
    ASSERT_FALSE(table.empty());
    std::string last = std::to_string(count);
    last.insert(0, 7 - last.size(), ' ');
    EXPECT_NE(LineOf(table, last), "");
  }
}

// A count typed after a bootstrap and not yet run (F7) leaves the
// replications made as they are: the table, the distribution chart, the
// statistics page and a save read the 20 made, not 1000 that are not.
TEST_F(QvRegresTest, ACountTypedButNotRunLeavesTheReplicationsMade) {
  RegressionRun run;
  const auto r =
      run.Run("SALES.QVX", kSalesRoles,
              std::string(kToFirstName) + kToCount + "\"20\" F7 " + kToFirstName + kToCount +
                  "\"1000\" F6 F6 Esc F3 S-F6 F3 F2 \"SAVED\" Enter F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  EXPECT_FALSE(LogShows(r.result.screens, "could not be read"));
  const auto table = LastScreenWith(r.result.screens, "one line per replication");
  EXPECT_NE(LineOf(table, "     20"), "");
  EXPECT_EQ(LineOf(table, "     21"), "");
  EXPECT_EQ(r.charts.size(), 1u);
  EXPECT_THAT(LineOf(LastScreenWith(r.result.screens, "Repl."), "Repl."), HasSubstr("1000"));
  EXPECT_EQ(ReadSaved(run.harness(), "SAVED.QVX").fit,
            "coefficients: means of 20 bootstrap replications; estimate holds their fitted values");
}

TEST_F(QvRegresTest, BootstrapTableChartsAndLeavingTheBootstrap) {
  const auto r = Run(std::string(kToFirstName) + kToCount +
                     "\"20\" F7 "
                     // The table: PRICE's distribution, the fit of replication 1,
                     // then F5 on the header line, which is no replication.
                     "F6 F6 Esc F5 Esc Up F5 Enter F3 " +
                     // The panel: F8 on UNITS's row, then on PRICE's.
                     kToFirstName + "Down*2 F8 Enter Up*2 F8 Esc F4 F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const auto screens = Screens(r.result.screens);
  const auto table = LastScreenWith(r.result.screens, "one line per replication");
  ASSERT_FALSE(table.empty());
  EXPECT_THAT(LineOf(table, "      9"), HasSubstr("PRICE"));  // the list length, the names
  EXPECT_NE(LineOf(table, "     20"), "");
  EXPECT_EQ(LineOf(table, "     21"), "");
  // Message 90 off a replication in the table and off a regressor on the panel.
  int refused = 0;
  for (const auto& screen : screens) refused += Shows(screen, "Put the cursor on a regressor");
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(r.charts.size(), 3u);
  // Leaving the table, "estimate" is again the fit of the mean coefficients.
  std::vector<std::string> estimates;
  for (const auto& screen : screens)
    if (Shows(screen, "4:Unboot") && LineOf(screen, "PRICE").size() > 60)
      estimates.push_back(LineOf(screen, "estimate"));
  ASSERT_GE(estimates.size(), 2u);
  EXPECT_EQ(estimates.back(), estimates.front());
  // After F4 column 6 shows the plain coefficient only.
  const auto last = LastScreenWith(r.result.screens, "F2:Save F3:Back F4:Unboot");
  EXPECT_THAT(LineOf(last, "PRICE"), HasSubstr("57.680"));
  EXPECT_EQ(LineOf(last, "PRICE").find("57.680") + 6, LineOf(last, "PRICE").size());
  ExpectGivenBack(r);
}

// A save writes the coefficients whose fit "estimate" holds, and says which
// they are: the least-squares ones, the bootstrap means (the constant
// term's too), or the replication whose fit the replications' table
// charted.
TEST_F(QvRegresTest, TheSavedCoefficientsAreThoseOfTheSavedEstimate) {
  struct Case {
    std::string keys;
    const char* fit;
    bool least_squares;
    bool constant = false;
  };
  const std::string constant_on = std::string("Tab Tab \"y\" S-F6 F3 ") + kToFirstName + kToCount;
  for (const Case& c : {
           Case{"F2 \"SAVED\" Enter ", "coefficients: least squares", true},
           Case{"\"20\" F7 F2 \"SAVED\" Enter ", "coefficients: means of 20 bootstrap replications",
                false},
           Case{"\"20\" F7 F6 F5 Esc F2 \"SAVED\" Enter F3 ",
                "coefficients: bootstrap replication 1", false},
           Case{constant_on + "\"20\" F7 F2 \"SAVED\" Enter ",
                "coefficients: means of 20 bootstrap replications", false, true},
       }) {
    SCOPED_TRACE(c.fit);
    RegressionRun run;
    const auto r = run.Run("SALES.QVX", kSalesRoles,
                           std::string(kToFirstName) + kToCount + c.keys + "F3 \"y\"");
    ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
    const SavedDataSet saved = ReadSaved(run.harness(), "SAVED.QVX");
    EXPECT_EQ(saved.fit, std::string(c.fit) + "; estimate holds their fitted values");
    ASSERT_EQ(saved.coefficients.size(), c.constant ? 3u : 2u);
    ASSERT_EQ(saved.coefficients.count("constant"), c.constant ? 1u : 0u);
    // "estimate" is the fit of the saved coefficients.
    for (size_t k = 0; k < saved.rows.size(); ++k) {
      const double fit = (c.constant ? saved.coefficients.at("constant") : 0.0) +
                         saved.coefficients.at("PRICE") * saved.At(k, "PRICE") +
                         saved.coefficients.at("RAINDAYS") * saved.At(k, "RAINDAYS");
      EXPECT_NEAR(saved.At(k, "estimate"), fit, 1e-5 * std::fabs(fit)) << "observation " << k;
    }
    const std::vector<double> b =
        WeightedLeastSquares(saved, "UNITS", {"PRICE", "RAINDAYS"}, "MONTH");
    EXPECT_EQ(std::fabs(saved.coefficients.at("PRICE") - b[0]) < 1e-4 * std::fabs(b[0]),
              c.least_squares);
  }
}

// The constant term's field on the panel, after the count of replications ("Repl.") and the
// chart type: N at first; Y estimates again with the constant as a
// regressor of its own, shown on a row "constant" of the panel and of the
// statistics page (whose R^2 is then the centred one, labelled so), used in
// "estimate" and saved on a comment line of its own; N takes it away again.
TEST_F(QvRegresTest, TheConstantTermIsARegressorOfItsOwn) {
  struct Case {
    const char* typed;
    bool constant;
  };
  for (const Case& c :
       {Case{"\"y\" S-F6 F3 ", true}, Case{"\"y\" S-F6 F3 \"n\" S-F6 F3 ", false}}) {
    SCOPED_TRACE(c.typed);
    RegressionRun run;
    const auto r = run.Run("SALES.QVX", kSalesRoles,
                           std::string(kToFirstName) + kToCount + "Tab Tab " + c.typed +
                               "F2 \"SAVED\" Enter F3 \"y\"");
    ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
    const SavedDataSet saved = ReadSaved(run.harness(), "SAVED.QVX");
    const LongDoubleFit expected =
        FitInLongDouble(saved, "UNITS", {"PRICE", "RAINDAYS"}, "MONTH", c.constant);
    ASSERT_EQ(saved.coefficients.size(), expected.b.size());
    // PRICE (9.5 to 10.4) is nearly collinear with the constant; solved in
    // double precision, every coefficient keeps 6 significant digits.
    const std::vector<std::string> names = {"PRICE", "RAINDAYS", "constant"};
    for (size_t j = 0; j < expected.b.size(); ++j) {
      const double b = static_cast<double>(expected.b[j]);
      ASSERT_EQ(saved.coefficients.count(names[j]), 1u) << names[j];
      const double error = std::fabs(saved.coefficients.at(names[j]) - b) / std::fabs(b);
      EXPECT_LT(error, 1e-6) << names[j];
    }
    // "estimate" is the fit of the saved coefficients, the constant's too.
    for (size_t k = 0; k < saved.rows.size(); ++k) {
      double fit = c.constant ? saved.coefficients.at("constant") : 0.0;
      for (const char* x : {"PRICE", "RAINDAYS"}) fit += saved.coefficients.at(x) * saved.At(k, x);
      EXPECT_NEAR(saved.At(k, "estimate"), fit, 1e-5 * std::fabs(fit)) << "observation " << k;
    }
    const auto panel = LastScreenWith(r.result.screens, "4:Unboot");
    EXPECT_THAT(LineOf(panel, "Repl."), HasSubstr(c.constant ? "Constant Y" : "Constant N"));
    EXPECT_EQ(LineOf(panel, "constant").empty(), !c.constant);
    const auto page = LastScreenWith(r.result.screens, "Res.s.e.");
    EXPECT_EQ(LineOf(page, "constant").empty(), !c.constant);
    if (c.constant) {
      const std::string r2 = LineOf(page, "R2 centrd");
      ASSERT_FALSE(r2.empty());
      EXPECT_NEAR(std::stod(r2.substr(9)), static_cast<double>(expected.centred_r2), 6e-5);
      EXPECT_THAT(LineOf(page, "m - n"), HasSubstr(" 21"));
    } else {
      EXPECT_FALSE(LineOf(page, "R2 uncnt").empty());
    }
    ExpectGivenBack(r);
  }
}

TEST_F(QvRegresTest, ChecksAtTheStartSayWhyNothingRuns) {
  struct Case {
    RegressionRoles roles;
    const char* message;
    int status;
  };
  RegressionRoles no_settings = kSalesRoles, no_observations = kSalesRoles;
  no_settings.chart_settings = false;
  no_observations.observations = false;
  for (const Case& c : {
           Case{{"UNITS", {}, "MONTH"}, "Give the role Y to at least one variable", 0},
           Case{{"", {"PRICE"}, ""}, "Give a variable the role X first", 0},
           Case{no_observations, "No observation or no variable is in use", 0},
           Case{{"SHOP", {"PRICE"}, ""}, "The X variable SHOP holds labels", 0},
           Case{{"UNITS", {"PRICE"}, "SHOP"}, "The weight variable SHOP holds labels", 0},
           Case{no_settings, "QVREGRES runs from the chart editor", 1},
       }) {
    SCOPED_TRACE(c.message);
    RegressionRun run;
    const auto r = run.Run("SALES.QVX", c.roles, "Enter");
    EXPECT_EQ(r.result.status, c.status) << r.result.report;
    EXPECT_TRUE(LogShows(r.result.screens, c.message) ||
                r.result.errors.find(c.message) != std::string::npos);
    EXPECT_FALSE(LogShows(r.result.screens, "estimate"));
    // Handed back untouched, or not at all without the chart editor's settings.
    EXPECT_EQ(r.after.returned, c.status == 0);
    if (r.after.returned) {
      EXPECT_EQ(r.after.list, r.before.list);
      EXPECT_EQ(r.after.selected, r.before.selected);
    }
  }
}

// F1 twice on the panel: its keys screen says what each command does, in
// the message file's words; the key that closes a help window goes on (F3
// asks before leaving).
TEST_F(QvRegresTest, HelpKeyTwiceListsThePanelsKeysAndAHelpWindowHandsItsKeyOn) {
  const auto r = Run("F1 F1 Esc F1 F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  for (const char* line : {"F4          leave the bootstrap: the least-squares coefficients again",
                           "F3 Esc      back to the chart editor (asks first)",
                           "S-F6        statistics page: standard errors"})
    EXPECT_TRUE(LogShows(r.result.screens, line)) << line;
  EXPECT_TRUE(LogShows(r.result.screens, "Leave this screen?"));
  ExpectGivenBack(r);
}

TEST_F(QvRegresTest, RolesAndLineCommandsThatWouldChangeTheEstimationAreRefused) {
  // W on PRICE; D on RAINDAYS (position 2 of n + 2 = 4); then 3D on MONTH
  // (position 5), which is free to go.
  // PgUp ends each edit (the panel has one page) and Home shows the marks.
  const auto r = Run(std::string(kToFirstName) + "Tab \"w\" PgUp Home S-Tab Down " + Typed("d") +
                     "PgUp Home Down*3 " + Typed("d") + "PgUp Home F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const auto screens = Screens(r.result.screens);
  bool weight_refused = false, delete_refused = false;
  for (const auto& screen : screens) {
    weight_refused |= RolesOn(screen, "PRICE") == "? ";
    delete_refused |= LineOf(screen, "?????").size() > 0 && !LineOf(screen, "MONTH").empty();
  }
  EXPECT_TRUE(weight_refused);
  EXPECT_TRUE(delete_refused);
  // MONTH, past the estimation's positions, was hidden.
  EXPECT_FALSE(LogShows(r.result.screens, "?????       1.0000"));
  ExpectGivenBack(r);
}

TEST_F(QvRegresTest, ARangeTypedOnThePanelIsEstimatedAgain) {
  // PRICE's column 6: the range 9.6 to 10.0 leaves 14 of the 24
  // observations; the saved file holds them and their regression.
  const auto r = Run(std::string(kToFirstName) +
                     "Tab Tab \"9.6 10.0\" PgUp Home F2 \"SUB\" Enter " + "F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const SavedDataSet saved = ReadSaved(run_.harness(), "SUB.QVX");
  ASSERT_EQ(saved.rows.size(), 14u);
  for (size_t k = 0; k < saved.rows.size(); ++k) {
    EXPECT_GE(saved.At(k, "PRICE"), 9.6 - 1e-6);
    EXPECT_LE(saved.At(k, "PRICE"), 10.0 + 1e-6);
  }
  ExpectSavedRegression(saved, kSalesRoles);
  // The chart editor gets its list back; the range stays with PRICE.
  ASSERT_TRUE(r.after.returned);
  EXPECT_EQ(r.after.list, WithEstimate(r.before.list));
  EXPECT_EQ(r.after.weight, "MONTH");
  EXPECT_EQ(r.after.heap_free, HeapGivenBack(r));
}

TEST_F(QvRegresTest, TheProgramMenuHandsOverTheChartEditorsWorkArea) {
  // S-F9 (the hook's program menu key), the first entry: QVGRAPH.
  const auto r = Run(std::string(kToFirstName) + kToCount + "\"5\" F7 S-F9 Enter");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  EXPECT_TRUE(LogShows(r.result.screens, "QVREGRES"));
  // The replications made before are released too.
  ExpectGivenBack(r);
}

TEST_F(QvRegresTest, TheStatisticsPageShowsStandardErrorsOfTheWeightedFit) {
  const auto r = Run("S-F6 F3 F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const auto page = LastScreenWith(r.result.screens, "Std.err.");
  ASSERT_FALSE(page.empty());
  // The reference: the weighted least squares of the sample, its residual
  // variance with m - n degrees of freedom and (X'WX)^-1 by Gaussian
  // elimination.
  const SavedDataSet data = ReadSaved(run_.harness(), "SALES.QVX");
  const std::vector<std::string> x = kSalesRoles.regressors;
  const std::vector<double> b = WeightedLeastSquares(data, "UNITS", x, "MONTH");
  double see = 0.0;
  std::vector<std::vector<double>> xwx(2, std::vector<double>(2, 0.0));
  for (size_t k = 0; k < data.rows.size(); ++k) {
    const double w = data.At(k, "MONTH");
    const double e = data.At(k, "UNITS") - b[0] * data.At(k, x[0]) - b[1] * data.At(k, x[1]);
    see += w * e * e;
    for (size_t i = 0; i < 2; ++i)
      for (size_t j = 0; j < 2; ++j) xwx[i][j] += w * data.At(k, x[i]) * data.At(k, x[j]);
  }
  const double s2 = see / static_cast<double>(data.rows.size() - 2);
  for (size_t j = 0; j < 2; ++j) {
    std::vector<std::vector<double>> a = xwx;
    for (size_t i = 0; i < 2; ++i) a[i].push_back(i == j ? 1.0 : 0.0);
    const double se = std::sqrt(s2 * regression::testing::SolveLinearSystem(a)[j]);
    std::istringstream line(LineOf(page, x[j]));
    std::string name;
    double coefficient = 0, error = 0, t = 0;
    line >> name >> coefficient >> error >> t;
    EXPECT_NEAR(coefficient, b[j], 1e-3 * std::fabs(b[j])) << x[j];
    EXPECT_NEAR(error, se, 1e-3 * se) << x[j];
    EXPECT_NEAR(t, b[j] / se, 1e-2 * std::fabs(b[j] / se)) << x[j];
  }
  std::istringstream fit(LineOf(page, "Res.s.e."));
  std::string name;
  double residual_error = 0;
  fit >> name >> residual_error;
  EXPECT_NEAR(residual_error, std::sqrt(s2), 1e-3 * std::sqrt(s2));
  EXPECT_THAT(LineOf(page, "m - n"), HasSubstr("22"));
}

TEST_F(QvRegresTest, ValuesTypedInTheDataTableAreEstimatedAgain) {
  // F6: the data table, its first cell PRICE of the first observation.
  const auto r = Run("F6 \"12.5\" F3 F2 \"EDITED\" Enter F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const SavedDataSet saved = ReadSaved(run_.harness(), "EDITED.QVX");
  ASSERT_EQ(saved.rows.size(), 24u);
  EXPECT_EQ(saved.At(0, "PRICE"), 12.5);
  ExpectSavedRegression(saved, kSalesRoles);
  ExpectGivenBack(r);
}

// A value typed in the data table is an edit until the data set is saved,
// from the data table or from the panel: quitting from the data table asks
// before a save and not after one.
TEST_F(QvRegresTest, QuittingFromTheDataTableAsksOnlyBeforeASave) {
  for (const auto& [keys, asked] : {std::pair{"F6 \"12.5\" F3 F6 F10 \"y\"", true},
                                    std::pair{"F6 \"12.5\" F3 F2 \"SAVED\" Enter F6 F10", false}}) {
    SCOPED_TRACE(keys);
    const auto r = Run(keys);
    ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
    bool shown = false;
    for (const auto& screen : Screens(r.result.screens))
      shown = shown || Shows(screen, "The data were edited and not saved");
    EXPECT_EQ(shown, asked);
  }
}

// A data set of Y on the regressors X1 to Xn, with the roles of that
// regression.
RegressionRoles WriteWideRegression(RegressionRun& run, int n) {
  std::string text = "$Field\nY #\n";
  for (int j = 1; j <= n; ++j) text += "X" + std::to_string(j) + " #\n";
  text += "$Data\n";
  for (int k = 0; k < 60; ++k) {
    double y = 0;
    std::string row;
    for (int j = 1; j <= n; ++j) {
      const double x = ((k + 3) * (j + 5) * 7919 % 101) / 10.0;
      y += x * j;
      row += " " + std::to_string(x);
    }
    text += std::to_string(y + k % 5) + row + "\n";
  }
  run.harness().WriteFile("WIDE.QVX", text);
  RegressionRoles roles{"Y", {}, ""};
  for (int j = 1; j <= n; ++j) roles.regressors.push_back("X" + std::to_string(j));
  return roles;
}

TEST_F(QvRegresTest, DistributionChartsFollowTheCursorsRowAfterScrolling) {
  // Y on 24 regressors: 27 list positions, 20 rows on the panel. PgDn shows
  // positions 20 to 27 on rows 1 to 8; row 5 is X24, row 6 the dependent Y.
  const RegressionRoles roles = WriteWideRegression(run_, 24);
  // W refused on the first row; on the next page that row's variable shows
  // its own role, not the refusal.
  const auto r = run_.Run("WIDE.QVX", roles,
                          std::string("\"w\" PgDn ") + kToFirstName + kToCount +
                              "\"10\" F7 PgDn Down*4 F8 Esc Down F8 Enter F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  EXPECT_EQ(r.charts.size(), 1u);
  int refused = 0;
  for (const auto& screen : Screens(r.result.screens))
    refused += Shows(screen, "Put the cursor on a regressor");
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(LogShows(r.result.screens, "X24 "));
  const auto screens = Screens(r.result.screens);
  const auto paged = std::find_if(screens.begin(), screens.end(), [](const auto& screen) {
    return screen.size() > 2 && screen[2].starts_with("X20 ");
  });
  ASSERT_NE(paged, screens.end());
  EXPECT_EQ(RolesOn(*paged, "X20"), "  ");
}

TEST_F(QvRegresTest, PagingStopsWhereTheLastVariableIsInSight) {
  // Y on 37 regressors: 39 list positions, 20 rows on the panel. PgDn keeps
  // the last row in sight and shows positions 20 to 39, "estimate" on row
  // 20; nothing lies beyond, so a second PgDn leaves the page as it is
  // (X21 never heads it). PgUp goes back to the first page.
  const RegressionRoles roles = WriteWideRegression(run_, 37);
  const auto r = run_.Run("WIDE.QVX", roles, "PgDn PgDn PgUp F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const auto row = [](const std::vector<std::string>& screen, size_t k) {
    return screen.size() > k + 1 ? screen[k + 1] : std::string();
  };
  const auto screens = Screens(r.result.screens);
  const auto last_page = std::find_if(screens.begin(), screens.end(), [&](const auto& screen) {
    return row(screen, 1).starts_with("X20 ");
  });
  ASSERT_NE(last_page, screens.end());
  EXPECT_TRUE(row(*last_page, 20).starts_with("estimate ")) << row(*last_page, 20);
  for (const auto& screen : screens) EXPECT_FALSE(row(screen, 1).starts_with("X21 "));
  EXPECT_TRUE(std::any_of(last_page, screens.end(), [&](const auto& screen) {
    return row(screen, 1).starts_with("X1 ") && row(screen, 20).starts_with("X20 ");
  }));
}

TEST_F(QvRegresTest, HelpKeyOnThePanelAndOnTheReplications) {
  // F1 on the first role letter, on the bootstrap count, then in the
  // replications' table on a coefficient and on a name.
  const auto r = Run(std::string("F1 Enter ") + kToFirstName + kToCount +
                     "F1 Enter \"5\" F7 F6 F1 Enter Up F1 Enter F3 F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  for (const char* help : {"Roles: Y chart", "Chart format file name",
                           "Bootstrap: one line per replication", "Commands over a name"})
    EXPECT_TRUE(LogShows(r.result.screens, help)) << help;
}

TEST_F(QvRegresTest, ASortVariableIsEstimatedAgainAnXForAChartIsNot) {
  // After a bootstrap, S on SHOP: estimated again, the bootstrap dropped.
  // Then X on RAINDAYS, for charting against it: nothing estimated again.
  const auto r = Run(std::string(kToFirstName) + kToCount +
                     "\"5\" F7 Down*5 \"s\" PgDn Home Up*4 \"x\" PgDn Home F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  std::vector<std::vector<std::string>> panels;
  for (const auto& screen : Screens(r.result.screens))
    if (Shows(screen, "4:Unboot") && !LineOf(screen, "PRICE").empty()) panels.push_back(screen);
  ASSERT_GE(panels.size(), 3u);
  const auto bootstrapped = std::find_if(panels.begin(), panels.end(), [](const auto& screen) {
    return LineOf(screen, "PRICE").find("57.680") + 6 < LineOf(screen, "PRICE").size();
  });
  ASSERT_NE(bootstrapped, panels.end());
  const std::vector<std::string>& last = panels.back();
  // 57.681: the same fit of the observations in another order.
  EXPECT_EQ(LineOf(last, "PRICE").find("57.68") + 6, LineOf(last, "PRICE").size());
  EXPECT_EQ(RolesOn(last, "RAINDAYS"), " x");
  EXPECT_THAT(LineOf(last, "RAINDAYS"), HasSubstr("-20.429"));
  ExpectGivenBack(r);
}

TEST_F(QvRegresTest, TheShellComesBackToThePanel) {
  // F9 (the hook's command 28) and Ctrl-F9; a headless shell ends at once.
  const auto r = Run("F9 C-F9 F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  int panels = 0;
  for (const auto& screen : Screens(r.result.screens)) panels += Shows(screen, "4:Unboot");
  EXPECT_GE(panels, 3);
  EXPECT_FALSE(LogShows(r.result.screens, "No command on this key"));
  EXPECT_FALSE(LogShows(r.result.screens, "Run the bootstrap first"));  // F9 is not command 18
  ExpectGivenBack(r);
}

}  // namespace
}  // namespace qv::programs::testing
