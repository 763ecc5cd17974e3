// The expanded memory driver of the emulated PC. Programs find it the way DOS
// programs do: the segment that INT 67h points to starts with a character
// device header whose name field at offset 0Ah reads "EMMXXXX0".
//
// INT 67h takes the function in AH (and a subfunction in AL) and answers the
// status in AH, 0 meaning success. Provided: 40h status, 42h page counts, 43h
// allocate, 45h free, 46h version, 51h reallocate and 5700h move region; 51h
// and 5700h only when the configured version is 4.0 or later, as a 3.x driver
// has neither. Anything else is status 84h. Pages are 16 KB, kept in host
// memory and bounded by the configured size; there is no page frame, so
// programs reach their pages only by moving regions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"

namespace platform::ems {

enum class EmsStatus : uint8_t {
  kOk = 0x00,
  kInvalidHandle = 0x83,
  kNotImplemented = 0x84,
  kNoHandles = 0x85,
  kMoreThanTotal = 0x87,
  kMoreThanUnallocated = 0x88,
  kZeroPages = 0x89,
  kPageOutOfRange = 0x8A,
  kOverlapMoved = 0x92,  // the move was done, as if through a buffer
  kBeyondHandle = 0x93,
  kOffsetOutsidePage = 0x95,
  kLengthOverMegabyte = 0x96,
  kInvalidMemoryType = 0x98,
  kWrapsMegabyte = 0xA2,
};

// DOS character device header at offset 0 of the driver's segment.
struct __attribute__((packed)) DeviceHeader {
  FarPtr next;          // 00h: FFFF:FFFF, the end of a device chain
  uint16_t attributes;  // 04h: 8000h, character device
  uint16_t strategy;    // 06h
  uint16_t interrupt;   // 08h
  char name[8];         // 0Ah: "EMMXXXX0"
};
static_assert(sizeof(DeviceHeader) == 18);
static_assert(offsetof(DeviceHeader, name) == 0x0A);

// One side of a move region (function 5700h).
struct __attribute__((packed)) MoveRegion {
  uint8_t memory_type;       // 00h: 0 conventional, 1 expanded
  uint16_t handle;           // 01h: 0 for conventional memory
  uint16_t offset;           // 03h: offset in the segment or in the logical page
  uint16_t segment_or_page;  // 05h: segment, or logical page of the handle
};
static_assert(sizeof(MoveRegion) == 7);

// The move region structure that function 5700h reads at DS:SI.
struct __attribute__((packed)) MoveDescriptor {
  uint32_t length;    // 00h: bytes, at most 1 MB
  MoveRegion source;  // 04h
  MoveRegion target;  // 0Bh
};
static_assert(sizeof(MoveDescriptor) == 18);
static_assert(offsetof(MoveDescriptor, source) == 0x04);
static_assert(offsetof(MoveDescriptor, target) == 0x0B);

class EmsDriver {
 public:
  static constexpr uint32_t kPageBytes = 16384;
  static constexpr uint16_t kHandleCount = 64;  // handles 1 to 64

  // Installs the driver when size_kb holds at least one page (16 KB; the
  // rest of a partial page is not used): writes the device header,
  // binds the INT 67h handler in the driver's segment and points INT 67h at
  // it. `version` is the BCD version function 46h reports (40h, 32h, ...).
  EmsDriver(Machine& machine, uint16_t size_kb, uint8_t version);
  // Unbinds the handler; gives INT 67h back if it still points here.
  ~EmsDriver();
  EmsDriver(const EmsDriver&) = delete;
  EmsDriver& operator=(const EmsDriver&) = delete;

  bool installed() const { return total_pages_ > 0; }

 private:
  struct Block {
    bool in_use = false;
    std::vector<uint8_t> bytes;  // pages × 16 KB
  };
  // A region resolved to host bytes; `conventional` tells which space it is in.
  struct Place {
    uint8_t* at;
    bool conventional;
  };

  void Dispatch(Registers& registers);

  EmsStatus Allocate(uint16_t pages, uint16_t& handle);
  EmsStatus Free(uint16_t handle);
  EmsStatus Reallocate(uint16_t handle, uint16_t pages);
  EmsStatus Move(const MoveDescriptor& move);

  Block* Find(uint16_t handle);
  EmsStatus Locate(const MoveRegion& region, uint32_t length, Place& place);
  bool HasVersion4() const { return version_ >= 0x40; }
  uint16_t UnallocatedPages() const {
    return static_cast<uint16_t>(total_pages_ - allocated_pages_);
  }

  Machine& machine_;
  uint16_t total_pages_;
  uint16_t allocated_pages_ = 0;
  uint8_t version_;
  FarPtr previous_vector_;
  std::array<Block, kHandleCount> blocks_;
};

}  // namespace platform::ems
