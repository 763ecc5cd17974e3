/*
 * Keeps a large array of pages in extended memory, expanded memory or a swap file, with a few of
 * them in the caller's buffer at a time. OpenEscalier builds the header and slots, obtains the
 * store and fills it; FetchItem then returns the slot that holds an item, reusing the least
 * recently used slot when none does. The order fields of the slots form the use list, oldest
 * first. Pages are read in runs through a staging buffer that all stores share, and written back
 * one by one when a changed page leaves its slot.
 */
#include "storage/escalier.h"

#include <algorithm>

namespace qv::storage {
namespace {

constexpr uint16_t kHeaderBase = sizeof(Escalier);
constexpr uint16_t kSlotBytes = sizeof(EscalierSlot);
constexpr uint16_t kMaxSlots = (0xFFFF - kHeaderBase) / kSlotBytes;
// Moves carry a 16-bit even length.
constexpr uint32_t kMaxPageSize = 0xFFFE;

}  // namespace

ESCALIER::ESCALIER(platform::ImageSpace& space, XManager& xmanager, EXManager& exmanager,
                   DXManager& dxmanager, runtime::StorageSelector& storage,
                   runtime::Console& console, runtime::Termination& termination)
    : memory_(space.machine().memory()),
      xmanager_(xmanager),
      exmanager_(exmanager),
      dxmanager_(dxmanager),
      storage_(storage),
      console_(console),
      termination_(termination),
      staging_(space.Reserve(kStagingBytes)) {}

Escalier& ESCALIER::Header(platform::FarPtr esc) { return memory_.At<Escalier>(esc); }

EscalierSlot& ESCALIER::Slot(platform::FarPtr esc, uint16_t k) {
  return memory_.At<EscalierSlot>(
      esc.Plus(static_cast<uint16_t>(kHeaderBase + (k - 1) * kSlotBytes)));
}

// Any kind but file and expanded goes to extended memory, so a store must be obtained before pages
// move.
void ESCALIER::Transfer(uint16_t kind, uint16_t length, BlockAddress source, BlockAddress target) {
  switch (kind) {
    case kSwapFileStore:
      if (dxmanager_.Move(length, source, target) != 0) termination_.Halt(kSwapFileMoveFailed);
      break;
    case kExpandedStore:
      if (exmanager_.Move(length, source, target)) termination_.Halt(kExpandedMoveFailed);
      break;
    default:
      if (xmanager_.Move(length, source, target)) termination_.Halt(kExtendedMoveFailed);
      break;
  }
}

// Needs the slot count and page size in the header. With 512-byte pages slot 3 gets the buffer at
// 1024. The backing handle is kept only in the slots, so a caller must read it from slot 1 before
// replacing it.
void ESCALIER::ResetSlots(platform::FarPtr esc, platform::FarPtr buffer, uint16_t backing_handle) {
  const Escalier& header = Header(esc);
  for (uint16_t k = 1; k <= header.slot_count; ++k) {
    EscalierSlot& slot = Slot(esc, k);
    slot.order = k;
    slot.item = 0;
    slot.memory_place = MemoryPlace(buffer.Plus(static_cast<uint16_t>((k - 1) * header.page_size)));
    slot.store_place = BlockAddress{backing_handle, 0};
  }
}

// Marks a slot as the one used last. The list 2, 4, 1, 3 with entry 2 becomes 2, 1, 3, 4. The
// entry is a place in the list, not a slot number.
void ESCALIER::MoveToEnd(platform::FarPtr esc, uint16_t entry) {
  const uint16_t n = Header(esc).slot_count;
  const uint16_t slot = Slot(esc, entry).order;
  for (uint16_t k = entry; k < n; ++k) Slot(esc, k).order = Slot(esc, k + 1).order;
  Slot(esc, n).order = slot;
}

// Takes the first store with more than the total free, in the order extended, expanded, file; an
// allocation that falls short moves on to the next. TRUE means obtained, the reverse of
// OpenEscalier's result.
bool ESCALIER::ObtainBlock(Escalier& header, uint32_t total, uint16_t& backing_handle) {
  uint32_t all = 0;
  uint32_t obtainable = 0;
  uint16_t handle = 0;
  xmanager_.Available(all, obtainable);
  if (obtainable > total) {
    const uint32_t granted = xmanager_.Allocate(handle, total);
    if (granted >= total) {
      header.kind = kExtendedStore;
      header.granted_size = granted;
      backing_handle = handle;
      return true;
    }
  }
  exmanager_.Available(all, obtainable);
  if (obtainable > total) {
    const uint32_t granted = exmanager_.Allocate(handle, total);
    if (granted >= total) {
      header.kind = kExpandedStore;
      header.granted_size = granted;
      backing_handle = handle;
      return true;
    }
  }
  const uint32_t free_bytes = dxmanager_.DiskFree();
  if (free_bytes > total) {
    header.kind = kSwapFileStore;
    // No size is kept because a file grows as it is written. If no file could be made the handle
    // is 0, and the first page move halts the program.
    header.granted_size = 0;
    backing_handle = dxmanager_.CreateSwapFile();
    return true;
  }
  console_.Write(" available disk space is ");
  console_.WriteCardinal(free_bytes, 14);
  console_.Write(" for request ");
  console_.WriteCardinal(total, 14);
  console_.WriteLine(" byte");
  return false;
}

bool ESCALIER::OpenEscalier(platform::FarPtr& esc, uint16_t page_size, uint16_t item_count,
                            platform::FarPtr buffer, uint16_t slot_count) {
  const uint32_t page = page_size + (page_size & 1u);
  // Slots must fit a header and their pages one segment, or pages would overlap.
  if (page > kMaxPageSize || slot_count == 0 || slot_count > kMaxSlots ||
      buffer.offset + static_cast<uint32_t>(slot_count) * page > 0x10000)
    return true;
  const uint16_t header_size = static_cast<uint16_t>(kSlotBytes * slot_count + kHeaderBase);
  // Cannot overflow: 65535 items of 65534 bytes stay below 4 GiB.
  const uint32_t total = item_count * page;

  // The header size stands for the slot count. The new header is allocated first, so that running
  // out of heap leaves the old escalier as it was.
  if (esc.IsNil() || Header(esc).header_size != header_size) {
    platform::FarPtr fresh = platform::kNil;
    storage_.Allocate(fresh, header_size);
    if (fresh.IsNil()) return true;
    Escalier& header = Header(fresh);
    header = Escalier{header_size, kNoStore, 0, 0, slot_count, 0};
    ResetSlots(fresh, buffer, 0);
    if (!esc.IsNil()) {
      // A header of another slot count is replaced; its backing block moves
      // over so that it is reused or freed below instead of being lost.
      const Escalier old = Header(esc);
      header.kind = old.kind;
      header.granted_size = old.granted_size;
      Slot(fresh, 1).store_place.handle = Slot(esc, 1).store_place.handle;
      storage_.Deallocate(esc, old.header_size);
    }
    esc = fresh;
  }

  loaded_.Forget(esc);
  runs_.fill(PageRun{});  // the staging buffer is about to hold new pages
  Escalier& header = Header(esc);
  uint16_t backing_handle = Slot(esc, 1).store_place.handle;
  // Until pages are set up the escalier has no items, so a failure below
  // never leaves slots pointing at a block that is gone.
  header.item_count = 0;
  header.page_size = static_cast<uint16_t>(page);
  ResetSlots(esc, buffer, backing_handle);
  // A store kept from an earlier opening stays with the header.
  if (total == 0) return false;

  // A file is not checked, since it can grow; a memory block that is large enough is kept.
  if ((header.kind == kExtendedStore || header.kind == kExpandedStore) &&
      header.granted_size < total) {
    if (header.kind == kExtendedStore) {
      if (xmanager_.Free(backing_handle)) termination_.Halt(kExtendedFreeFailed);
    } else if (exmanager_.Free(backing_handle)) {
      termination_.Halt(kExpandedFreeFailed);
    }
    header.kind = kNoStore;
    header.granted_size = 0;
    backing_handle = 0;
    ResetSlots(esc, buffer, 0);
  }
  if (header.kind == kNoStore) {
    if (!ObtainBlock(header, total, backing_handle)) return true;
  }

  header.item_count = item_count;
  ResetSlots(esc, buffer, backing_handle);
  // Every page starts as the first slot's buffer: the staging buffer holds
  // as many copies of it as fit, and each move writes that many pages.
  const platform::FarPtr first_page = PlaceFarPtr(Slot(esc, 1).memory_place);
  const uint32_t per_move = std::max<uint32_t>(1, kStagingBytes / page);
  for (uint32_t k = 0; per_move > 1 && k < per_move; ++k)
    memory_.Copy(staging_.Plus(static_cast<uint16_t>(k * page)), first_page, page);
  // When two pages do not fit in the staging buffer, the caller's first page is written directly.
  const BlockAddress source = per_move > 1 ? MemoryPlace(staging_) : MemoryPlace(first_page);
  // The counter has 32 bits so that it can pass 65535 and end the loop. With 10 items and 4 pages
  // a move, the moves carry 4, 4 and 2.
  for (uint32_t item = 1; item <= item_count; item += per_move) {
    const uint32_t pages = std::min<uint32_t>(per_move, item_count - item + 1);
    Transfer(header.kind, static_cast<uint16_t>(pages * page), source,
             BlockAddress{backing_handle, (item - 1u) * page});
  }
  return false;
}

// Returns the slot from 1, or 0 when nothing is held: a NIL escalier, an item beyond the count, or
// item 0, which empties all slots into the store. A later fetch may reuse the slot, so its number
// must not be kept across one.
uint16_t ESCALIER::FetchItem(platform::FarPtr esc, uint16_t item) {
  if (esc.IsNil()) return 0;
  const Escalier& header = Header(esc);
  if (item > header.item_count) return 0;
  const uint16_t n = header.slot_count;

  if (item == 0) {
    for (uint16_t k = 1; k <= n; ++k) {
      EscalierSlot& slot = Slot(esc, k);
      if (slot.item != 0) {
        WriteBack(esc, k);
        slot.item = 0;
      }
      slot.order = k;
    }
    return 0;
  }

  uint16_t holder = 0;
  for (uint16_t k = 1; k <= n && holder == 0; ++k) {
    if (Slot(esc, k).item == item) holder = k;
  }
  if (holder != 0) {
    // A hit moves no bytes; only the use list changes.
    if (Slot(esc, n).order != holder) {
      uint16_t entry = 1;
      while (entry < n && Slot(esc, entry).order != holder) ++entry;
      MoveToEnd(esc, entry);
    }
    return holder;
  }

  const uint16_t victim = Slot(esc, 1).order;
  MoveToEnd(esc, 1);
  EscalierSlot& slot = Slot(esc, victim);
  // Must come before the item and store offset change, because the write goes to the old place.
  if (slot.item != 0) WriteBack(esc, victim);
  slot.item = item;
  slot.store_place.offset = (item - 1u) * header.page_size;
  ReadPage(esc, victim);
  loaded_.Loaded(esc, victim, item, SlotBytes(esc, victim));
  return victim;
}

std::span<const uint8_t> ESCALIER::SlotBytes(platform::FarPtr esc, uint16_t k) {
  return memory_.Bytes(PlaceFarPtr(Slot(esc, k).memory_place), Header(esc).page_size);
}

void ESCALIER::WriteBack(platform::FarPtr esc, uint16_t k) {
  const EscalierSlot& slot = Slot(esc, k);
  // A page read and left as it was is not moved back.
  if (loaded_.Unchanged(esc, k, slot.item, SlotBytes(esc, k))) return;
  const uint16_t page = Header(esc).page_size;
  Transfer(Header(esc).kind, page, slot.memory_place, slot.store_place);
  // A run may hold the same page; left alone, it would give back the old bytes at a later fetch.
  if (const PageRun* run = RunHolding(esc, slot.item))
    memory_.Copy(RunPage(*run, slot.item, page), PlaceFarPtr(slot.memory_place), page);
}

void ESCALIER::ReadPage(platform::FarPtr esc, uint16_t k) {
  const Escalier& header = Header(esc);
  const EscalierSlot& slot = Slot(esc, k);
  const uint16_t page = header.page_size;
  // The page size is not 0 here, because such a store has no items and FetchItem returns earlier.
  const uint16_t per_run = kRunBytes / page;
  const PageRun* run = RunHolding(esc, slot.item);
  if (run == nullptr) {
    if (per_run < 2) {
      Transfer(header.kind, page, slot.store_place, slot.memory_place);
      return;
    }
    // The store's run, else the one replaced next, takes the pages from
    // this item on.
    PageRun* taken = &runs_[next_run_];
    for (PageRun& r : runs_)
      if (r.store == esc.Linear().value) taken = &r;
    // Moves on also when a store refills its own run and that run was next, so the pages just read
    // are not the first to be replaced.
    if (taken == &runs_[next_run_]) next_run_ = (next_run_ + 1) % kRuns;
    // At item 9 of 10 with 8 pages a run, only 2 are read.
    const uint16_t count =
        std::min<uint16_t>(per_run, static_cast<uint16_t>(header.item_count - slot.item + 1));
    *taken = PageRun{esc.Linear().value, slot.item, count};
    Transfer(header.kind, static_cast<uint16_t>(count * page), slot.store_place,
             MemoryPlace(RunPage(*taken, slot.item, page)));
    run = taken;
  }
  memory_.Copy(PlaceFarPtr(slot.memory_place), RunPage(*run, slot.item, page), page);
}

ESCALIER::PageRun* ESCALIER::RunHolding(platform::FarPtr esc, uint16_t item) {
  const uint32_t store = esc.Linear().value;
  for (PageRun& run : runs_)
    if (run.store == store && item >= run.first && item - run.first < run.count) return &run;
  return nullptr;
}

platform::FarPtr ESCALIER::RunPage(const PageRun& run, uint16_t item, uint16_t page_size) const {
  // The run's index picks its part of the staging buffer: in the second run, starting at item 5
  // with 256-byte pages, item 7 lies at kRunBytes + 512.
  const auto index = static_cast<uint16_t>(&run - runs_.data());
  return staging_.Plus(static_cast<uint16_t>(index * kRunBytes + (item - run.first) * page_size));
}

// Gives up the store without writing changed slots back; FetchItem with item 0 does that. A failed
// release is only reported: the header is freed and esc set to NIL all the same.
bool ESCALIER::QuitEscalier(platform::FarPtr& esc) {
  if (esc.IsNil()) return false;
  const Escalier header = Header(esc);
  const uint16_t handle = Slot(esc, 1).store_place.handle;
  bool failed = false;
  switch (header.kind) {
    case kSwapFileStore:
      failed = dxmanager_.CloseSwapFile(handle);
      break;
    case kExpandedStore:
      failed = exmanager_.Free(handle);
      break;
    case kExtendedStore:
      failed = xmanager_.Free(handle);
      break;
    default:
      break;
  }
  loaded_.Forget(esc);
  storage_.Deallocate(esc, header.header_size);
  esc = platform::kNil;
  return failed;
}

}  // namespace qv::storage
