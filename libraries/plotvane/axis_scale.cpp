#include "libraries/plotvane/axis_scale.h"

#include <algorithm>
#include <cmath>

namespace libraries::plotvane {
namespace {

bool Usable(float v) { return std::isfinite(v) && std::fabs(v) < kUnsetMagnitude; }

}  // namespace

AxisScale ComputeScale(float smallest, float largest) {
  if (!Usable(smallest) || !Usable(largest) || smallest > largest) return {};
  double low = smallest, high = largest;
  if (low == high) {
    // One value: a range around it, of its own size (or 1 around 0).
    const double half = low == 0.0 ? 1.0 : std::fabs(low) * 0.5;
    low -= half;
    high += half;
  }
  const double range = high - low;
  double magnitude = std::pow(10.0, std::floor(std::log10(range / 10.0)));
  static constexpr double kMultiples[] = {1.0, 2.0, 5.0};
  for (int tries = 0; tries < 8; ++tries) {
    for (double multiple : kMultiples) {
      // Judged on the REALs the axis keeps, whose rounding can add an interval.
      const double exact_step = multiple * magnitude;
      AxisScale scale{static_cast<float>(std::floor(low / exact_step) * exact_step),
                      static_cast<float>(exact_step),
                      static_cast<float>(std::ceil(high / exact_step) * exact_step)};
      // Bounds stay outside the values when a REAL cannot hold them exactly.
      if (scale.start > low) scale.start = std::nextafter(scale.start, -INFINITY);
      if (scale.end < high) scale.end = std::nextafter(scale.end, INFINITY);
      if (!(scale.step > 0.0f) || !std::isfinite(scale.start) || !std::isfinite(scale.end))
        return {};
      const double intervals = std::round((double{scale.end} - scale.start) / scale.step);
      if (intervals >= 4.0 && intervals <= 10.0 && scale.start <= low && scale.end >= high)
        return scale;
    }
    magnitude *= 10.0;
  }
  return {};
}

int DecimalsOfStep(float step) {
  if (!(step > 0.0f) || step >= 1.0f) return 0;
  const int decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-6));
  // 0.25 needs two, 0.5 one.
  const float scaled = step * std::pow(10.0f, static_cast<float>(decimals));
  return std::clamp(decimals + (std::fabs(scaled - std::round(scaled)) > 1e-3f ? 1 : 0), 0, 6);
}

}  // namespace libraries::plotvane
