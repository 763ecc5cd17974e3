// The root loader's heap: one DOS memory block owned by the root process,
// handed out in paragraphs to every program's ALLOCATE and DEALLOCATE, so a
// record made by one program stays valid in the next.
#pragma once

#include <cstdint>
#include <map>

#include "platform/machine/far_ptr.h"

namespace platform::rootloader {

class RootHeap {
 public:
  // Manages [segment, segment + paragraphs).
  RootHeap(uint16_t segment, uint16_t paragraphs);

  // A block of at least `size` bytes at offset 0 of its own segment; NIL when
  // the heap has no room. A size of 0 still gives a block of one paragraph.
  FarPtr Allocate(uint16_t size);
  // Returns the block and sets the pointer to NIL. Anything that is not the
  // start of a block this heap gave out is a machine fault: the caller's heap
  // use is broken and continuing would corrupt shared records.
  void Deallocate(FarPtr& address, uint16_t size);

  uint32_t FreeBytes() const;
  uint32_t LargestFreeBytes() const;

 private:
  std::map<uint16_t, uint16_t> free_;  // segment -> paragraphs, coalesced
  std::map<uint16_t, uint16_t> used_;  // segment -> paragraphs
};

}  // namespace platform::rootloader
