// Matrice: the vector kernels of the least-squares solver. Every sum,
// product and quotient is a single-precision REAL operation in the order
// written, with no wider accumulator, so that results match the package's
// REAL arithmetic bit for bit. A destination may be the same array as a
// source: each element is read before it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/machine/far_ptr.h"
#include "platform/machine/memory.h"

namespace qv::regression {

// The start of an array of REALs, in emulated memory or on the host. REALs in
// emulated memory lie on even, not four-byte, boundaries, so elements are
// loaded and stored by value. Elements are numbered from 0; the length is
// passed beside the array, as the kernels take it.
class RealArray {
 public:
  explicit RealArray(float* values) : bytes_(reinterpret_cast<uint8_t*>(values)) {}
  // `length` REALs at `at`; the whole extent must lie inside the address
  // space (a machine fault otherwise).
  static RealArray In(platform::Memory& memory, platform::FarPtr at, uint32_t length) {
    return RealArray(memory.Bytes(at, length * kRealSize).data());
  }

  float Get(size_t i) const {
    float value;
    std::memcpy(&value, bytes_ + i * kRealSize, kRealSize);
    return value;
  }
  void Set(size_t i, float value) const { std::memcpy(bytes_ + i * kRealSize, &value, kRealSize); }
  // Copies `length` REALs from `source`; the two may overlap.
  void CopyFrom(RealArray source, uint32_t length) const {
    std::memmove(bytes_, source.bytes_, length * kRealSize);
  }
  void Clear(uint32_t length) const { std::memset(bytes_, 0, length * kRealSize); }

 private:
  static constexpr size_t kRealSize = sizeof(float);

  explicit RealArray(uint8_t* bytes) : bytes_(bytes) {}

  uint8_t* bytes_;
};

// destination[i] := a[i] - s*b[i] for i = 0..length-1.
void SubtractScaled(RealArray destination, RealArray a, RealArray b, float s, uint16_t length);
// Sum of a[i]*b[i], accumulated from 0.0 in the order i = 0, 1, ..., length-1;
// 0.0 for a length of 0.
float DotProduct(RealArray a, RealArray b, uint16_t length);
// destination[i] := s*source[i] for i = 0..length-1.
void ScaleVector(RealArray destination, RealArray source, float s, uint16_t length);

}  // namespace qv::regression
