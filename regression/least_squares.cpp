/*
 * Solves a least-squares problem from rows fed one at a time into arrays that the caller supplies.
 * AddRow fills the block column by column, and Fold merges a full block into the triangle and the
 * right side; Solve folds a last partial block, tests for dependent columns and substitutes back.
 * The state is those arrays plus two counters, so a copied LeastSquares still shares its arrays
 * with the first, and Clear must run before a new set of rows. InverseDiagonal divides by the
 * triangle's diagonal and so relies on the zero test in Solve.
 */
#include "regression/least_squares.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace qv::regression {
namespace {

constexpr uint32_t kDoubleSize = sizeof(double);
constexpr uint32_t kMostBlockBytes = 16384;

}  // namespace

// The product is cut to 16 bits, so n must stay at 127 or below: 4 * 127 * 128 = 65024 bytes still
// fits, while n = 128 would need 66048.
uint16_t TriangleBytes(uint16_t n) {
  return static_cast<uint16_t>(kDoubleSize * n * (n + 1u) / 2u);
}
uint16_t RightSideBytes(uint16_t n) { return static_cast<uint16_t>(kDoubleSize * (n + 1u)); }
uint16_t BlockBytes(uint16_t n, uint16_t rows) {
  return static_cast<uint16_t>(kDoubleSize * rows * (n + 1u));
}
uint16_t BlockRows(uint16_t n, uint16_t m) {
  // For n = 3 a row takes 32 bytes and 512 rows fit; with m = 40 the block is cut to 40. The lower
  // bound of 1 covers a row wider than the limit, and the inner max keeps the clamp's bounds in
  // order when m is 0.
  const uint32_t fit = kMostBlockBytes / (kDoubleSize * (n + 1u));
  return static_cast<uint16_t>(std::clamp<uint32_t>(fit, 1, std::max<uint16_t>(m, 1)));
}

LeastSquares::LeastSquares(const LeastSquaresArrays& arrays) : a_(arrays) { Clear(); }

double LeastSquares::R(uint16_t i, uint16_t j) const {
  return a_.triangle.Get(TriangleIndex(i, j, a_.regressors) - 1u);
}
void LeastSquares::SetR(uint16_t i, uint16_t j, double value) const {
  a_.triangle.Set(TriangleIndex(i, j, a_.regressors) - 1u, value);
}

void LeastSquares::Clear() {
  const uint16_t n = a_.regressors;
  a_.triangle.Clear(n * (n + 1u) / 2u);
  a_.right_side.Clear(n + 1u);
  in_block_ = 0;
  rows_ = 0;
}

void LeastSquares::AddRow(std::span<const double> x, double y) {
  const uint16_t n = a_.regressors;
  for (uint16_t j = 0; j < n; ++j)
    a_.block.Set(static_cast<size_t>(j) * a_.block_rows + in_block_, x[j]);
  a_.block.Set(static_cast<size_t>(n) * a_.block_rows + in_block_, y);
  ++rows_;
  if (++in_block_ == a_.block_rows) Fold();
}

void LeastSquares::Fold() {
  const uint16_t n = a_.regressors, k = in_block_;
  const auto column = [&](uint16_t j) {
    return a_.block.From(static_cast<size_t>(j - 1u) * a_.block_rows);
  };
  for (uint16_t i = 1; i <= n; ++i) {
    const DoubleArray x = column(i);
    const double below = DotProduct(x, x, k);
    if (below == 0.0) continue;  // nothing below R(i,i) to reduce
    // The reflection takes (R(i,i), x) to (alpha, 0); alpha has the sign
    // opposite to R(i,i), so that v0 = R(i,i) - alpha does not cancel.
    const double top = R(i, i);
    const double length = std::hypot(top, std::sqrt(below));
    const double alpha = top > 0.0 ? -length : length;
    const double v0 = top - alpha;
    // With R(i,i) = 3 and a single row holding 4, length is 5, alpha -5, v0 8 and tau 0.025. A
    // later column with 1 above 2 then gets f = 0.4 and becomes -2.2 above 0.4, its length still
    // sqrt(5).
    const double tau = 2.0 / (v0 * v0 + below);
    SetR(i, i, alpha);
    for (uint16_t j = i + 1; j <= n + 1u; ++j) {
      const double upper = j <= n ? R(i, j) : a_.right_side.Get(i - 1u);
      const DoubleArray other = column(j);
      const double f = tau * (v0 * upper + DotProduct(x, other, k));
      if (j <= n)
        SetR(i, j, upper - f * v0);
      else
        a_.right_side.Set(i - 1u, upper - f * v0);
      SubtractScaled(other, other, x, f, k);
    }
  }
  const DoubleArray y = column(static_cast<uint16_t>(n + 1));
  a_.right_side.Set(n, a_.right_side.Get(n) + DotProduct(y, y, k));
  in_block_ = 0;
}

std::vector<double> LeastSquares::InverseDiagonal() const {
  const uint16_t n = a_.regressors;
  std::vector<double> diagonal(n, 0.0), z(n);
  // Column c of R^-1, from its last element up.
  for (uint16_t c = 1; c <= n; ++c) {
    for (uint16_t i = c; i >= 1; --i) {
      double t = i == c ? 1.0 : 0.0;
      for (uint16_t j = i + 1; j <= c; ++j) t -= R(i, j) * z[j - 1u];
      z[i - 1u] = t / R(i, i);
      diagonal[i - 1u] += z[i - 1u] * z[i - 1u];
    }
  }
  return diagonal;
}

LeastSquaresSolution LeastSquares::Solve(std::span<double> b) {
  const uint16_t n = a_.regressors;
  if (in_block_ > 0) Fold();
  LeastSquaresSolution s;
  s.rows = rows_;
  std::fill(b.begin(), b.begin() + n, 0.0);
  // A zero diagonal must return before InverseDiagonal, which divides by it. The coefficients are
  // already 0.0 and `singular` is still true; the negated test catches a diagonal that is not a
  // number as well.
  for (uint16_t i = 1; i <= n; ++i)
    if (!(std::fabs(R(i, i)) > 0.0)) return s;

  const std::vector<double> diagonal = InverseDiagonal();
  double kappa = 0.0, fit = 0.0;
  for (uint16_t j = 1; j <= n; ++j) {
    double column = 0.0;
    for (uint16_t i = 1; i <= j; ++i) column += R(i, j) * R(i, j);
    kappa = std::max(kappa, std::sqrt(column * diagonal[j - 1u]));
    fit += a_.right_side.Get(j - 1u) * a_.right_side.Get(j - 1u);
  }
  s.condition = kappa;
  // Written so that a condition that is not a number is singular as well.
  if (!(kappa * (rows_ + n) * DBL_EPSILON < 1.0)) return s;

  s.singular = false;
  s.residual_sum = a_.right_side.Get(n);
  const double tan_theta = fit > 0.0              ? std::sqrt(s.residual_sum / fit)
                           : s.residual_sum > 0.0 ? std::numeric_limits<double>::infinity()
                                                  : 0.0;
  s.sensitivity = kappa * (1.0 + kappa * tan_theta);
  for (uint16_t k = n; k >= 1; --k) {
    double t = a_.right_side.Get(k - 1u);
    for (uint16_t j = k + 1; j <= n; ++j) t -= R(k, j) * b[j - 1u];
    b[k - 1u] = t / R(k, k);
  }
  return s;
}

}  // namespace qv::regression
