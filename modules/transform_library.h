// The transform library's procedure table, as the library and its callers
// share it. The library is loaded under the name "QVXLib"; slots 1 to 8 are
// the caller's functions, filled by the caller when it links the library,
// and slot 9 is the library's Evaluate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"

namespace qv::modules {

inline constexpr const char* kTransformLibraryName = "QVXLib";

struct __attribute__((packed)) TransformLibraryImage {
  uint16_t data_segment;         // 00h: the library's data
  uint16_t caller_data_segment;  // 02h: 0 until a caller has linked it
  platform::FarPtr slots[9];     // 04h: slot n at 4 x n
};
static_assert(sizeof(TransformLibraryImage) == 0x28);
static_assert(offsetof(TransformLibraryImage, slots) == 4);

enum TransformSlot : uint16_t {
  kSquareRootSlot = 1,
  kExponentialSlot = 2,
  kLogarithmSlot = 3,
  kSineSlot = 4,
  kCosineSlot = 5,
  kArcTangentSlot = 6,
  kWholeToRealSlot = 7,
  kIntegerPartSlot = 8,
  kEvaluateSlot = 9,
};
inline constexpr uint16_t kTransformSlots = 9;

// Slots 1 to 6.
using RealFunction = float(float);
// Slot 7: an INTEGER to REAL, exact.
using WholeToReal = float(int16_t);
// Slot 8: a REAL to INTEGER, truncated.
using IntegerPart = int16_t(float);
// Slot 9: result, operand 1, operand 2, the transform code, then what the
// caller passes and the library does not use: the address of the work-area
// field holding the observation values pointer, the numeric variable count,
// the address of the field holding the derived values pointer, and the
// derived variable count. 26 bytes of parameters.
using EvaluateProcedure = void(float& result, float a, float b, uint16_t code,
                               platform::FarPtr observation_values, uint16_t numeric_count,
                               platform::FarPtr derived_values, uint16_t derived_count);

}  // namespace qv::modules
