#include "libraries/plotvane/axis_scale.h"

#include <algorithm>
#include <cmath>

namespace qv::libraries::plotvane {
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
      const double step = multiple * magnitude;
      const double start = std::floor(low / step) * step;
      const double end = std::ceil(high / step) * step;
      const double intervals = std::round((end - start) / step);
      if (intervals >= 4.0 && intervals <= 10.0) {
        AxisScale scale{static_cast<float>(start), static_cast<float>(step),
                        static_cast<float>(end)};
        if (scale.step > 0.0f && std::isfinite(scale.start) && std::isfinite(scale.end))
          return scale;
        return {};
      }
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

}  // namespace qv::libraries::plotvane
