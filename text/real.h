// Real: conversions between REAL and 16-bit whole numbers.
#pragma once

#include <cstdint>

namespace qv::text {

// Exact, sign kept.
float IntegerToReal(int16_t value);
// Truncates towards zero after clamping the magnitude to 32766.0, so every
// REAL gives a value from -32766 to 32766; not a number gives 0.
int16_t RealToInteger(float value);

}  // namespace qv::text
