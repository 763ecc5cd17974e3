// Sums of values and of their squares and products, kept in double
// precision so that the population moments of REAL data do not cancel
// (sum of squares over m minus the squared mean), with the results given
// back as REALs.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::runtime {

class Moments {
 public:
  void Add(double value) {
    ++count_;
    sum_ += value;
    squares_ += value * value;
    // Not-a-number among the values makes the lowest and highest one NaN.
    if (std::isnan(value) || std::isnan(lowest_)) {
      lowest_ = highest_ = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    lowest_ = std::min(lowest_, value);
    highest_ = std::max(highest_, value);
  }
  double count() const { return count_; }
  double sum() const { return sum_; }
  double Mean() const { return count_ > 0 ? sum_ / count_ : 0.0; }
  // The lowest and highest value: +HUGE_VAL and -HUGE_VAL before the first.
  double Lowest() const { return lowest_; }
  double Highest() const { return highest_; }
  // The population standard deviation (divisor the count); values all
  // equal have none, whatever rounding leaves of their variance; values not
  // all finite have NaN.
  double Deviation() const;

 private:
  double count_ = 0.0;
  double sum_ = 0.0;
  double squares_ = 0.0;
  double lowest_ = HUGE_VAL;
  double highest_ = -HUGE_VAL;
};

// Two series side by side: their moments and their correlation.
class PairMoments {
 public:
  void Add(double x, double y) {
    x_.Add(x);
    y_.Add(y);
    products_ += x * y;
  }
  const Moments& x() const { return x_; }
  const Moments& y() const { return y_; }
  // The correlation of x and y; 0.0 when either has no spread, NaN when
  // either has values that are not all finite.
  double Correlation() const;

 private:
  Moments x_;
  Moments y_;
  double products_ = 0.0;
};

}  // namespace qv::runtime
