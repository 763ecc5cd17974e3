// MoveDown: opens a one-word gap at the start of a word array.
#pragma once

#include <cstdint>

#include "platform/machine/memory.h"

namespace qv::text {

// Moves the n 16-bit words from the array on up by one word, so that the
// first word is free (it keeps its value until the caller overwrites it).
// The word after the array is overwritten.
void ShiftWords(platform::Memory& memory, platform::FarPtr array, uint16_t n);

}  // namespace qv::text
