// Conventional-memory buffers for tests that let a driver or a manager write
// into emulated memory: 16 guard bytes on each side show any write beyond
// the buffer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/machine/memory.h"

namespace test_support {

inline constexpr uint8_t kGuardByte = 0xEE;
inline constexpr uint16_t kGuardLength = 0x10;

// The bytes at `at`.
inline std::vector<uint8_t> ReadBytes(platform::Memory& memory, platform::FarPtr at,
                                      uint32_t length) {
  auto bytes = memory.Bytes(at, length);
  return {bytes.begin(), bytes.end()};
}

// The contents at segment:0010, with guards before and after; its address.
inline platform::FarPtr GuardedBuffer(platform::Memory& memory, uint16_t segment,
                                      const std::vector<uint8_t>& contents) {
  const platform::FarPtr at = platform::MakeFar(segment, kGuardLength);
  memory.Fill(platform::MakeFar(segment, 0), kGuardLength, kGuardByte);
  auto bytes = memory.Bytes(at, static_cast<uint32_t>(contents.size()));
  std::copy(contents.begin(), contents.end(), bytes.begin());
  memory.Fill(at.Plus(static_cast<uint16_t>(contents.size())), kGuardLength, kGuardByte);
  return at;
}

// Both guards of a GuardedBuffer of `length` bytes are untouched.
inline void ExpectGuards(platform::Memory& memory, platform::FarPtr at, uint32_t length) {
  const std::vector<uint8_t> guard(kGuardLength, kGuardByte);
  EXPECT_EQ(ReadBytes(memory, platform::MakeFar(at.segment, 0), kGuardLength), guard);
  EXPECT_EQ(ReadBytes(memory, at.Plus(static_cast<uint16_t>(length)), kGuardLength), guard);
}

}  // namespace test_support
