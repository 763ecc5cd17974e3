// Matrice: the vector kernels of the least-squares solver, in double
// precision. Each works over contiguous arrays in the order written: a sum
// is accumulated from 0.0 in the order i = 0, 1, ..., length-1. A
// destination may be the same array as a source: each element is read
// before it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/machine/far_ptr.h"
#include "platform/machine/memory.h"

namespace qv::regression {

// The start of an array of numbers of type T (REAL or double), in emulated
// memory or on the host. Numbers in emulated memory lie on even, not
// natural, boundaries, so elements are loaded and stored by value. Elements
// are numbered from 0; the length is passed beside the array, as the
// kernels take it.
template <typename T>
class NumberArray {
 public:
  explicit NumberArray(T* values) : bytes_(reinterpret_cast<uint8_t*>(values)) {}
  // `length` numbers at `at`; the whole extent must lie inside the address
  // space (a machine fault otherwise).
  static NumberArray In(platform::Memory& memory, platform::FarPtr at, uint32_t length) {
    return NumberArray(memory.Bytes(at, length * kSize).data());
  }

  T Get(size_t i) const {
    T value;
    std::memcpy(&value, bytes_ + i * kSize, kSize);
    return value;
  }
  void Set(size_t i, T value) const { std::memcpy(bytes_ + i * kSize, &value, kSize); }
  // The array from element i on.
  NumberArray From(size_t i) const { return NumberArray(bytes_ + i * kSize); }
  // Copies `length` numbers from `source`; the two may overlap.
  void CopyFrom(NumberArray source, uint32_t length) const {
    std::memmove(bytes_, source.bytes_, length * kSize);
  }
  void Clear(uint32_t length) const { std::memset(bytes_, 0, length * kSize); }

 private:
  static constexpr size_t kSize = sizeof(T);

  explicit NumberArray(uint8_t* bytes) : bytes_(bytes) {}

  uint8_t* bytes_;
};

using RealArray = NumberArray<float>;
using DoubleArray = NumberArray<double>;

// destination[i] := a[i] - s*b[i] for i = 0..length-1.
void SubtractScaled(DoubleArray destination, DoubleArray a, DoubleArray b, double s,
                    uint16_t length);
// Sum of a[i]*b[i]; 0.0 for a length of 0.
double DotProduct(DoubleArray a, DoubleArray b, uint16_t length);

}  // namespace qv::regression
