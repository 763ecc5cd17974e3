// Real-mode far pointers and linear addresses of the emulated PC.
// A far pointer is stored as offset word then segment word, exactly as the
// 8086 keeps it in memory; a linear address is a distinct type so that the two
// cannot be mixed up by accident.
#pragma once

#include <compare>
#include <cstdint>

namespace platform {

struct LinearAddress {
  uint32_t value = 0;
  friend constexpr bool operator==(LinearAddress, LinearAddress) = default;
  friend constexpr auto operator<=>(LinearAddress, LinearAddress) = default;
};

struct __attribute__((packed)) FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;

  constexpr bool IsNil() const { return offset == 0 && segment == 0; }
  // Same segment, offset advanced with 16-bit wrap-around as on the 8086.
  constexpr FarPtr Plus(uint16_t bytes) const {
    return FarPtr{static_cast<uint16_t>(offset + bytes), segment};
  }
  constexpr LinearAddress Linear() const {
    return LinearAddress{static_cast<uint32_t>(segment) * 16u + offset};
  }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};
static_assert(sizeof(FarPtr) == 4);
static_assert(alignof(FarPtr) == 1);

inline constexpr FarPtr kNil{};

constexpr FarPtr MakeFar(uint16_t segment, uint16_t offset) { return FarPtr{offset, segment}; }

}  // namespace platform
