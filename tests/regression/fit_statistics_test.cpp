#include "regression/fit_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "regression/normal_equations.h"

namespace qv::regression {
namespace {

struct Row {
  std::vector<double> x;
  double y, w;
};

// The weighted least squares of the rows, the textbook way: b from the
// normal equations, (X'WX)^-1 column by column by Gaussian elimination.
struct Reference {
  explicit Reference(const std::vector<Row>& rows) {
    const size_t n = rows[0].x.size();
    std::vector<std::vector<double>> xwx(n, std::vector<double>(n, 0.0));
    std::vector<double> xwy(n, 0.0);
    for (const Row& r : rows)
      for (size_t i = 0; i < n; ++i) {
        xwy[i] += r.w * r.x[i] * r.y;
        for (size_t j = 0; j < n; ++j) xwx[i][j] += r.w * r.x[i] * r.x[j];
      }
    const auto solve = [&](const std::vector<double>& rhs) {
      std::vector<std::vector<double>> a = xwx;
      for (size_t i = 0; i < n; ++i) a[i].push_back(rhs[i]);
      return testing::SolveLinearSystem(a);
    };
    b = solve(xwy);
    double see = 0.0, syy = 0.0;
    for (const Row& r : rows) {
      const double e = r.y - std::inner_product(r.x.begin(), r.x.end(), b.begin(), 0.0);
      see += r.w * e * e;
      syy += r.w * r.y * r.y;
    }
    // A row of weight 0 is out of the fit.
    m = static_cast<size_t>(
        std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.w != 0.0; }));
    s2 = see / static_cast<double>(m - n);
    r2 = 1.0 - see / syy;
    for (size_t j = 0; j < n; ++j) {
      std::vector<double> unit(n, 0.0);
      unit[j] = 1.0;
      se.push_back(std::sqrt(s2 * solve(unit)[j]));
    }
  }
  std::vector<double> b, se;
  size_t m = 0;
  double s2 = 0.0, r2 = 0.0;
};

FitData DataOf(const std::vector<Row>& rows) {
  FitData data(rows[0].x.size());
  for (const Row& r : rows) data.AddRow(r.x, r.y, r.w);
  return data;
}

const std::vector<Row> kUnweighted = {{{1, 2.0}, 3.1, 1}, {{1, 3.5}, 4.2, 1}, {{1, 1.0}, 2.2, 1},
                                      {{1, 4.0}, 5.9, 1}, {{1, 2.5}, 3.0, 1}, {{1, 6.0}, 7.7, 1},
                                      {{1, 5.0}, 6.1, 1}};
// Three regressors with weights 0 to 4: a weight of 0 leaves its row out.
const std::vector<Row> kWeighted = {{{9.95, 12, 1}, 412, 1},  {{9.80, 9, 2}, 388, 2},
                                    {{10.40, 11, 0}, 295, 0}, {{9.60, 13, 4}, 331, 4},
                                    {{9.90, 10, 3}, 398, 3},  {{9.75, 8, 1}, 402, 1},
                                    {{10.35, 9, 2}, 301, 2},  {{9.55, 12, 3}, 344, 3}};

TEST(FitStatisticsTest, StandardErrorsTValuesAndRSquaredAgreeWithTheNormalEquations) {
  for (const auto* rows : {&kUnweighted, &kWeighted}) {
    const Reference reference(*rows);
    const FitStatistics s = FitStatistics::Of(DataOf(*rows), reference.b);
    const size_t n = reference.b.size();
    EXPECT_EQ(s.degrees_of_freedom, reference.m - n);
    ASSERT_TRUE(s.residual_error && s.r_squared);
    EXPECT_NEAR(*s.residual_error, std::sqrt(reference.s2), 1e-9 * std::sqrt(reference.s2));
    EXPECT_NEAR(*s.r_squared, reference.r2, 1e-12);
    for (size_t j = 0; j < n; ++j) {
      const CoefficientStatistics& c = s.coefficients[j];
      ASSERT_TRUE(c.standard_error && c.t_value) << j;
      EXPECT_NEAR(*c.standard_error, reference.se[j], 1e-7 * reference.se[j]) << j;
      EXPECT_NEAR(*c.t_value, reference.b[j] / reference.se[j],
                  1e-7 * std::fabs(reference.b[j] / reference.se[j]))
          << j;
      ASSERT_TRUE(c.p_value) << j;
      EXPECT_DOUBLE_EQ(*c.p_value, TwoSidedProbability(*c.t_value, s.degrees_of_freedom)) << j;
      EXPECT_FALSE(c.lower || c.upper);
    }
  }
}

// Pr(>|t|) against the two-sided points of published t tables.
TEST(FitStatisticsTest, TwoSidedProbabilitiesOfTheTTable) {
  const struct {
    double t;
    size_t degrees_of_freedom;
    double p;
  } table[] = {
      {12.706, 1, 0.05}, {63.657, 1, 0.01},  {2.571, 5, 0.05},    {4.032, 5, 0.01},
      {3.169, 10, 0.01}, {2.086, 20, 0.05},  {3.850, 20, 0.001},  {1.697, 30, 0.10},
      {2.042, 30, 0.05}, {1.980, 120, 0.05}, {-2.617, 120, 0.01},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(row.t) + " with " + std::to_string(row.degrees_of_freedom));
    // The tables give t to 3 decimals: p to within what that rounding moves.
    EXPECT_NEAR(TwoSidedProbability(row.t, row.degrees_of_freedom), row.p, 2e-3 * row.p + 1e-5);
  }
  EXPECT_DOUBLE_EQ(TwoSidedProbability(0.0, 7), 1.0);
}

TEST(FitStatisticsTest, NoStandardErrorsWithoutDegreesOfFreedomOrWithASingularMatrix) {
  // Two rows, two regressors: an exact fit with nothing left to measure.
  const std::vector<Row> exact = {{{1, 2}, 5, 1}, {{1, 3}, 7, 1}};
  // 1 + 2*2 = 5 and 1 + 2*3 = 7, so both residuals are 0.
  FitStatistics s = FitStatistics::Of(DataOf(exact), std::vector<double>{1, 2});
  EXPECT_EQ(s.degrees_of_freedom, 0u);
  EXPECT_FALSE(s.residual_error);
  EXPECT_FALSE(s.coefficients[0].standard_error);
  ASSERT_TRUE(s.r_squared);
  EXPECT_DOUBLE_EQ(*s.r_squared, 1.0);
  // The second regressor twice the first.
  const std::vector<Row> collinear = {{{1, 2}, 5, 1}, {{2, 4}, 7, 1}, {{3, 6}, 8, 1}};
  // X'WX is {14, 28}, {28, 56} with determinant 0, so it has no inverse; 3 - 2 = 1 degree of
  // freedom still allows a residual error.
  s = FitStatistics::Of(DataOf(collinear), std::vector<double>{1, 1});
  ASSERT_TRUE(s.residual_error);
  EXPECT_FALSE(s.coefficients[0].standard_error);
  EXPECT_FALSE(s.coefficients[1].t_value);
  // Every dependent value 0: R^2 has no meaning.
  const std::vector<Row> zero = {{{1}, 0, 1}, {{2}, 0, 1}};
  EXPECT_FALSE(FitStatistics::Of(DataOf(zero), std::vector<double>{0}).r_squared);
}

TEST(FitStatisticsTest, PercentileIntervalsAreTheNearestRanks) {
  struct Case {
    size_t count;
    double lower, upper;  // of the values 1..count, given shuffled
  };
  // The ranks are 2.5% and 97.5% of the count, rounded up: for 512, 12.8 gives 13 and 499.2 gives
  // 500; for 3, 0.075 gives 1 and 2.925 gives 3.
  for (const Case& c :
       {Case{200, 5, 195}, Case{1000, 25, 975}, Case{512, 13, 500}, Case{1, 1, 1}, Case{3, 1, 3}}) {
    std::vector<double> values(c.count);
    // 7919 is prime and divides none of the counts, so the products run through every remainder
    // once and the values are 1 to count without repeats. For 200 they start 1, 120.
    for (size_t k = 0; k < c.count; ++k) values[k] = static_cast<double>((k * 7919) % c.count + 1);
    FitStatistics s = FitStatistics::Of(DataOf(kUnweighted), std::vector<double>{1, 1});
    s.AddInterval(1, values);
    ASSERT_TRUE(s.coefficients[1].lower && s.coefficients[1].upper) << c.count;
    EXPECT_EQ(*s.coefficients[1].lower, c.lower) << c.count;
    EXPECT_EQ(*s.coefficients[1].upper, c.upper) << c.count;
    EXPECT_FALSE(s.coefficients[0].lower);
  }
}

}  // namespace
}  // namespace qv::regression
