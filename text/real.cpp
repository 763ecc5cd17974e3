/*
 * Converts REALs to and from 16-bit integers, saturating out-of-range values.
 */
#include "text/real.h"

#include <algorithm>
#include <cmath>

namespace qv::text {

namespace {
constexpr float kLimit = 32766.0f;
}

float IntegerToReal(int16_t value) { return static_cast<float>(value); }

int16_t RealToInteger(float value) {
  // std::clamp would pass NaN on to an undefined cast.
  if (std::isnan(value)) return 0;
  return static_cast<int16_t>(std::clamp(value, -kLimit, kLimit));
}

}  // namespace qv::text
