// The 8086 register set as DOS, the drivers and interrupt handlers see it.
// Word registers with byte halves; carry is the DOS error flag.
#pragma once

#include <cstdint>

namespace platform {

struct Reg16 {
  uint16_t x = 0;

  constexpr uint8_t lo() const { return static_cast<uint8_t>(x & 0xFF); }
  constexpr uint8_t hi() const { return static_cast<uint8_t>(x >> 8); }
  constexpr void set_lo(uint8_t v) { x = static_cast<uint16_t>((x & 0xFF00) | v); }
  constexpr void set_hi(uint8_t v) { x = static_cast<uint16_t>((x & 0x00FF) | (v << 8)); }
};

struct Registers {
  static constexpr uint16_t kCarryFlag = 0x0001;
  static constexpr uint16_t kZeroFlag = 0x0040;

  Reg16 ax, bx, cx, dx;
  uint16_t si = 0, di = 0, bp = 0, ds = 0, es = 0;
  uint16_t flags = 0;

  constexpr bool carry() const { return (flags & kCarryFlag) != 0; }
  constexpr void set_carry(bool on) {
    flags = static_cast<uint16_t>(on ? (flags | kCarryFlag) : (flags & ~kCarryFlag));
  }
};

}  // namespace platform
