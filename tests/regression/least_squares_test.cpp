#include "regression/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "long_double_solve.h"
#include "normal_equations.h"

namespace qv::regression {
namespace {

using testing::LongDoubleLeastSquares;
using testing::LongDoubleSolution;

TEST(TriangleIndexTest, CornersAndRowOrder) {
  for (uint16_t n : {1, 2, 5, 127}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(TriangleIndex(1, 1, n), 1);
    EXPECT_EQ(TriangleIndex(1, n, n), n);
    if (n >= 2) {
      EXPECT_EQ(TriangleIndex(2, 2, n), n + 1);
    }
    EXPECT_EQ(TriangleIndex(n, n, n), n * (n + 1) / 2);
    // Row by row, only i <= j: every position follows the one before.
    uint16_t expected = 1;
    for (uint16_t i = 1; i <= n; ++i)
      for (uint16_t j = i; j <= n; ++j)
        ASSERT_EQ(TriangleIndex(i, j, n), expected++) << i << "," << j;
  }
}

// The solver over host arrays: columns[0..n-1] the regressors, y the
// dependent values, the rows taken a block of `block_rows` at a time.
struct HostSolve {
  HostSolve(const std::vector<std::vector<double>>& columns, const std::vector<double>& y,
            uint16_t block_rows)
      : n(static_cast<uint16_t>(columns.size())),
        triangle(n * (n + 1) / 2, -1.0),
        right_side(n + 1, -1.0),
        block(block_rows * (n + 1u)),
        b(n, 7.0) {  // what a singular problem must clear
    LeastSquares solver(LeastSquaresArrays{DoubleArray(triangle.data()),
                                           DoubleArray(right_side.data()),
                                           DoubleArray(block.data()), n, block_rows});
    std::vector<double> row(n);
    for (size_t k = 0; k < y.size(); ++k) {
      for (uint16_t j = 0; j < n; ++j) row[j] = columns[j][k];
      solver.AddRow(row, y[k]);
    }
    solution = solver.Solve(b);
    if (!solution.singular) inverse_diagonal = solver.InverseDiagonal();
  }
  double R(uint16_t i, uint16_t j) const { return triangle[TriangleIndex(i, j, n) - 1u]; }

  uint16_t n;
  std::vector<double> triangle, right_side, block, b, inverse_diagonal;
  LeastSquaresSolution solution;
};

std::vector<std::vector<long double>> LongDouble(const std::vector<std::vector<double>>& columns) {
  std::vector<std::vector<long double>> wide;
  for (const auto& c : columns) wide.emplace_back(c.begin(), c.end());
  return wide;
}

// With one regressor |R(1,1)| = |x| and b1 = (x.y)/(x.x).
TEST(LeastSquaresTest, OneRegressorGivesTheRatioOfDotProducts) {
  const struct {
    std::vector<double> x, y;
  } cases[] = {
      {{1, 1, 1, 1}, {1, 2, 3, 4}},
      {{3, 4}, {1, 2}},
      {{0.5, -2.0, 7.25}, {3.0, 0.0, -1.0}},
      {{1000.0}, {-3.0}},
  };
  for (const auto& c : cases) {
    long double xx = 0, xy = 0;
    for (size_t k = 0; k < c.x.size(); ++k) {
      xx += static_cast<long double>(c.x[k]) * c.x[k];
      xy += static_cast<long double>(c.x[k]) * c.y[k];
    }
    const HostSolve s({c.x}, c.y, 3);
    ASSERT_FALSE(s.solution.singular);
    EXPECT_EQ(s.solution.rows, c.x.size());
    EXPECT_NEAR(std::fabs(s.R(1, 1)), std::sqrt(static_cast<double>(xx)),
                1e-15 * std::sqrt(static_cast<double>(xx)));
    EXPECT_NEAR(s.b[0], static_cast<double>(xy / xx),
                1e-15 * std::fabs(static_cast<double>(xy / xx)));
    EXPECT_NEAR(s.solution.condition, 1.0, 1e-15);
  }
}

// A fifth-degree polynomial on x = 0..20 with y = sum x^k: its columns are
// nearly dependent (each is off the span of the others by less than 1/600
// of its length), and its coefficients are all 1 whatever block of rows
// the reflections take at a time.
TEST(LeastSquaresTest, AnIllConditionedPolynomialAgreesWithLongDoubleInEveryBlockSize) {
  std::vector<std::vector<double>> columns(6);
  std::vector<double> y;
  for (int x = 0; x <= 20; ++x) {
    double sum = 0;
    for (int k = 0; k <= 5; ++k) {
      columns[k].push_back(std::pow(x, k));
      sum += std::pow(x, k);
    }
    y.push_back(sum);
  }
  const LongDoubleSolution reference =
      LongDoubleLeastSquares(LongDouble(columns), std::vector<long double>(y.begin(), y.end()));
  for (uint16_t block_rows : {1, 4, 21}) {
    SCOPED_TRACE(block_rows);
    const HostSolve s(columns, y, block_rows);
    ASSERT_FALSE(s.solution.singular);
    for (size_t j = 0; j < 6; ++j) EXPECT_NEAR(s.b[j], 1.0, 1e-8) << j;
    EXPECT_NEAR(s.solution.condition, static_cast<double>(reference.kappa),
                1e-6 * static_cast<double>(reference.kappa));
    EXPECT_GT(s.solution.condition, 600.0);
    // An exact fit: nothing but rounding is left, and the sensitivity is
    // the condition's.
    EXPECT_LT(s.solution.residual_sum, 1e-12);
    EXPECT_NEAR(s.solution.sensitivity, s.solution.condition, 1e-3 * s.solution.condition);
  }
}

// Columns along the axes: column 1 is e1, column 2 is e1 + l e2, whose
// part off column 1 has length l: the condition is about 1 / l. The
// problem is singular once that reaches 1 / ((m + n) epsilon), 1.1e15 here.
TEST(LeastSquaresTest, SingularOnlyWhereDoublePrecisionCannotTellTheColumnsApart) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<std::vector<double>> columns;
    bool singular;
  } cases[] = {
      {"1 part in 10^5", {{1, 0}, {1, 1e-5}}, false},
      {"1 part in 10^14", {{1, 0}, {1, 1e-14}}, false},
      {"1 part in 10^16", {{1, 0}, {1, 1e-16}}, true},
      {"identical columns", {{1, 2}, {1, 2}}, true},
      {"a first column of zeros", {{0, 0}, {1, 2}}, true},
      {"a later column of zeros", {{1, 2}, {0, 0}}, true},
      {"a value that is not a number", {{1, 0}, {1, nan}}, true},
      {"more regressors than rows", {{1, 0}, {0, 1}, {1, 1}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> y(2, 0.0);
    for (const auto& column : c.columns)
      for (size_t k = 0; k < 2; ++k) y[k] += column[k];
    const HostSolve s(c.columns, y, 2);
    EXPECT_EQ(s.solution.singular, c.singular);
    if (c.singular) {
      EXPECT_EQ(s.b, std::vector<double>(c.columns.size(), 0.0));
    } else {
      const double l = c.columns[1][1];
      EXPECT_NEAR(s.solution.condition, std::sqrt(1 + l * l) / l, 1e-9 / l);
      for (double b : s.b) EXPECT_NEAR(b, 1.0, 1e-15 / l);
    }
  }
}

// (X'X)^-1 from the triangle against the inverse of X'X by Gaussian
// elimination; and with a residual the sensitivity grows by kappa tan theta.
TEST(LeastSquaresTest, InverseDiagonalAndSensitivityWithAResidual) {
  std::vector<std::vector<double>> columns(3);
  std::vector<double> y;
  for (int k = 0; k < 40; ++k) {
    columns[0].push_back(1.0);
    columns[1].push_back(std::sin(0.3 * k) + 2.0);
    columns[2].push_back(0.01 * k * k);
    y.push_back(2.0 + columns[1].back() - columns[2].back() + std::cos(1.7 * k));
  }
  const HostSolve s(columns, y, 7);
  ASSERT_FALSE(s.solution.singular);
  for (size_t c = 0; c < 3; ++c) {
    std::vector<std::vector<double>> a(3, std::vector<double>(4, 0.0));
    for (size_t i = 0; i < 3; ++i) {
      for (size_t j = 0; j < 3; ++j)
        for (size_t k = 0; k < y.size(); ++k) a[i][j] += columns[i][k] * columns[j][k];
      a[i][3] = i == c ? 1.0 : 0.0;
    }
    const double expected = testing::SolveLinearSystem(a)[c];
    EXPECT_NEAR(s.inverse_diagonal[c], expected, 1e-10 * expected) << c;
  }
  const LongDoubleSolution reference =
      LongDoubleLeastSquares(LongDouble(columns), std::vector<long double>(y.begin(), y.end()));
  for (size_t j = 0; j < 3; ++j)
    EXPECT_NEAR(s.b[j], static_cast<double>(reference.b[j]), 1e-12) << j;
  const double kappa = static_cast<double>(reference.kappa);
  const double tan_theta = static_cast<double>(reference.tan_theta);
  EXPECT_GT(tan_theta, 0.01);
  EXPECT_NEAR(s.solution.sensitivity, kappa * (1 + kappa * tan_theta),
              1e-9 * kappa * (1 + kappa * tan_theta));
  double residual = 0;
  for (size_t k = 0; k < y.size(); ++k) {
    double e = y[k];
    for (size_t j = 0; j < 3; ++j) e -= columns[j][k] * static_cast<double>(reference.b[j]);
    residual += e * e;
  }
  EXPECT_NEAR(s.solution.residual_sum, residual, 1e-9 * residual);
}

}  // namespace
}  // namespace qv::regression
