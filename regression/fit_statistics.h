// The classical statistics of a weighted least-squares fit without a
// constant term, beside what the estimation leaves on the descriptors:
// for each coefficient b_j its standard error sqrt(s^2 [(X'WX)^-1]_jj),
// t value b_j / se_j and the probability Pr(>|t|) of a t at least as far
// from 0 under Student's t with m - n degrees of freedom (Boost.Math), with
// s^2 = sum w e^2 / (m - n) the residual
// variance (e = y - x.b); the residual standard error s; the uncentred
// R^2 = 1 - sum w e^2 / sum w y^2; and, after a bootstrap, the 95%
// percentile interval of each coefficient (the nearest-rank 2.5% and 97.5%
// points of its replications). A row of weight 0 is out of the fit: it is
// not counted in m. Everything is summed in double precision, and
// (X'WX)^-1 comes from the Householder triangle of the weighted rows
// (regression/least_squares), not from the normal equations, which would
// square the regressors' condition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::regression {

// The data of a fit: m rows of n regressor values, the dependent value and
// the weight of each row (1 when unweighted); a row of weight 0 is not
// kept.
class FitData {
 public:
  explicit FitData(size_t regressors) : n_(regressors) {}
  void AddRow(std::span<const double> x, double y, double weight);
  size_t rows() const { return y_.size(); }

 private:
  friend struct FitStatistics;
  size_t n_;
  std::vector<double> x_;  // row after row
  std::vector<double> y_, w_;
};

struct CoefficientStatistics {
  double coefficient = 0.0;
  // Absent when there are no degrees of freedom left (m <= n) or the
  // cross-product matrix is singular.
  std::optional<double> standard_error, t_value, p_value;
  // Absent before a bootstrap.
  std::optional<double> lower, upper;
};

struct FitStatistics {
  // The statistics of the given coefficients (the estimation's, one per
  // regressor) on the data.
  static FitStatistics Of(const FitData& data, std::span<const double> coefficients);
  // The percentile interval of coefficient j from its replications.
  void AddInterval(size_t j, std::vector<double> replications);

  std::vector<CoefficientStatistics> coefficients;
  size_t degrees_of_freedom = 0;  // m - n, 0 when m <= n
  std::optional<double> residual_error;
  // Absent when sum w y^2 is 0.
  std::optional<double> r_squared;
};

// Pr(>|t|): the probability of a t at least as far from 0 as t under
// Student's t with the degrees of freedom given (above 0).
double TwoSidedProbability(double t, size_t degrees_of_freedom);

// The value at the nearest rank ceil(p B) of B sorted values (at least the
// first); `values` is sorted in place. B must be above 0.
double Percentile(std::vector<double>& values, double p);

}  // namespace qv::regression
