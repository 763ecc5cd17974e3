// Conversion: a 16-bit number as a character.
#pragma once

#include <cstdint>

namespace qv::text {

// The character whose code is the low byte of the number.
constexpr char CharOf(uint16_t value) { return static_cast<char>(value & 0xFF); }

}  // namespace qv::text
