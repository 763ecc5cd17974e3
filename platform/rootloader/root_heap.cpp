/*
 * Hands out paragraphs first fit from two maps keyed by segment, with each paragraph of the heap
 * in exactly one of them. Allocate moves paragraphs from free_ to used_; Deallocate moves them
 * back and merges them with adjoining ranges, so no two free ranges touch. The reported sizes are
 * read from free_ alone.
 */
#include "platform/rootloader/root_heap.h"

#include <algorithm>
#include <cstdio>

#include "platform/machine/memory.h"

namespace platform::rootloader {

RootHeap::RootHeap(uint16_t segment, uint16_t paragraphs) {
  if (paragraphs > 0) free_[segment] = paragraphs;
}

FarPtr RootHeap::Allocate(uint16_t size) {
  // The sum is taken in 32 bits, so a size of FFFFh does not wrap: 65550 / 16 gives 1000h
  // paragraphs.
  const uint16_t wanted = static_cast<uint16_t>(std::max<uint32_t>(1, (size + 15u) / 16u));
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < wanted) continue;
    const uint16_t segment = it->first;
    const uint16_t rest = static_cast<uint16_t>(it->second - wanted);
    free_.erase(it);
    if (rest > 0) free_[static_cast<uint16_t>(segment + wanted)] = rest;
    used_[segment] = wanted;
    return MakeFar(segment, 0);
  }
  return kNil;
}

void RootHeap::Deallocate(FarPtr& address, uint16_t /*size*/) {
  auto found = used_.find(address.segment);
  // A second release of the same block faults here too, as its entry has left used_.
  if (address.offset != 0 || found == used_.end()) {
    char text[96];
    std::snprintf(text, sizeof text, "DEALLOCATE of %04X:%04X, which the heap never gave out",
                  address.segment, address.offset);
    throw MachineFault(text);
  }
  uint16_t segment = found->first;
  uint32_t paragraphs = found->second;
  used_.erase(found);
  // Coalesce with the free neighbours on both sides.
  auto next = free_.lower_bound(segment);
  if (next != free_.end() && next->first == segment + paragraphs) {
    paragraphs += next->second;
    next = free_.erase(next);
  }
  // Here next is the first free range after the block, so only its predecessor can end where the
  // block starts.
  if (next != free_.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == segment) {
      segment = previous->first;
      paragraphs += previous->second;
      free_.erase(previous);
    }
  }
  free_[segment] = static_cast<uint16_t>(paragraphs);
  address = kNil;
}

uint32_t RootHeap::FreeBytes() const {
  uint32_t total = 0;
  for (const auto& [segment, paragraphs] : free_) total += paragraphs * 16u;
  return total;
}

uint32_t RootHeap::LargestFreeBytes() const {
  uint32_t largest = 0;
  for (const auto& [segment, paragraphs] : free_)
    largest = std::max<uint32_t>(largest, paragraphs * 16u);
  return largest;
}

}  // namespace platform::rootloader
