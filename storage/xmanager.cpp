/*
 * Turns byte-sized requests into register calls on the extended-memory driver and its answers into
 * sizes, flags and handles. The constructor asks INT 2Fh for the driver and its entry point;
 * absent_ becomes false only once entry_ is set, and each operation tests it first, so no call
 * goes through an unset entry. Requests then pass through Call, which puts the function number in
 * AH. Move hands over its parameters in one descriptor in emulated memory, reserved at
 * construction and filled anew for each move.
 */
#include "storage/xmanager.h"

#include "platform/machine/registers.h"

namespace qv::storage {
namespace {

constexpr uint8_t kQueryFree = 0x08;
constexpr uint8_t kAllocate = 0x09;
constexpr uint8_t kFree = 0x0A;
constexpr uint8_t kMove = 0x0B;
constexpr uint8_t kReallocate = 0x0F;

// Kilobytes for a request; 32-bit so that sizes beyond 64 MiB are not
// truncated into a small block, which the 16-bit driver counts then refuse.
constexpr uint32_t Units(uint32_t size) { return (size - 1) / XManager::kUnit + 1; }

}  // namespace

XManager::XManager(platform::ImageSpace& space)
    : machine_(space.machine()), descriptor_(space.Reserve(sizeof(records::XmsMoveDescriptor))) {
  platform::Registers r;
  r.ax.x = 0x4300;
  machine_.Interrupt(0x2F, r);
  if (r.ax.lo() != 0x80) return;
  r = platform::Registers{};
  r.ax.x = 0x4310;
  machine_.Interrupt(0x2F, r);
  entry_ = platform::MakeFar(r.es, r.bx.x);
  absent_ = false;
}

platform::Registers XManager::Call(uint8_t function, platform::Registers registers) {
  registers.ax.set_hi(function);
  machine_.FarCall<platform::RegisterProcedure>(entry_, registers);
  return registers;
}

uint32_t XManager::Allocate(uint16_t& handle, uint32_t size) {
  handle = 0;
  if (absent_ || size == 0) return 0;
  // Rounds up: 1025 bytes ask for (1025 - 1) / 1024 + 1 = 2 units. A size of 0 would wrap in that
  // subtraction, hence the return above.
  const uint32_t units = Units(size);
  const platform::Registers query = Call(kQueryFree, {});
  if (query.ax.x < units) {
    handle = kTooLittleMemory;
    return 0;
  }
  platform::Registers r;
  r.dx.x = static_cast<uint16_t>(units);
  r = Call(kAllocate, r);
  if (r.ax.x != 1) {
    handle = r.bx.lo();
    return 0;
  }
  handle = r.dx.x;
  // units was at most the 16-bit AX of the query, so neither the cast to DX nor this product, at
  // most 65535 x 1024, overflows.
  return units * kUnit;
}

bool XManager::Free(uint16_t handle) {
  if (absent_) return true;
  platform::Registers r;
  r.dx.x = handle;
  return Call(kFree, r).ax.x == 0;
}

void XManager::Available(uint32_t& total, uint32_t& obtainable) {
  total = 0;
  obtainable = 0;
  if (absent_) return;
  const platform::Registers r = Call(kQueryFree, {});
  // AX = 0 alone can be a plain answer of no free block; with a code in BL it is an error and both
  // results stay 0.
  if (r.ax.x == 0 && r.bx.lo() != 0) return;
  total = static_cast<uint32_t>(r.dx.x) * kUnit;
  obtainable = static_cast<uint32_t>(r.ax.x) * kUnit;
}

bool XManager::Move(uint16_t length, BlockAddress source, BlockAddress target) {
  if (absent_) return true;
  auto& d = machine_.memory().At<records::XmsMoveDescriptor>(descriptor_);
  d.length = length;
  d.source_handle = source.handle;
  d.source_offset = source.offset;
  d.target_handle = target.handle;
  d.target_offset = target.offset;
  platform::Registers r;
  r.ds = descriptor_.segment;
  r.si = descriptor_.offset;
  return Call(kMove, r).ax.x == 0;
}

uint32_t XManager::Resize(uint16_t handle, uint32_t size) {
  if (absent_ || size == 0) return 0;
  const uint32_t units = Units(size);
  // BX carries 16 bits: a larger count must not wrap into a shrink.
  if (units > 0xFFFF) return 0;
  platform::Registers r;
  r.bx.x = static_cast<uint16_t>(units);
  r.dx.x = handle;
  return Call(kReallocate, r).ax.x == 1 ? units * kUnit : 0;
}

}  // namespace qv::storage
