/*
 * Obtains, moves and releases expanded memory through driver calls on interrupt 67h. The
 * constructor decides once whether a usable driver is present; without one the public operations
 * report failure or zero sizes and do not call it. Status comes back in AH, where 0 means success.
 * Move describes both sides in one descriptor in conventional memory, which is reserved at
 * construction and overwritten by each move.
 */
#include "storage/exmanager.h"

#include <cstring>

#include "platform/machine/registers.h"

namespace qv::storage {
namespace {

constexpr uint8_t kPageCounts = 0x42;
constexpr uint8_t kAllocatePages = 0x43;
constexpr uint8_t kDeallocatePages = 0x45;
constexpr uint8_t kVersion = 0x46;
constexpr uint8_t kReallocatePages = 0x51;
constexpr uint16_t kMoveRegion = 0x5700;
constexpr uint8_t kFirstUsableVersion = 0x40;  // BCD 4.0
constexpr char kDriverName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
constexpr uint16_t kDriverNameOffset = 0x0A;

// Pages for a request; 32-bit so that a huge request is not truncated into a
// small block, which the 16-bit page counts then refuse.
constexpr uint32_t Pages(uint32_t size) { return (size - 1) / EXManager::kPage + 1; }

EmsRegion Region(BlockAddress place) {
  // Handle 0 marks conventional memory, whose offset field holds a far address with the segment in
  // the high word.
  if (place.handle == 0) {
    return EmsRegion{0, 0, static_cast<uint16_t>(place.offset & 0xFFFF),
                     static_cast<uint16_t>(place.offset >> 16)};
  }
  // Expanded offset 40000 becomes page 2, offset 7232.
  return EmsRegion{1, place.handle, static_cast<uint16_t>(place.offset % EXManager::kPage),
                   static_cast<uint16_t>(place.offset / EXManager::kPage)};
}

}  // namespace

EXManager::EXManager(platform::ImageSpace& space)
    : machine_(space.machine()), descriptor_(space.Reserve(sizeof(EmsMoveDescriptor))) {
  platform::Registers r;
  r.ax.x = 0x3567;  // get the INT 67h vector
  machine_.Interrupt(0x21, r);
  // The vector's segment is that of the driver's device header, which has its name at 0Ah.
  // Checking it first avoids calling interrupt 67h when no driver owns it.
  const auto name = machine_.memory().Bytes(platform::MakeFar(r.es, kDriverNameOffset), 8);
  if (std::memcmp(name.data(), kDriverName, sizeof kDriverName) != 0) return;
  const platform::Registers version = Call(kVersion, {});
  if (version.ax.hi() != 0 || version.ax.lo() < kFirstUsableVersion) return;
  absent_ = false;
}

platform::Registers EXManager::Call(uint8_t function, platform::Registers registers) {
  registers.ax.set_hi(function);
  machine_.Interrupt(0x67, registers);
  return registers;
}

uint32_t EXManager::Allocate(uint16_t& handle, uint32_t size) {
  handle = 0;
  if (absent_ || size == 0) return 0;
  const uint32_t pages = Pages(size);
  const platform::Registers counts = Call(kPageCounts, {});
  if (counts.ax.hi() != 0) {
    handle = counts.ax.hi();
    return 0;
  }
  // BX holds the unallocated pages. Passing this test also proves that the count fits the 16 bits
  // it is cast to below.
  if (counts.bx.x < pages) {
    handle = kTooLittleMemory;
    return 0;
  }
  platform::Registers r;
  r.bx.x = static_cast<uint16_t>(pages);
  r = Call(kAllocatePages, r);
  if (r.ax.hi() != 0) {
    handle = r.ax.hi();
    return 0;
  }
  handle = r.dx.x;
  // The granted size is rounded up: a request for 20000 bytes returns 32768.
  return pages * kPage;
}

bool EXManager::Free(uint16_t handle) {
  if (absent_) return true;
  platform::Registers r;
  r.dx.x = handle;
  return Call(kDeallocatePages, r).ax.hi() != 0;
}

void EXManager::Available(uint32_t& total, uint32_t& obtainable) {
  total = 0;
  obtainable = 0;
  if (absent_) return;
  const platform::Registers r = Call(kPageCounts, {});
  // A driver error is reported like an absent driver, with both sizes 0.
  if (r.ax.hi() != 0) return;
  total = static_cast<uint32_t>(r.dx.x) * kPage;
  obtainable = static_cast<uint32_t>(r.bx.x) * kPage;
}

bool EXManager::Move(uint16_t length, BlockAddress source, BlockAddress target) {
  if (absent_) return true;
  machine_.memory().At<EmsMoveDescriptor>(descriptor_) =
      EmsMoveDescriptor{length, Region(source), Region(target)};
  platform::Registers r;
  // AL is 0 for a move; 1 would exchange the two regions.
  r.ax.x = kMoveRegion;
  r.ds = descriptor_.segment;
  r.si = descriptor_.offset;
  machine_.Interrupt(0x67, r);
  return r.ax.hi() != 0;
}

uint32_t EXManager::Resize(uint16_t handle, uint32_t size) {
  if (absent_ || size == 0) return 0;
  const uint32_t pages = Pages(size);
  // BX carries 16 bits: a larger count must not wrap into a shrink.
  if (pages > 0xFFFF) return 0;
  platform::Registers r;
  r.dx.x = handle;
  r.bx.x = static_cast<uint16_t>(pages);
  // Growing to 40000 bytes reports 49152, three whole pages.
  return Call(kReallocatePages, r).ax.hi() == 0 ? pages * kPage : 0;
}

}  // namespace qv::storage
