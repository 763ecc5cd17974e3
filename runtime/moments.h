// Sums of values and of their squares and products, kept in double
// precision so that the population moments of REAL data do not cancel
// (sum of squares over m minus the squared mean), with the results given
// back as REALs.
#pragma once

#include <algorithm>
#include <cmath>

namespace qv::runtime {

class Moments {
 public:
  void Add(double value) {
    ++count_;
    sum_ += value;
    squares_ += value * value;
    lowest_ = std::min(lowest_, value);
    highest_ = std::max(highest_, value);
  }
  double count() const { return count_; }
  double sum() const { return sum_; }
  double Mean() const { return count_ > 0 ? sum_ / count_ : 0.0; }
  // The population standard deviation (divisor the count); values all
  // equal have none, whatever rounding leaves of their variance.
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
  // The correlation of x and y; 0.0 when either has no spread.
  double Correlation() const;

 private:
  Moments x_;
  Moments y_;
  double products_ = 0.0;
};

}  // namespace qv::runtime
