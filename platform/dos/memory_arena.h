// DOS memory management: the chain of memory control blocks in conventional
// memory (48h allocate, 49h free, 4Ah resize, 58h strategy) and the list of
// lists' first-block word that programs use to walk the chain themselves.
//
// Every block is preceded by a 16-byte header: 'M', or 'Z' for the last
// block, the owner (the PSP segment of the process, 0 = free) and the size in
// paragraphs. The chain runs from layout::kFirstMemoryBlock without gaps up to
// the top of conventional memory. A header with another signature, or a chain
// that does not end exactly at the top, is reported as destroyed (error 7).
// As on DOS, freeing only marks a block free; adjacent free blocks are merged
// when the chain is next searched (allocate, resize, largest block). So a
// program that walks the chain and frees blocks on the way never finds a
// header pulled away under it. A block that is freed or shrunk loses the code
// bound in what it gave up, so a freed program's procedures disappear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/machine/machine.h"

namespace platform::dos {

struct __attribute__((packed)) MemoryControlBlock {
  uint8_t type;         // 00h: 'M', or 'Z' for the last block
  uint16_t owner;       // 01h: PSP segment of the owning process, 0 = free
  uint16_t size;        // 03h: paragraphs after this header
  uint8_t reserved[3];  // 05h
  char name[8];         // 08h: program name, NUL-padded
};
static_assert(sizeof(MemoryControlBlock) == 16);
static_assert(offsetof(MemoryControlBlock, owner) == 1);
static_assert(offsetof(MemoryControlBlock, size) == 3);
static_assert(offsetof(MemoryControlBlock, name) == 8);

inline constexpr uint8_t kMiddleBlock = 'M';
inline constexpr uint8_t kLastBlock = 'Z';
inline constexpr uint16_t kFreeOwner = 0;
// Owner of blocks DOS takes for itself before a process exists.
inline constexpr uint16_t kDosOwner = 0x0008;

// 58h: 0 first fit, 1 best fit (smallest block that fits), 2 last fit (the
// highest block that fits, allocated from its top).
enum class AllocationStrategy : uint16_t {
  kFirstFit = 0,
  kBestFit = 1,
  kLastFit = 2,
};

class MemoryArena {
 public:
  // One free block from `first` (its header) to `top`.
  MemoryArena(Machine& machine, uint16_t first, uint16_t top);

  // A block as the chain describes it: `segment` is the first paragraph after
  // the header, which is what 48h hands out.
  struct Block {
    uint16_t segment;
    uint16_t owner;
    uint16_t paragraphs;
    bool last;
  };

  Result<uint16_t> Allocate(uint16_t paragraphs, uint16_t owner);  // 48h
  // The largest free block, whole (exec takes it for a new program).
  Result<Block> AllocateLargest(uint16_t owner);
  Status Free(uint16_t segment);                         // 49h
  Status Resize(uint16_t segment, uint16_t paragraphs);  // 4Ah
  // What BX reports after a failed 48h: the largest free block.
  Result<uint16_t> LargestFree();
  // What BX reports after a failed 4Ah: the most the block can grow to.
  Result<uint16_t> LargestResize(uint16_t segment);

  AllocationStrategy strategy() const { return strategy_; }
  Status SetStrategy(uint16_t strategy);  // 5801h; unknown values: kInvalidFunction

  Status SetOwner(uint16_t segment, uint16_t owner);
  // Frees every block the process owns (its end, or a parent's clean-up).
  Status FreeOwnedBy(uint16_t owner);
  // The whole chain, first block first; kMemoryBlocksDestroyed when corrupt.
  Result<std::vector<Block>> Blocks();
  // The allocated block that starts at `segment`, or kInvalidBlock.
  Result<Block> Find(uint16_t segment);

  uint16_t first_header() const { return first_; }
  uint16_t top() const { return top_; }

 private:
  MemoryControlBlock& Header(uint16_t header_segment);
  // Merges runs of free blocks and checks the chain on the way. The headers
  // of absorbed blocks stay as they were, as DOS leaves them.
  Status Coalesce();
  // Turns the free block at `header` into an allocated block of `paragraphs`
  // at its bottom or, for last fit, at its top; returns the block's segment.
  uint16_t Carve(uint16_t header, uint16_t paragraphs, uint16_t owner, bool from_top);
  // Shrinks an allocated block, leaving the rest as a free block.
  void Split(uint16_t header, uint16_t paragraphs);
  void Forget(uint16_t segment, uint32_t paragraphs);

  Machine& machine_;
  uint16_t first_;
  uint16_t top_;
  AllocationStrategy strategy_ = AllocationStrategy::kFirstFit;
};

}  // namespace platform::dos
