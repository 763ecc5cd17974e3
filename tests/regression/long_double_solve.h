// The least squares of y on the columns x_1..x_n in long double by
// Householder QR of the whole matrix: the reference the regression's double
// solver is compared with, and the digits that reference itself keeps.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qv::regression::testing {

struct LongDoubleSolution {
  std::vector<long double> b;
  // kappa = max_j ||x_j|| ||row j of R^-1||, tan theta = ||residual|| / ||fit||.
  long double kappa = 0, tan_theta = 0;
  // -log10 of kappa (1 + kappa tan theta) times the long double's epsilon.
  double digits_kept = 0;
  // The diagonal of (X'X)^-1 and the residual sum of squares.
  std::vector<long double> inverse_diagonal;
  long double residual_sum = 0;
};

inline LongDoubleSolution LongDoubleLeastSquares(std::vector<std::vector<long double>> a,
                                                 std::vector<long double> y) {
  const size_t n = a.size(), m = y.size();
  std::vector<long double> norms(n);
  for (size_t j = 0; j < n; ++j) {
    long double s = 0;
    for (long double v : a[j]) s += v * v;
    norms[j] = std::sqrt(s);
  }
  long double total = 0;
  for (long double v : y) total += v * v;
  a.push_back(std::move(y));
  std::vector<std::vector<long double>> r(n, std::vector<long double>(n + 1, 0));
  for (size_t i = 0; i < n; ++i) {
    long double s = 0;
    for (size_t k = i; k < m; ++k) s += a[i][k] * a[i][k];
    const long double alpha = a[i][i] > 0 ? -std::sqrt(s) : std::sqrt(s);
    std::vector<long double> v(a[i].begin() + static_cast<long>(i), a[i].end());
    v[0] -= alpha;
    long double vv = 0;
    for (long double e : v) vv += e * e;
    for (size_t j = i; j <= n; ++j) {
      long double d = 0;
      for (size_t k = i; k < m; ++k) d += v[k - i] * a[j][k];
      for (size_t k = i; k < m; ++k) a[j][k] -= 2 * d / vv * v[k - i];
      r[i][j] = a[j][i];
    }
  }
  LongDoubleSolution solution{std::vector<long double>(n)};
  for (size_t i = n; i-- > 0;) {
    long double t = r[i][n];
    for (size_t j = i + 1; j < n; ++j) t -= r[i][j] * solution.b[j];
    solution.b[i] = t / r[i][i];
  }
  // The squared row norms of R^-1, a column of R^-1 at a time.
  std::vector<long double> rows(n, 0), z(n);
  for (size_t c = 0; c < n; ++c)
    for (size_t i = c + 1; i-- > 0;) {
      long double t = i == c ? 1 : 0;
      for (size_t j = i + 1; j <= c; ++j) t -= r[i][j] * z[j];
      z[i] = t / r[i][i];
      rows[i] += z[i] * z[i];
    }
  for (size_t j = 0; j < n; ++j)
    solution.kappa = std::max(solution.kappa, norms[j] * std::sqrt(rows[j]));
  long double fit = 0;
  for (size_t i = 0; i < n; ++i) fit += r[i][n] * r[i][n];
  solution.residual_sum = std::max<long double>(total - fit, 0);
  solution.tan_theta = std::sqrt(solution.residual_sum / fit);
  solution.inverse_diagonal = rows;
  solution.digits_kept = static_cast<double>(
      -std::log10(solution.kappa * (1 + solution.kappa * solution.tan_theta) * LDBL_EPSILON));
  return solution;
}

}  // namespace qv::regression::testing
