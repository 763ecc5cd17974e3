// The one record all three block managers address storage with: handle 0 is
// a far pointer into conventional memory (segment in the high word, offset in
// the low word), any other handle is a block of the manager being called and
// a byte offset from the block's start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"

namespace qv::storage {

struct __attribute__((packed)) BlockAddress {
  uint16_t handle = 0;
  uint32_t offset = 0;
};
static_assert(sizeof(BlockAddress) == 6);
static_assert(offsetof(BlockAddress, offset) == 2);

// A conventional-memory place in the form every manager and driver accepts.
constexpr BlockAddress MemoryPlace(platform::FarPtr at) {
  return BlockAddress{0, (static_cast<uint32_t>(at.segment) << 16) | at.offset};
}

constexpr platform::FarPtr PlaceFarPtr(BlockAddress place) {
  return platform::MakeFar(static_cast<uint16_t>(place.offset >> 16),
                           static_cast<uint16_t>(place.offset & 0xFFFF));
}

}  // namespace qv::storage
