// The XMS driver of the emulated PC: extended memory blocks behind a far entry
// point, found through the multiplex interrupt. INT 2Fh AX = 4300h answers
// AL = 80h (installed) and AX = 4310h gives the entry point in ES:BX; every
// other INT 2Fh function goes on to the handler that was there before.
//
// The entry point takes the function in AH and answers AX = 1 on success, or
// AX = 0 with the error code in BL. Provided: 00h version, 08h query free
// memory, 09h allocate, 0Ah free, 0Bh move, 0Fh reallocate; anything else is
// BL = 80h. Blocks live in host memory, bounded by the configured size. Free
// memory does not fragment: the largest free block is always all free memory.
// There is no high memory area, so function 00h reports none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"

namespace platform::xms {

enum class XmsError : uint8_t {
  kNone = 0x00,
  kNotImplemented = 0x80,
  kAllAllocated = 0xA0,
  kNoHandles = 0xA1,
  kInvalidHandle = 0xA2,
  kInvalidSourceHandle = 0xA3,
  kInvalidSourceOffset = 0xA4,
  kInvalidTargetHandle = 0xA5,
  kInvalidTargetOffset = 0xA6,
  kInvalidLength = 0xA7,
};

// The extended memory move structure that function 0Bh reads at DS:SI. A
// handle of 0 makes its offset a real-mode segment:offset pointer (segment in
// the high word).
struct __attribute__((packed)) MoveDescriptor {
  uint32_t length;         // 00h: bytes, even
  uint16_t source_handle;  // 04h
  uint32_t source_offset;  // 06h
  uint16_t target_handle;  // 0Ah
  uint32_t target_offset;  // 0Ch
};
static_assert(sizeof(MoveDescriptor) == 16);
static_assert(offsetof(MoveDescriptor, source_handle) == 0x04);
static_assert(offsetof(MoveDescriptor, source_offset) == 0x06);
static_assert(offsetof(MoveDescriptor, target_handle) == 0x0A);
static_assert(offsetof(MoveDescriptor, target_offset) == 0x0C);

class XmsDriver {
 public:
  static constexpr uint16_t kHandleCount = 64;
  static constexpr uint16_t kVersion = 0x0300;   // XMS 3.00
  static constexpr uint16_t kRevision = 0x0100;  // this driver's own revision

  // Installs the driver when size_kb is above 0: binds the entry point in the
  // driver's segment and hooks INT 2Fh, chaining to the vector found there.
  XmsDriver(Machine& machine, uint16_t size_kb);
  // Unbinds the driver's code; gives INT 2Fh back if it still points here.
  ~XmsDriver();
  XmsDriver(const XmsDriver&) = delete;
  XmsDriver& operator=(const XmsDriver&) = delete;

  bool installed() const { return size_kb_ > 0; }
  FarPtr entry_point() const;

 private:
  struct Block {
    bool in_use = false;
    std::vector<uint8_t> bytes;  // kilobytes × 1024
  };
  struct FreeMemory {
    uint16_t largest_kb;
    uint16_t total_kb;
  };
  // One side of a move as the descriptor gives it, and the errors it reports.
  struct MoveSide {
    uint16_t handle;
    uint32_t offset;
    XmsError bad_handle;
    XmsError bad_offset;
  };

  void Multiplex(Registers& registers);
  void Dispatch(Registers& registers);

  FreeMemory QueryFree() const;
  XmsError Allocate(uint16_t kb, uint16_t& handle);
  XmsError Free(uint16_t handle);
  XmsError Move(const MoveDescriptor& move);
  XmsError Reallocate(uint16_t handle, uint16_t kb);

  Block* Find(uint16_t handle);
  XmsError Locate(const MoveSide& side, uint32_t length, uint8_t*& at);
  uint16_t FreeKb() const { return static_cast<uint16_t>(size_kb_ - used_kb_); }

  Machine& machine_;
  uint16_t size_kb_;
  uint16_t used_kb_ = 0;
  FarPtr previous_multiplex_;
  std::array<Block, kHandleCount> blocks_;
};

}  // namespace platform::xms
