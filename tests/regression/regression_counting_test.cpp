// What the regression counts, in whole runs of QVREGRES: an observation of
// weight 0 is out of the regression (m - n, the standard errors, the
// bootstrap's resamples), every weight 0 is refused with a message of its
// own, and the statistics page gives Pr(>|t|) beside t.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "programs/regression_run.h"
#include "programs/saved_data_set.h"
#include "regression/normal_equations.h"
#include "tamsolin/screen_program.h"

namespace qv::regression::testing {
namespace {

using libraries::tamsolin::testing::LastScreenWith;
using libraries::tamsolin::testing::LineOf;
using programs::testing::ReadSaved;
using programs::testing::RegressionRoles;
using programs::testing::RegressionRun;
using programs::testing::SavedDataSet;
using ::testing::HasSubstr;
using ::testing::Not;

// From wherever the cursor is on the panel to the bootstrap count below
// the table.
constexpr const char* kToCount = "Up*30 Home Down Home Down Home Down*30 ";

// ONE, X, W and Y for observations k = 0..count-1: y = 3 + 0.5 x with a
// wiggle; the observations `zero(k)` get weight 0 and a wild y.
template <typename Zero>
std::string WeightedDataSet(int count, Zero zero) {
  std::string text = "$Field\nONE #\nX #\nW #\nY #\n$Data\n";
  for (int k = 0; k < count; ++k) {
    const double x = (k * 37) % 101 / 4.0;
    const bool out = zero(k);
    const double y = out ? 1.0e4 + k : 3.0 + 0.5 * x + std::sin(1.3 * k);
    std::ostringstream row;
    row.precision(9);
    row << "1 " << x << " " << (out ? 0 : 1 + k % 3) << " " << y << "\n";
    text += row.str();
  }
  return text;
}

// The weighted least squares of the saved observations of weight above 0,
// in double precision: coefficients, standard errors, m.
struct Reference {
  std::vector<double> b, se;
  size_t m = 0;
};

Reference WeightedReference(const SavedDataSet& set, const std::vector<std::string>& x) {
  const size_t n = x.size();
  std::vector<std::vector<double>> xwx(n, std::vector<double>(n, 0.0));
  std::vector<double> xwy(n, 0.0);
  Reference r;
  for (size_t k = 0; k < set.rows.size(); ++k) {
    const double w = set.At(k, "W");
    if (w == 0.0) continue;
    ++r.m;
    for (size_t i = 0; i < n; ++i) {
      xwy[i] += w * set.At(k, x[i]) * set.At(k, "Y");
      for (size_t j = 0; j < n; ++j) xwx[i][j] += w * set.At(k, x[i]) * set.At(k, x[j]);
    }
  }
  const auto solve = [&](std::vector<double> rhs) {
    std::vector<std::vector<double>> a = xwx;
    for (size_t i = 0; i < n; ++i) a[i].push_back(rhs[i]);
    return SolveLinearSystem(a);
  };
  r.b = solve(xwy);
  double see = 0.0;
  for (size_t k = 0; k < set.rows.size(); ++k) {
    double e = set.At(k, "Y");
    for (size_t j = 0; j < n; ++j) e -= r.b[j] * set.At(k, x[j]);
    see += set.At(k, "W") * e * e;
  }
  const double s2 = see / static_cast<double>(r.m - n);
  for (size_t j = 0; j < n; ++j) {
    std::vector<double> unit(n, 0.0);
    unit[j] = 1.0;
    r.se.push_back(std::sqrt(s2 * solve(unit)[j]));
  }
  return r;
}

// 500 observations, 10 of weight 0: m - n is 488, the standard errors are
// those of the 490 others, and the saved coefficients theirs too.
TEST(RegressionCountingTest, ObservationsOfWeightZeroAreOutOfTheRegression) {
  RegressionRun run;
  run.harness().WriteFile("ZEROS.QVX", WeightedDataSet(500, [](int k) { return k % 50 == 7; }));
  const RegressionRoles roles{"Y", {"ONE", "X"}, "W"};
  const auto r = run.Run("ZEROS.QVX", roles, "S-F6 F3 F2 \"SAVED\" Enter F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const SavedDataSet saved = ReadSaved(run.harness(), "SAVED.QVX");
  const Reference reference = WeightedReference(saved, roles.regressors);
  ASSERT_EQ(reference.m, 490u);
  const auto page = LastScreenWith(r.result.screens, "Std.err.");
  ASSERT_FALSE(page.empty());
  EXPECT_THAT(LineOf(page, "m - n"), HasSubstr(" 488"));
  for (size_t j = 0; j < 2; ++j) {
    const std::string& name = roles.regressors[j];
    std::istringstream line(LineOf(page, name));
    std::string shown;
    double coefficient = 0, error = 0;
    line >> shown >> coefficient >> error;
    EXPECT_NEAR(error, reference.se[j], 1e-4 * reference.se[j]) << name;
    EXPECT_NEAR(saved.coefficients.at(name), reference.b[j], 1e-6 * std::fabs(reference.b[j]))
        << name;
  }
}

// Three observations of weight above 0 on the line y = 2 x and forty of
// weight 0: the resamples draw from the three only, so none is collinear
// (no draw is made again) and every replication gives 2.
TEST(RegressionCountingTest, TheBootstrapResamplesOnlyObservationsOfWeightAboveZero) {
  RegressionRun run;
  std::string text = "$Field\nX #\nW #\nY #\n$Data\n1 1 2\n2 3 4\n3 2 6\n";
  for (int k = 0; k < 40; ++k) text += std::to_string(k + 5) + " 0 " + std::to_string(k * k) + "\n";
  run.harness().WriteFile("FEW.QVX", text);
  const auto r = run.Run("FEW.QVX", RegressionRoles{"Y", {"X"}, "W"},
                         std::string(kToCount) + "\"50\" F7 F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  EXPECT_THAT(r.result.errors, HasSubstr("successo/eseguire  per      50 volte."));
  EXPECT_THAT(r.result.errors, HasSubstr("     50/      50"));
  const auto panel = LastScreenWith(r.result.screens, "4:Unboot");
  std::istringstream line(LineOf(panel, "X "));
  std::string name;
  double low = 0, mean = 0, high = 0, coefficient = 0, replications_mean = 0, deviation = -1;
  line >> name >> low >> mean >> high >> coefficient >> replications_mean >> deviation;
  EXPECT_EQ(coefficient, 2.0);
  EXPECT_EQ(replications_mean, 2.0);
  EXPECT_EQ(deviation, 0.0);
}

// Every weight 0: a message that says so, and the question without the
// hint of too many variables; the chart editor gets its work area back.
TEST(RegressionCountingTest, EveryWeightZeroIsRefusedWithAMessageOfItsOwn) {
  RegressionRun run;
  run.harness().WriteFile("NONE.QVX", WeightedDataSet(12, [](int) { return true; }));
  const auto r = run.Run("NONE.QVX", RegressionRoles{"Y", {"ONE", "X"}, "W"}, "Enter \"n\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  EXPECT_THAT(r.result.screens, HasSubstr("Every observation in use has weight 0"));
  EXPECT_THAT(r.result.screens, Not(HasSubstr("collinear")));
  EXPECT_THAT(r.result.screens, HasSubstr("Regression stopped. Y ends"));
  EXPECT_THAT(r.result.screens, Not(HasSubstr("too many variables")));
  EXPECT_TRUE(r.after.returned);
  EXPECT_EQ(r.after.regressor_count, 0);
}

// Pr(>|t|) of Student's t by the regularised incomplete beta function
// I_x(d/2, 1/2), x = d / (d + t^2), integrated by Simpson's rule.
double TailProbability(double t, double d) {
  const long double x = d / (d + t * t), a = d / 2, b = 0.5L;
  const int steps = 20000;
  const long double h = x / steps;
  const auto f = [&](long double u) { return std::pow(u, a - 1) * std::pow(1 - u, b - 1); };
  long double sum = f(0) + f(x);  // d > 2: the integrand is 0 at 0
  for (int i = 1; i < steps; ++i) sum += (i % 2 == 1 ? 4 : 2) * f(i * h);
  const long double beta = std::exp(std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b));
  return static_cast<double>(sum * h / 3 / beta);
}

// The sample's weighted regression: Pr(>|t|) with m - n = 22 to 3
// significant digits, beside the t value.
TEST(RegressionCountingTest, TheStatisticsPageGivesPrOfTBesideT) {
  RegressionRun run;
  const auto r = run.Run("SALES.QVX", RegressionRoles{"UNITS", {"PRICE", "RAINDAYS"}, "MONTH"},
                         "S-F6 F3 F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const auto page = LastScreenWith(r.result.screens, "Std.err.");
  ASSERT_FALSE(page.empty());
  EXPECT_THAT(LineOf(page, "Variable"), HasSubstr("t value   Pr(>|t|)  2.5%"));
  for (const std::string name : {"PRICE", "RAINDAYS"}) {
    std::istringstream line(LineOf(page, name));
    std::string shown;
    double coefficient = 0, error = 0, t = 0, p = -1;
    line >> shown >> coefficient >> error >> t >> p;
    // t as computed, from the coefficient and its standard error shown.
    const double expected = TailProbability(coefficient / error, 22);
    EXPECT_NEAR(p, expected, 5e-3 * expected) << name << " t " << t;
  }
}

}  // namespace
}  // namespace qv::regression::testing
