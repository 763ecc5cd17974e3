// XManager: blocks of extended memory through the XMS driver, reached through
// the far entry point that INT 2Fh function 4310h gives. Sizes are bytes and
// blocks are granted in whole kilobytes. The manager only reports: failures
// come back as 0 sizes, TRUE flags and driver codes, never as a stop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "records/xms_move.h"
#include "storage/block_address.h"

namespace qv::storage {

class XManager {
 public:
  static constexpr uint32_t kUnit = 1024;
  // Handle value of a failed Allocate when the driver has too little free memory.
  static constexpr uint16_t kTooLittleMemory = 2;

  // Looks for the driver once; an absent driver stays absent.
  explicit XManager(platform::ImageSpace& space);

  // Granted size (whole kilobytes), 0 on failure. `handle` gets the new block,
  // or 0 when the driver is absent (or size is 0), 2 when the largest free
  // block is too small, else the driver's error code.
  uint32_t Allocate(uint16_t& handle, uint32_t size);
  // TRUE when the block could not be released.
  bool Free(uint16_t handle);
  // All free extended memory and the largest free block; both 0 when absent.
  void Available(uint32_t& total, uint32_t& obtainable);
  // TRUE when the move failed. The length must be even.
  bool Move(uint16_t length, BlockAddress source, BlockAddress target);
  // New granted size; 0 when refused, the block then keeps its size and contents.
  uint32_t Resize(uint16_t handle, uint32_t size);

  bool absent() const { return absent_; }

 private:
  // Calls the driver's entry point with AH = function.
  platform::Registers Call(uint8_t function, platform::Registers registers);

  platform::Machine& machine_;
  bool absent_ = true;
  platform::FarPtr entry_;
  platform::FarPtr descriptor_;
};

}  // namespace qv::storage
