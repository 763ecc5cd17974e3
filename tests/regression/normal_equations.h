// The solution of a small linear system in double precision, by Gaussian
// elimination with partial pivoting: the reference the regression tests
// compare the package's single-precision least squares with.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace qv::regression::testing {

// `a` holds the n rows of the augmented matrix [A | b] (n + 1 columns);
// gives x with A x = b, in the precision of `a` (double or long double).
template <typename Real>
std::vector<Real> SolveLinearSystem(std::vector<std::vector<Real>> a) {
  const size_t n = a.size();
  for (size_t p = 0; p < n; ++p) {
    size_t pivot = p;
    for (size_t i = p + 1; i < n; ++i)
      if (std::fabs(a[i][p]) > std::fabs(a[pivot][p])) pivot = i;
    std::swap(a[p], a[pivot]);
    for (size_t i = p + 1; i < n; ++i) {
      const Real f = a[i][p] / a[p][p];
      for (size_t j = p; j <= n; ++j) a[i][j] -= f * a[p][j];
    }
  }
  std::vector<Real> x(n);
  for (size_t i = n; i-- > 0;) {
    Real t = a[i][n];
    for (size_t j = i + 1; j < n; ++j) t -= a[i][j] * x[j];
    x[i] = t / a[i][i];
  }
  return x;
}

}  // namespace qv::regression::testing
