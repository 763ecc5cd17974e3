// ESCALIER: a paged store of numbered items of one page size. The items live
// in one backing block (extended memory, else expanded memory, else a swap
// file); only the pages held in the slots are in conventional memory. A
// fetch returns the slot that now holds the item, writing back the least
// recently used slot's page when it needs that slot and the page changed
// since it was loaded; pages are read from the backing block in runs of
// consecutive items, so that a walk over the items moves few blocks. The
// header is plain data on the heap, so one program may open a store that
// the next one uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/machine/far_ptr.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/block_address.h"
#include "storage/dxmanager.h"
#include "storage/exmanager.h"
#include "storage/loaded_pages.h"
#include "storage/xmanager.h"

namespace qv::storage {

enum StoreKind : uint16_t {
  kNoStore = 0,
  kExtendedStore = 1,  // XManager
  kExpandedStore = 2,  // EXManager
  kSwapFileStore = 3,  // DXManager
};

struct __attribute__((packed)) EscalierSlot {
  uint16_t order;             // entry k of the use list, least recently used first
  uint16_t item;              // item held; 0 when empty
  BlockAddress memory_place;  // this slot's page buffer
  BlockAddress store_place;   // backing handle and the held item's offset
};
static_assert(sizeof(EscalierSlot) == 16);
static_assert(offsetof(EscalierSlot, memory_place) == 4);
static_assert(offsetof(EscalierSlot, store_place) == 10);

// The header; its slot_count slots follow it directly.
struct __attribute__((packed)) Escalier {
  uint16_t header_size;  // 16 × slots + 14, as allocated
  uint16_t kind;         // StoreKind
  uint16_t item_count;
  uint16_t page_size;  // even
  uint16_t slot_count;
  uint32_t granted_size;  // 0 for a swap file
};
static_assert(sizeof(Escalier) == 14);
static_assert(offsetof(Escalier, slot_count) == 8);
static_assert(offsetof(Escalier, granted_size) == 10);

// Exit codes of failed transfers and releases.
inline constexpr uint8_t kExpandedMoveFailed = 134;
// kSwapFileMoveFailed (135) is in dxmanager.h.
inline constexpr uint8_t kExpandedFreeFailed = 136;
inline constexpr uint8_t kExtendedFreeFailed = 137;
inline constexpr uint8_t kExtendedMoveFailed = 142;

class ESCALIER {
 public:
  ESCALIER(platform::ImageSpace& space, XManager& xmanager, EXManager& exmanager,
           DXManager& dxmanager, runtime::StorageSelector& storage, runtime::Console& console,
           runtime::Termination& termination);

  // Opens a new escalier (esc NIL) or re-opens one; every page starts as a
  // copy of the first slot's buffer. `buffer` holds slot_count pages within
  // its segment. TRUE on failure: no header, bad sizes, or no medium with room
  // (after the " available disk space is" line; the header then has no items).
  bool OpenEscalier(platform::FarPtr& esc, uint16_t page_size, uint16_t item_count,
                    platform::FarPtr buffer, uint16_t slot_count);
  // Slot (1..n) now holding the item; item 0 writes every held page back and
  // empties the slots. 0 for item 0, an item beyond the count or a NIL esc.
  uint16_t FetchItem(platform::FarPtr esc, uint16_t item);
  // Releases the backing block and the header; esc is NIL afterwards. TRUE
  // when the backing block could not be released.
  bool QuitEscalier(platform::FarPtr& esc);

 private:
  Escalier& Header(platform::FarPtr esc);
  EscalierSlot& Slot(platform::FarPtr esc, uint16_t k);
  // Makes every slot empty and points it at its buffer and the backing block.
  void ResetSlots(platform::FarPtr esc, platform::FarPtr buffer, uint16_t backing_handle);
  // Takes use-list entry `entry` out and puts it at the end (most recently used).
  void MoveToEnd(platform::FarPtr esc, uint16_t entry);
  // Gets a backing block for `total` bytes; false when no medium has room.
  bool ObtainBlock(Escalier& header, uint32_t total, uint16_t& backing_handle);
  // Moves one page through the manager of the kind; a failure ends the program.
  void Transfer(uint16_t kind, uint16_t length, BlockAddress source, BlockAddress target);
  std::span<const uint8_t> SlotBytes(platform::FarPtr esc, uint16_t k);
  // Writes slot k's page back unless it still holds the page as loaded.
  void WriteBack(platform::FarPtr esc, uint16_t k);
  // Reads the page of the item slot k now holds, from a run of pages when
  // one holds it, else with a run read from the backing block.
  void ReadPage(platform::FarPtr esc, uint16_t k);

  // A run of consecutive pages of one store, read from its backing block in
  // one move into a part of the staging buffer and kept as the block has
  // them (a write-back goes to both), so that fetching the items that follow
  // copies their pages from here. Runs belong to this program's module and
  // are forgotten when any store is opened (the staging buffer then holds
  // new pages).
  struct PageRun {
    uint32_t store = 0;  // the header's linear address; 0 for none
    uint16_t first = 0;  // its first item
    uint16_t count = 0;
  };
  PageRun* RunHolding(platform::FarPtr esc, uint16_t item);
  // Where the run keeps the item's page in the staging buffer.
  platform::FarPtr RunPage(const PageRun& run, uint16_t item, uint16_t page_size) const;

  platform::Memory& memory_;
  XManager& xmanager_;
  EXManager& exmanager_;
  DXManager& dxmanager_;
  runtime::StorageSelector& storage_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  platform::FarPtr staging_;  // copies of a new store's first page, or the runs
  LoadedPages loaded_;
  // New pages are written a staging buffer at a time; fetches read runs of
  // pages into its parts, one per store an observation spans and one more.
  static constexpr uint16_t kStagingBytes = 1024;
  static constexpr std::size_t kRuns = 4;
  static constexpr uint16_t kRunBytes = kStagingBytes / kRuns;
  std::array<PageRun, kRuns> runs_{};
  std::size_t next_run_ = 0;  // the run replaced next
};

}  // namespace qv::storage
