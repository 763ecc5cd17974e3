/*
 * Judges a weighted least-squares fit whose coefficients were found elsewhere. Rows are first
 * gathered in FitData; FitStatistics::Of then measures residuals against the given coefficients
 * and refactors the same rows for the standard errors, t and p values. Bootstrap intervals are
 * added afterwards, one coefficient at a time, from sorted replications.
 */
#include "regression/fit_statistics.h"

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>

#include "regression/least_squares.h"

namespace qv::regression {
namespace {

constexpr double kLowerPoint = 0.025;
constexpr double kUpperPoint = 0.975;
constexpr double kRankSlack = 1e-9;

}  // namespace

void FitData::AddRow(std::span<const double> x, double y, double weight) {
  // A stored zero-weight row would raise the row count and so inflate the degrees of freedom.
  if (weight == 0.0) return;  // out of the fit
  x_.insert(x_.end(), x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n_));
  y_.push_back(y);
  w_.push_back(weight);
}

FitStatistics FitStatistics::Of(const FitData& data, std::span<const double> coefficients) {
  const size_t n = data.n_, m = data.rows();
  FitStatistics result;
  for (size_t j = 0; j < n; ++j) result.coefficients.push_back({coefficients[j]});
  // R of the weighted rows, for (X'WX)^-1 = R^-1 R^-T.
  const auto n16 = static_cast<uint16_t>(n);
  const uint16_t block_rows =
      BlockRows(n16, static_cast<uint16_t>(std::min<size_t>(m, UINT16_MAX)));
  std::vector<double> triangle(n * (n + 1) / 2), right_side(n + 1), block(block_rows * (n + 1)),
      solution(n);
  LeastSquares solver(LeastSquaresArrays{DoubleArray(triangle.data()),
                                         DoubleArray(right_side.data()), DoubleArray(block.data()),
                                         n16, block_rows});
  std::vector<double> row(n);
  double residual_sum = 0.0, total_sum = 0.0;
  for (size_t k = 0; k < m; ++k) {
    const double* x = &data.x_[k * n];
    const double w = data.w_[k], root = std::sqrt(w);
    double fitted = 0.0;
    for (size_t i = 0; i < n; ++i) {
      fitted += x[i] * coefficients[i];
      // Scaling x and y by the root of the weight makes the solver's cross products X'WX: weight 4
      // doubles the row.
      row[i] = x[i] * root;
    }
    solver.AddRow(row, data.y_[k] * root);
    const double e = data.y_[k] - fitted;
    residual_sum += w * e * e;
    total_sum += w * data.y_[k] * data.y_[k];
  }
  // The total is taken about zero, not about the mean of y.
  if (total_sum > 0.0) result.r_squared = 1.0 - residual_sum / total_sum;
  // Without spare rows the unsigned m - n would be 0 or wrap; the result then holds only
  // coefficients and R squared.
  if (m <= n) return result;
  result.degrees_of_freedom = m - n;
  const double variance = residual_sum / static_cast<double>(result.degrees_of_freedom);
  result.residual_error = std::sqrt(variance);
  // Only the singular flag counts here; the solution itself is not used.
  if (solver.Solve(solution).singular) return result;
  const std::vector<double> diagonal = solver.InverseDiagonal();
  for (size_t j = 0; j < n; ++j) {
    CoefficientStatistics& c = result.coefficients[j];
    c.standard_error = std::sqrt(variance * diagonal[j]);
    // An exact fit has standard error 0; the negated test also stops NaN.
    if (!(*c.standard_error > 0.0)) continue;
    c.t_value = c.coefficient / *c.standard_error;
    if (std::isfinite(*c.t_value))
      c.p_value = TwoSidedProbability(*c.t_value, result.degrees_of_freedom);
  }
  return result;
}

void FitStatistics::AddInterval(size_t j, std::vector<double> replications) {
  if (replications.empty()) return;
  coefficients[j].lower = Percentile(replications, kLowerPoint);
  coefficients[j].upper = Percentile(replications, kUpperPoint);
}

double TwoSidedProbability(double t, size_t degrees_of_freedom) {
  const boost::math::students_t distribution(static_cast<double>(degrees_of_freedom));
  // The complement keeps small tail probabilities that 1 - cdf would round away.
  return 2.0 * boost::math::cdf(boost::math::complement(distribution, std::fabs(t)));
}

// Sorts the caller's vector in place, which must not be empty. With 200 values, 0.025 gives rank
// 5, index 4.
double Percentile(std::vector<double>& values, double p) {
  std::sort(values.begin(), values.end());
  // p B is a whole number for the usual counts (200, 1000), which rounding
  // must not push to the next rank.
  const auto rank =
      static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()) - kRankSlack));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

}  // namespace qv::regression
