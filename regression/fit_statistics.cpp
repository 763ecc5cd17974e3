#include "regression/fit_statistics.h"

#include <algorithm>
#include <cmath>

namespace qv::regression {
namespace {

constexpr double kLowerPoint = 0.025;
constexpr double kUpperPoint = 0.975;
constexpr double kRankSlack = 1e-9;

// The diagonal of the inverse of the symmetric positive definite n x n
// matrix a (row after row), by its Cholesky factor; nothing when a is not
// positive definite.
std::optional<std::vector<double>> InverseDiagonal(std::vector<double> a, size_t n) {
  // a := L with L L' = a, in the lower triangle.
  for (size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!(d > 0.0)) return std::nullopt;
    a[j * n + j] = std::sqrt(d);
    for (size_t i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (size_t k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = s / a[j * n + j];
    }
  }
  // The inverse's diagonal is the squared column norms of L^-1: solve
  // L z = e_c for each unit vector.
  std::vector<double> diagonal(n, 0.0), z(n);
  for (size_t c = 0; c < n; ++c) {
    for (size_t i = 0; i < n; ++i) {
      double s = i == c ? 1.0 : 0.0;
      for (size_t k = c; k < i; ++k) s -= a[i * n + k] * z[k];
      z[i] = i < c ? 0.0 : s / a[i * n + i];
    }
    for (size_t i = c; i < n; ++i) diagonal[c] += z[i] * z[i];
  }
  return diagonal;
}

}  // namespace

void FitData::AddRow(std::span<const double> x, double y, double weight) {
  x_.insert(x_.end(), x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n_));
  y_.push_back(y);
  w_.push_back(weight);
}

FitStatistics FitStatistics::Of(const FitData& data, std::span<const double> coefficients) {
  const size_t n = data.n_, m = data.rows();
  FitStatistics result;
  for (size_t j = 0; j < n; ++j) result.coefficients.push_back({coefficients[j]});
  std::vector<double> cross(n * n, 0.0);
  double residual_sum = 0.0, total_sum = 0.0;
  for (size_t k = 0; k < m; ++k) {
    const double* x = &data.x_[k * n];
    const double w = data.w_[k];
    double fitted = 0.0;
    for (size_t i = 0; i < n; ++i) {
      fitted += x[i] * coefficients[i];
      for (size_t j = 0; j <= i; ++j) cross[i * n + j] += w * x[i] * x[j];
    }
    const double e = data.y_[k] - fitted;
    residual_sum += w * e * e;
    total_sum += w * data.y_[k] * data.y_[k];
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) cross[j * n + i] = cross[i * n + j];
  if (total_sum > 0.0) result.r_squared = 1.0 - residual_sum / total_sum;
  if (m <= n) return result;
  result.degrees_of_freedom = m - n;
  const double variance = residual_sum / static_cast<double>(result.degrees_of_freedom);
  result.residual_error = std::sqrt(variance);
  const std::optional<std::vector<double>> diagonal = InverseDiagonal(cross, n);
  if (!diagonal) return result;
  for (size_t j = 0; j < n; ++j) {
    CoefficientStatistics& c = result.coefficients[j];
    c.standard_error = std::sqrt(variance * (*diagonal)[j]);
    if (*c.standard_error > 0.0) c.t_value = c.coefficient / *c.standard_error;
  }
  return result;
}

void FitStatistics::AddInterval(size_t j, std::vector<double> replications) {
  if (replications.empty()) return;
  coefficients[j].lower = Percentile(replications, kLowerPoint);
  coefficients[j].upper = Percentile(replications, kUpperPoint);
}

double Percentile(std::vector<double>& values, double p) {
  std::sort(values.begin(), values.end());
  // p B is a whole number for the usual counts (200, 1000), which rounding
  // must not push to the next rank.
  const auto rank =
      static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()) - kRankSlack));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

}  // namespace qv::regression
