// EXManager: blocks of expanded memory through a LIM EMS 4.0 driver behind
// INT 67h. Blocks are granted in whole 16 KiB pages and moved with function
// 5700h, which a 3.x driver lacks, so such a driver counts as absent. The
// manager only reports: failures come back as 0 sizes, TRUE flags and driver
// status codes, never as a stop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "storage/block_address.h"

namespace qv::storage {

// One side of the EMS 4.0 move-region structure.
struct __attribute__((packed)) EmsRegion {
  uint8_t memory_type;  // 0 conventional, 1 expanded
  uint16_t handle;
  uint16_t initial_offset;
  uint16_t initial_segment_or_page;
};
static_assert(sizeof(EmsRegion) == 7);

struct __attribute__((packed)) EmsMoveDescriptor {
  uint32_t length;
  EmsRegion source;
  EmsRegion target;
};
static_assert(sizeof(EmsMoveDescriptor) == 18);
static_assert(offsetof(EmsMoveDescriptor, source) == 4);
static_assert(offsetof(EmsMoveDescriptor, target) == 11);

class EXManager {
 public:
  static constexpr uint32_t kPage = 16384;
  // Handle value of a failed Allocate when too few pages are unallocated.
  static constexpr uint16_t kTooLittleMemory = 2;

  // Looks for the driver once; an absent driver stays absent.
  explicit EXManager(platform::ImageSpace& space);

  // Granted size (whole pages), 0 on failure. `handle` gets the new block,
  // or 0 when the driver is absent (or size is 0), 2 when too few pages are
  // unallocated, else the driver's status.
  uint32_t Allocate(uint16_t& handle, uint32_t size);
  // TRUE when the block could not be released.
  bool Free(uint16_t handle);
  // All expanded memory and the unallocated part; both 0 when absent.
  void Available(uint32_t& total, uint32_t& obtainable);
  // TRUE when the move failed.
  bool Move(uint16_t length, BlockAddress source, BlockAddress target);
  // New granted size; 0 when refused, the block then keeps its size and contents.
  uint32_t Resize(uint16_t handle, uint32_t size);

  bool absent() const { return absent_; }

 private:
  // INT 67h with AH = function; the status comes back in AH.
  platform::Registers Call(uint8_t function, platform::Registers registers);

  platform::Machine& machine_;
  bool absent_ = true;
  platform::FarPtr descriptor_;
};

}  // namespace qv::storage
