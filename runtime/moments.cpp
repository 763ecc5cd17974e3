/*
 * Turns the running sums of a series, or of a pair, into population deviations and a correlation.
 */
#include "runtime/moments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::runtime {

double Moments::Deviation() const {
  if (count_ <= 0) return 0.0;
  if (!std::isfinite(lowest_) || !std::isfinite(highest_))
    return std::numeric_limits<double>::quiet_NaN();
  if (!(lowest_ < highest_)) return 0.0;
  const double mean = Mean();
  // Rounding can leave the difference slightly below 0, where the square root would be NaN, hence
  // the lower limit.
  return std::sqrt(std::max(0.0, squares_ / count_ - mean * mean));
}

double PairMoments::Correlation() const {
  const double sx = x_.Deviation(), sy = y_.Deviation();
  if (std::isnan(sx) || std::isnan(sy)) return std::numeric_limits<double>::quiet_NaN();
  if (!(sx > 0.0) || !(sy > 0.0)) return 0.0;
  const double covariance = products_ / x_.count() - x_.Mean() * y_.Mean();
  return std::clamp(covariance / (sx * sy), -1.0, 1.0);
}

}  // namespace qv::runtime
