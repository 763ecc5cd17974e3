/*
 * Carries out DOS memory calls directly on the headers in emulated memory, keeping no block list
 * of its own. Searches for room merge free neighbours with Coalesce, then choose from a snapshot
 * made by Blocks. Lookups by segment go through Find, which walks the whole chain and so checks it
 * before a header is changed. Carve and Split edit headers in place, which leaves an earlier
 * snapshot out of date.
 */
#include "platform/dos/memory_arena.h"

#include <cstring>

namespace platform::dos {
namespace {

bool IsSignature(uint8_t type) { return type == kMiddleBlock || type == kLastBlock; }

void WriteHeader(MemoryControlBlock& header, uint8_t type, uint16_t owner, uint16_t size) {
  std::memset(&header, 0, sizeof header);
  header.type = type;
  header.owner = owner;
  header.size = size;
}

}  // namespace

MemoryArena::MemoryArena(Machine& machine, uint16_t first, uint16_t top)
    : machine_(machine), first_(first), top_(top) {
  // The header itself takes one paragraph: with first 0x1000 and top 0xA000 the size is 0x8FFF,
  // and 0x1000 + 1 + 0x8FFF meets the top exactly, as Blocks demands.
  WriteHeader(Header(first_), kLastBlock, kFreeOwner, static_cast<uint16_t>(top_ - first_ - 1));
}

MemoryControlBlock& MemoryArena::Header(uint16_t header_segment) {
  return machine_.memory().At<MemoryControlBlock>(MakeFar(header_segment, 0));
}

Result<std::vector<MemoryArena::Block>> MemoryArena::Blocks() {
  std::vector<Block> blocks;
  uint16_t at = first_;
  for (;;) {
    const MemoryControlBlock& header = Header(at);
    if (!IsSignature(header.type)) return DosError::kMemoryBlocksDestroyed;
    // Kept in 32 bits so that an oversized block is noticed: a size of 0xFFFF at 0x9000 gives
    // 0x19000, past any top, where 16 bits would wrap back to 0x9000. Even an empty block moves
    // the walk up one paragraph, so it ends.
    const uint32_t end = at + 1u + header.size;
    const bool last = header.type == kLastBlock;
    // The chain covers the arena without gaps: the last block ends at the top,
    // every other block ends below it.
    if (last ? end != top_ : end >= top_) return DosError::kMemoryBlocksDestroyed;
    blocks.push_back(Block{static_cast<uint16_t>(at + 1), header.owner, header.size, last});
    if (last) return blocks;
    at = static_cast<uint16_t>(end);
  }
}

Status MemoryArena::Coalesce() {
  uint16_t at = first_;
  for (;;) {
    MemoryControlBlock& header = Header(at);
    if (!IsSignature(header.type)) return DosError::kMemoryBlocksDestroyed;
    const uint32_t end = at + 1u + header.size;
    if (header.type == kLastBlock) {
      if (end != top_) return DosError::kMemoryBlocksDestroyed;
      return kDone;
    }
    if (end >= top_) return DosError::kMemoryBlocksDestroyed;
    MemoryControlBlock& next = Header(static_cast<uint16_t>(end));
    if (header.owner == kFreeOwner && next.owner == kFreeOwner && IsSignature(next.type)) {
      // The merged block is checked again on the next round, so a bad size in
      // the absorbed header is still caught.
      header.size = static_cast<uint16_t>(header.size + 1u + next.size);
      // Taking over the type keeps the end mark when the last block is absorbed. `at` stays put,
      // so a run collapses into its first header: free sizes 2, 3 and 4 become 6, then 11.
      header.type = next.type;
      continue;
    }
    at = static_cast<uint16_t>(end);
  }
}

// The block must hold at least `paragraphs`, or `rest` wraps around. An exact fit changes just the
// owner, as no paragraph is left for a second header; one paragraph more leaves a free block of
// size 0.
uint16_t MemoryArena::Carve(uint16_t header_segment, uint16_t paragraphs, uint16_t owner,
                            bool from_top) {
  MemoryControlBlock& header = Header(header_segment);
  if (header.size == paragraphs) {
    header.owner = owner;
    return static_cast<uint16_t>(header_segment + 1);
  }
  const uint8_t type = header.type;
  const uint16_t rest = static_cast<uint16_t>(header.size - paragraphs - 1);
  if (from_top) {
    // With a header at 0x1000, size 0x100 and 0x20 asked, `rest` is 0xDF, the new header lands at
    // 0x10E0 and the caller gets 0x10E1.
    const uint16_t taken = static_cast<uint16_t>(header_segment + 1 + rest);
    WriteHeader(Header(taken), type, owner, paragraphs);
    header.type = kMiddleBlock;
    header.size = rest;
    return static_cast<uint16_t>(taken + 1);
  }
  WriteHeader(Header(static_cast<uint16_t>(header_segment + 1 + paragraphs)), type, kFreeOwner,
              rest);
  header.type = kMiddleBlock;
  header.owner = owner;
  header.size = paragraphs;
  return static_cast<uint16_t>(header_segment + 1);
}

// Needs `paragraphs` below the current size. The released count includes the new header: cutting
// 10 down to 4 gives up 6 paragraphs, 5 of them usable. The new header must copy the type before
// the lower block becomes a middle one.
void MemoryArena::Split(uint16_t header_segment, uint16_t paragraphs) {
  MemoryControlBlock& header = Header(header_segment);
  const uint16_t released = static_cast<uint16_t>(header_segment + 1 + paragraphs);
  const uint16_t released_size = static_cast<uint16_t>(header.size - paragraphs);
  WriteHeader(Header(released), header.type, kFreeOwner, static_cast<uint16_t>(released_size - 1));
  header.type = kMiddleBlock;
  header.size = paragraphs;
  Forget(released, released_size);
}

void MemoryArena::Forget(uint16_t segment, uint32_t paragraphs) {
  machine_.UnbindRange(LinearAddress{static_cast<uint32_t>(segment) * 16u}, paragraphs * 16u);
}

// Without the merge a request could fail although adjacent free blocks together hold it. For 5
// paragraphs and free blocks of 8, 5 and 20, going up, first fit takes the 8, best fit the 5 and
// last fit the 20.
Result<uint16_t> MemoryArena::Allocate(uint16_t paragraphs, uint16_t owner) {
  if (Status merged = Coalesce(); !merged) return merged.error();
  auto blocks = Blocks();
  if (!blocks) return blocks.error();
  const Block* chosen = nullptr;
  for (const Block& block : blocks.value()) {
    if (block.owner != kFreeOwner || block.paragraphs < paragraphs) continue;
    switch (strategy_) {
      case AllocationStrategy::kFirstFit:
        if (chosen == nullptr) chosen = &block;
        break;
      case AllocationStrategy::kBestFit:
        if (chosen == nullptr || block.paragraphs < chosen->paragraphs) chosen = &block;
        break;
      case AllocationStrategy::kLastFit:
        chosen = &block;
        break;
    }
  }
  if (chosen == nullptr) return DosError::kInsufficientMemory;
  return Carve(static_cast<uint16_t>(chosen->segment - 1), paragraphs, owner,
               strategy_ == AllocationStrategy::kLastFit);
}

// Ignores the strategy and hands the block over uncut. It may be smaller than the caller needs,
// even empty, so the caller checks the size.
Result<MemoryArena::Block> MemoryArena::AllocateLargest(uint16_t owner) {
  if (Status merged = Coalesce(); !merged) return merged.error();
  auto blocks = Blocks();
  if (!blocks) return blocks.error();
  const Block* chosen = nullptr;
  for (const Block& block : blocks.value())
    if (block.owner == kFreeOwner && (chosen == nullptr || block.paragraphs > chosen->paragraphs))
      chosen = &block;
  if (chosen == nullptr) return DosError::kInsufficientMemory;
  Header(static_cast<uint16_t>(chosen->segment - 1)).owner = owner;
  Block taken = *chosen;
  taken.owner = owner;
  return taken;
}

Result<uint16_t> MemoryArena::LargestFree() {
  if (Status merged = Coalesce(); !merged) return merged.error();
  auto blocks = Blocks();
  if (!blocks) return blocks.error();
  uint16_t largest = 0;
  for (const Block& block : blocks.value())
    if (block.owner == kFreeOwner && block.paragraphs > largest) largest = block.paragraphs;
  return largest;
}

// Free blocks count as invalid, so freeing a segment twice fails on the second call.
Result<MemoryArena::Block> MemoryArena::Find(uint16_t segment) {
  auto blocks = Blocks();
  if (!blocks) return blocks.error();
  for (const Block& block : blocks.value())
    if (block.segment == segment)
      return block.owner == kFreeOwner ? Result<Block>(DosError::kInvalidBlock) : block;
  return DosError::kInvalidBlock;
}

Status MemoryArena::Free(uint16_t segment) {
  auto block = Find(segment);
  if (!block) return block.error();
  Forget(segment, block.value().paragraphs);
  Header(static_cast<uint16_t>(segment - 1)).owner = kFreeOwner;
  return kDone;
}

Status MemoryArena::Resize(uint16_t segment, uint16_t paragraphs) {
  auto found = Find(segment);
  if (!found) return found.error();
  const uint16_t header_segment = static_cast<uint16_t>(segment - 1);
  const uint16_t size = found.value().paragraphs;
  if (paragraphs < size) {
    Split(header_segment, paragraphs);
    return kDone;
  }
  if (paragraphs == size) return kDone;
  if (Status merged = Coalesce(); !merged) return merged.error();
  auto room = LargestResize(segment);
  if (!room) return room.error();
  // Checked before the block's header is touched, so a refused request leaves its size alone,
  // though free neighbours may already be merged.
  if (room.value() < paragraphs) return DosError::kInsufficientMemory;
  MemoryControlBlock& header = Header(header_segment);
  // The room exceeds the old size here, so a free block must follow. It is absorbed whole and the
  // excess split off again: sizes 10 and 6 merge to 17, and a request for 12 leaves a free block
  // of 4.
  MemoryControlBlock& next = Header(static_cast<uint16_t>(segment + size));
  header.size = static_cast<uint16_t>(size + 1u + next.size);
  header.type = next.type;
  if (header.size > paragraphs) Split(header_segment, paragraphs);
  return kDone;
}

// Once merged, a single free neighbour holds the whole run above, and absorbing it gains its
// header paragraph too.
Result<uint16_t> MemoryArena::LargestResize(uint16_t segment) {
  if (Status merged = Coalesce(); !merged) return merged.error();
  auto found = Find(segment);
  if (!found) return found.error();
  const Block& block = found.value();
  if (block.last) return block.paragraphs;
  const MemoryControlBlock& next = Header(static_cast<uint16_t>(segment + block.paragraphs));
  if (next.owner != kFreeOwner) return block.paragraphs;
  return static_cast<uint16_t>(block.paragraphs + 1u + next.size);
}

Status MemoryArena::SetStrategy(uint16_t strategy) {
  if (strategy > static_cast<uint16_t>(AllocationStrategy::kLastFit))
    return DosError::kInvalidFunction;
  strategy_ = static_cast<AllocationStrategy>(strategy);
  return kDone;
}

Status MemoryArena::SetOwner(uint16_t segment, uint16_t owner) {
  auto found = Find(segment);
  if (!found) return found.error();
  Header(static_cast<uint16_t>(segment - 1)).owner = owner;
  return kDone;
}

Status MemoryArena::FreeOwnedBy(uint16_t owner) {
  // Owner 0 would match the free blocks and unbind whatever lies in them.
  if (owner == kFreeOwner) return kDone;
  auto blocks = Blocks();
  if (!blocks) return blocks.error();
  for (const Block& block : blocks.value())
    if (block.owner == owner) {
      Forget(block.segment, block.paragraphs);
      Header(static_cast<uint16_t>(block.segment - 1)).owner = kFreeOwner;
    }
  return kDone;
}

}  // namespace platform::dos
