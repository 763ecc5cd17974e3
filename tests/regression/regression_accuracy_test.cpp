// The regression's coefficients on problems that single-precision sums get
// wrong (polynomials on x = 0..20, lines through the origin, a column of
// years, two columns equal to 1 part in 10^5), in whole runs of QVREGRES:
// the data set is estimated, saved with its coefficients (F2) and read back,
// and every saved coefficient is compared with a long-double Householder
// solve of the same REAL inputs written here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "programs/regression_run.h"
#include "programs/saved_data_set.h"
#include "regression/long_double_solve.h"
#include "tamsolin/screen_program.h"

namespace qv::regression::testing {
namespace {

using libraries::tamsolin::testing::Screens;
using libraries::tamsolin::testing::Shows;
using programs::testing::ReadSaved;
using programs::testing::RegressionRoles;
using programs::testing::RegressionRun;
using programs::testing::SavedDataSet;
using ::testing::HasSubstr;

// A problem: its variables, its observations (REALs) and its roles.
struct Problem {
  std::string name;
  std::vector<std::string> variables;
  std::vector<std::vector<float>> rows;
  std::vector<std::string> regressors;
  std::string dependent;
};

void PrintTo(const Problem& p, std::ostream* out) { *out << p.name; }

std::string DataSetText(const Problem& p) {
  std::string text = "$Field\n";
  for (const std::string& v : p.variables) text += v + " #\n";
  text += "$Data\n";
  char cell[32];
  for (const auto& row : p.rows) {
    for (const float value : row) {
      std::snprintf(cell, sizeof cell, "%.9g ", static_cast<double>(value));
      text += cell;
    }
    text += "\n";
  }
  return text;
}

// ONE, X, X2 .. Xd on x = 0..20 and y = sum of c^k x^k, k = 0..d.
Problem Polynomial(int degree, double c) {
  Problem p{"polynomial " + std::to_string(degree) + (c == 1.0 ? " of 1" : " of 10^-k")};
  p.variables = {"ONE", "X"};
  for (int k = 2; k <= degree; ++k) p.variables.push_back("X" + std::to_string(k));
  p.regressors = p.variables;
  p.variables.push_back("Y");
  p.dependent = "Y";
  for (int x = 0; x <= 20; ++x) {
    std::vector<float> row;
    double y = 0.0;
    for (int k = 0; k <= degree; ++k) {
      row.push_back(static_cast<float>(std::pow(x, k)));
      y += std::pow(c, k) * std::pow(x, k);
    }
    row.push_back(static_cast<float>(y));
    p.rows.push_back(row);
  }
  return p;
}

// y = 0.3 x through the origin, exactly and with a wiggle.
Problem Line(bool wiggle) {
  Problem p{wiggle ? "line with a wiggle" : "line", {"X", "Y"}, {}, {"X"}, "Y"};
  for (int k = 1; k <= 20; ++k) {
    const double x = 7.0 * k;
    p.rows.push_back(
        {static_cast<float>(x), static_cast<float>(0.3 * x + (wiggle ? std::sin(k) : 0.0))});
  }
  return p;
}

// A constant, the years 1947..1962, an output near 10^5 and a dependent
// near 10^5 made of them with a wiggle.
Problem Years() {
  Problem p{"years", {"ONE", "YEAR", "OUTPUT", "Y"}, {}, {"ONE", "YEAR", "OUTPUT"}, "Y"};
  for (int k = 0; k < 16; ++k) {
    const double year = 1947 + k, output = 90000.0 + 3100.0 * k + 700.0 * std::sin(1.7 * k);
    const double y = -2.0e6 + 1050.0 * year + 0.4 * output + 30.0 * std::cos(2.3 * k);
    p.rows.push_back(
        {1.0f, static_cast<float>(year), static_cast<float>(output), static_cast<float>(y)});
  }
  return p;
}

// A constant and two columns A and B that differ by 1 part in 10^5.
Problem NearTwins() {
  Problem p{"two columns 1e-5 apart", {"ONE", "A", "B", "Y"}, {}, {"ONE", "A", "B"}, "Y"};
  for (int k = 0; k < 24; ++k) {
    const double a = 10.0 + k, b = a * (1.0 + 1.0e-5 * ((k % 3) - 1));
    p.rows.push_back({1.0f, static_cast<float>(a), static_cast<float>(b),
                      static_cast<float>(1.0 + a + 2.0 * b + 0.001 * std::sin(k))});
  }
  return p;
}

// The long-double least squares of the saved inputs: the REALs their
// shortest texts stand for.
LongDoubleSolution LongDoubleSolve(const SavedDataSet& set, const Problem& p) {
  std::vector<std::vector<long double>> x(p.regressors.size());
  std::vector<long double> y;
  const auto real = [&](size_t k, const std::string& name) {
    return static_cast<long double>(static_cast<float>(set.At(k, name)));
  };
  for (size_t k = 0; k < set.rows.size(); ++k) {
    for (size_t j = 0; j < x.size(); ++j) x[j].push_back(real(k, p.regressors[j]));
    y.push_back(real(k, p.dependent));
  }
  return LongDoubleLeastSquares(x, y);
}

constexpr double kWantedDigits = 6.0;
constexpr double kEqualDigits = 9.0;  // what an exact agreement counts as

// The significant digits in which a agrees with b.
double AgreeingDigits(double a, long double b) {
  const long double error = std::fabs(static_cast<long double>(a) - b);
  if (error == 0) return kEqualDigits;
  return std::min(kEqualDigits, static_cast<double>(-std::log10(error / std::fabs(b))));
}

class RegressionAccuracyTest : public ::testing::TestWithParam<Problem> {};

TEST_P(RegressionAccuracyTest, SavedCoefficientsAgreeWithALongDoubleSolve) {
  const Problem& p = GetParam();
  RegressionRun run;
  run.harness().WriteFile("PROBLEM.QVX", DataSetText(p));
  const auto r = run.Run("PROBLEM.QVX", RegressionRoles{p.dependent, p.regressors, ""},
                         "F2 \"SAVED\" Enter F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  ASSERT_TRUE(std::filesystem::exists(run.harness().drive_c() / "SAVED.QVX"))
      << p.name << ": not estimated";
  const SavedDataSet saved = ReadSaved(run.harness(), "SAVED.QVX");
  ASSERT_EQ(saved.rows.size(), p.rows.size());
  const LongDoubleSolution ref = LongDoubleSolve(saved, p);
  const double wanted = std::min(kWantedDigits, std::floor(ref.digits_kept));
  double fewest = kEqualDigits;
  for (size_t j = 0; j < p.regressors.size(); ++j) {
    ASSERT_EQ(saved.coefficients.count(p.regressors[j]), 1u) << p.regressors[j];
    const double digits = AgreeingDigits(saved.coefficients.at(p.regressors[j]), ref.b[j]);
    fewest = std::min(fewest, digits);
    EXPECT_GE(digits, wanted) << p.name << ", " << p.regressors[j] << ": "
                              << saved.coefficients.at(p.regressors[j]) << " against "
                              << static_cast<double>(ref.b[j]);
  }
  std::printf("%-26s digits %.1f (the long-double solve keeps %.1f)\n", p.name.c_str(), fewest,
              ref.digits_kept);
}

// The digits of the coefficients that can be trusted: a REAL's 7.2 less
// what the problem's sensitivity, from the long-double solve, takes; 6 (what
// a REAL keeps for certain) at most.
int TrustedDigits(const LongDoubleSolution& s) {
  const double sensitivity = static_cast<double>(s.kappa * (1 + s.kappa * s.tan_theta));
  return static_cast<int>(std::clamp(std::floor(-std::log10(sensitivity * 0x1p-24)), 0.0, 6.0));
}

// A problem whose coefficients REAL inputs do not settle to 6 digits is
// estimated, and the panel and the statistics page say how many digits can
// be trusted; the others show the observations in use and the page's help.
TEST(RegressionWarningTest, ThePanelAndThePageSayHowManyDigitsCanBeTrusted) {
  for (const Problem& p : {Polynomial(5, 1.0), NearTwins(), Line(true), Polynomial(1, 1.0)}) {
    SCOPED_TRACE(p.name);
    RegressionRun run;
    run.harness().WriteFile("PROBLEM.QVX", DataSetText(p));
    const auto r = run.Run("PROBLEM.QVX", RegressionRoles{p.dependent, p.regressors, ""},
                           "F2 \"SAVED\" Enter S-F6 F3 F3 \"y\"");
    ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
    const LongDoubleSolution ref = LongDoubleSolve(ReadSaved(run.harness(), "SAVED.QVX"), p);
    const int digits = TrustedDigits(ref);
    const std::string warning =
        "Only " + std::to_string(digits) + " digits of the coefficients can be trusted";
    std::string panel_line, page_line;
    for (const auto& screen : Screens(r.result.screens)) {
      if (screen.size() < 2) continue;
      const std::string& help = screen[screen.size() - 2];
      if (Shows(screen, "4:Unboot")) panel_line = help;
      if (Shows(screen, "Std.err.")) page_line = help;
    }
    if (digits < 6) {
      EXPECT_THAT(panel_line, HasSubstr(warning));
      EXPECT_THAT(page_line, HasSubstr(warning));
    } else {
      EXPECT_THAT(panel_line, HasSubstr("observations in use"));
      EXPECT_THAT(page_line, HasSubstr("s2 = sum of w e2"));
    }
    std::printf("%-26s trusted digits %d\n", p.name.c_str(), digits);
  }
}

// 16,000 observations of a constant and two regressors 1 part in 100
// apart, y with noise: the coefficients, their standard errors and t agree
// with the long-double solve, and the panel warns of the digits lost.
TEST(RegressionWarningTest, ANearlyCollinearDesignOfSixteenThousandObservations) {
  Problem p{"near-collinear 16000", {"ONE", "A", "B", "Y"}, {}, {"ONE", "A", "B"}, "Y"};
  for (int k = 0; k < 16000; ++k) {
    const double a = std::sin(0.01 * k), b = a + 0.01 * std::cos(0.37 * k);
    p.rows.push_back({1.0f, static_cast<float>(a), static_cast<float>(b),
                      static_cast<float>(1.0 + a + b + 0.05 * std::sin(1.91 * k))});
  }
  RegressionRun run;
  run.harness().WriteFile("PROBLEM.QVX", DataSetText(p));
  const auto r = run.Run("PROBLEM.QVX", RegressionRoles{p.dependent, p.regressors, ""},
                         "F2 \"SAVED\" Enter S-F6 F3 F3 \"y\"");
  ASSERT_EQ(r.result.status, 0) << r.result.report << r.result.errors;
  const SavedDataSet saved = ReadSaved(run.harness(), "SAVED.QVX");
  const LongDoubleSolution ref = LongDoubleSolve(saved, p);
  const long double s2 = ref.residual_sum / (16000 - 3);
  std::vector<std::string> page;
  for (const auto& screen : Screens(r.result.screens))
    if (Shows(screen, "Std.err.")) page = screen;
  for (size_t j = 0; j < 3; ++j) {
    const std::string& name = p.regressors[j];
    EXPECT_GE(AgreeingDigits(saved.coefficients.at(name), ref.b[j]), 6.0) << name;
    const double se = static_cast<double>(std::sqrt(s2 * ref.inverse_diagonal[j]));
    std::string line;
    for (const std::string& l : page)
      if (l.rfind(name + " ", 0) == 0) line = l;
    std::istringstream in(line);
    std::string shown;
    double coefficient = 0, error = 0, t = 0;
    in >> shown >> coefficient >> error >> t;
    EXPECT_NEAR(error, se, 1e-3 * se) << name;  // as shown, to 4 digits
    const double expected_t = static_cast<double>(ref.b[j]) / se;
    EXPECT_NEAR(t, expected_t, 5e-3 * std::fabs(expected_t)) << name;
  }
  const int digits = TrustedDigits(ref);
  EXPECT_LT(digits, 6);
  EXPECT_THAT(r.result.screens, HasSubstr("Only " + std::to_string(digits) + " digits"));
  std::printf("%-26s trusted digits %d\n", p.name.c_str(), digits);
}

std::vector<Problem> Problems() {
  std::vector<Problem> problems;
  for (int degree = 1; degree <= 5; ++degree) {
    problems.push_back(Polynomial(degree, 1.0));
    problems.push_back(Polynomial(degree, 0.1));
  }
  problems.push_back(Line(false));
  problems.push_back(Line(true));
  problems.push_back(Years());
  problems.push_back(NearTwins());
  return problems;
}

INSTANTIATE_TEST_SUITE_P(Problems, RegressionAccuracyTest, ::testing::ValuesIn(Problems()),
                         [](const ::testing::TestParamInfo<Problem>& info) {
                           std::string name;
                           for (const char c : info.param.name)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
}  // namespace qv::regression::testing
