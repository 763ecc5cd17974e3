#include "regression/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qv::regression {
namespace {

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

// A column store on the host: columns[0..n-1] the regressors, columns[n] the
// dependent column; the window is the column itself, as in a plain matrix.
class HostProblem {
 public:
  HostProblem(std::vector<std::vector<float>> regressors, std::vector<float> dependent)
      : columns_(std::move(regressors)) {
    n_ = static_cast<uint16_t>(columns_.size());
    m_ = static_cast<uint16_t>(dependent.size());
    columns_.push_back(std::move(dependent));
    basis_.assign(m_, 0.0f);
    triangle_.assign(n_ * (n_ + 1) / 2, -1.0f);
    coefficients_.assign(n_, 7.0f);  // what a failure must clear
  }

  void Solve() {
    SolveLeastSquares(
        [this](uint16_t item) {
          ++brought_;
          return RealArray(columns_.at(item - 1u).data());
        },
        LeastSquaresArrays{RealArray(basis_.data()), RealArray(triangle_.data()),
                           RealArray(coefficients_.data()), n_, m_});
  }

  float R(uint16_t i, uint16_t j) const { return triangle_[TriangleIndex(i, j, n_) - 1u]; }
  const std::vector<float>& coefficients() const { return coefficients_; }
  int brought() const { return brought_; }

 private:
  std::vector<std::vector<float>> columns_;
  uint16_t n_, m_;
  std::vector<float> basis_, triangle_, coefficients_;
  int brought_ = 0;
};

struct OneRegressorCase {
  std::vector<float> x, y;
};

// With one regressor R(1,1) = |x| and b1 = (x.y)/(x.x).
TEST(SolveLeastSquaresTest, OneRegressorGivesTheRatioOfDotProducts) {
  const OneRegressorCase cases[] = {
      {{1, 1, 1, 1}, {1, 2, 3, 4}},
      {{3, 4}, {1, 2}},
      {{0.5f, -2.0f, 7.25f}, {3.0f, 0.0f, -1.0f}},
      {{1000.0f}, {-3.0f}},
  };
  for (const auto& c : cases) {
    double xx = 0, xy = 0;
    for (size_t k = 0; k < c.x.size(); ++k) {
      xx += double{c.x[k]} * c.x[k];
      xy += double{c.x[k]} * c.y[k];
    }
    HostProblem p({c.x}, c.y);
    p.Solve();
    EXPECT_NEAR(p.R(1, 1), std::sqrt(xx), 1e-6 * std::sqrt(xx));
    EXPECT_NEAR(p.coefficients()[0], xy / xx, 1e-6 * std::fabs(xy / xx) + 1e-7);
  }
  HostProblem exact({{1, 1, 1, 1}}, {1, 2, 3, 4});
  exact.Solve();
  EXPECT_EQ(exact.R(1, 1), 2.0f);
  EXPECT_EQ(exact.coefficients()[0], 2.5f);
}

TEST(SolveLeastSquaresTest, IdenticalColumnsFailWithZeroResult) {
  HostProblem p({{1, 2, 3, 4}, {1, 2, 3, 4}}, {2, 1, 4, 3});
  p.Solve();
  EXPECT_EQ(p.R(1, 1), 0.0f);
  EXPECT_EQ(p.coefficients(), (std::vector<float>{0.0f, 0.0f}));
}

// Columns along the axes: column 1 is lengths[0]*e1, column j >= 2 is
// e1 + lengths[j-1]*ej, so after the earlier columns are projected out its
// remaining length is lengths[j-1]. The dependent column is the sum of the
// columns, so a success gives every coefficient 1.
struct RatioCase {
  const char* what;
  std::vector<float> lengths;
  bool fails;
};

TEST(SolveLeastSquaresTest, RatioAgainstTheSmallestEarlierRemainingLength) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const RatioCase cases[] = {
      {"0.0005 of the first", {1.0f, 0.0005f}, true},
      {"0.002 of the first", {1.0f, 0.002f}, false},
      {"0.0005 of the first but 0.05 of a shorter second", {1.0f, 0.01f, 0.0005f}, false},
      {"0.002 of the smallest, a longer column between", {1.0f, 0.01f, 1.0f, 0.00002f}, false},
      {"0.0005 of the smallest, a longer column between", {1.0f, 0.01f, 1.0f, 0.000005f}, true},
      {"a scaled first column, 0.0005 of it", {4.0f, 0.002f}, true},
      {"a first column of length 0", {0.0f, 1.0f}, true},
      {"a later column of length 0", {1.0f, 0.0f}, true},
      {"a length that is not a number", {1.0f, nan}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t n = c.lengths.size();
    std::vector<std::vector<float>> columns(n, std::vector<float>(n, 0.0f));
    std::vector<float> y(n, 0.0f);
    for (size_t j = 0; j < n; ++j) {
      if (j > 0) columns[j][0] = 1.0f;
      columns[j][j] = c.lengths[j];
      for (size_t k = 0; k < n; ++k) y[k] += columns[j][k];
    }
    HostProblem p(columns, y);
    p.Solve();
    if (c.fails) {
      EXPECT_EQ(p.R(1, 1), 0.0f);
      EXPECT_EQ(p.coefficients(), std::vector<float>(n, 0.0f));
    } else {
      EXPECT_EQ(p.R(1, 1), c.lengths[0]);
      for (uint16_t j = 2; j <= n; ++j)
        EXPECT_NEAR(p.R(j, j), c.lengths[j - 1], 1e-6f * c.lengths[j - 1]);
      for (float b : p.coefficients()) EXPECT_NEAR(b, 1.0f, 1e-4f);
    }
  }
}

}  // namespace
}  // namespace qv::regression
