// CHAINE: a growable sequence of fixed-size records, read and written one at
// a time through the caller's record buffer. Records fill one block of
// extended (else expanded) memory that grows by whole units as records are
// appended; once it cannot grow, the rest go to a swap file. Stepping
// forward reads records in runs, so that a walk moves few blocks. The header
// is plain data on the heap, so a chain outlives the program that made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/machine/far_ptr.h"
#include "platform/machine/image.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/block_address.h"
#include "storage/dxmanager.h"
#include "storage/exmanager.h"
#include "storage/loaded_pages.h"
#include "storage/xmanager.h"

namespace qv::storage {

struct __attribute__((packed)) Chain {
  uint32_t granted_size;  // of the memory block; 0 while there is none
  uint16_t memory_handle;
  uint16_t file_handle;
  uint16_t record_size;  // even
  uint16_t capacity;     // records that fit in the memory block
  uint16_t record_count;
  uint16_t position;  // current record from 1; 0 = none
  uint8_t in_file;    // the current record lies in the swap file
  uint8_t extended;   // the memory block is XMS (else EMS)
  BlockAddress buffer_place;
  BlockAddress store_place;  // where the current record lives
};
static_assert(sizeof(Chain) == 30);
static_assert(offsetof(Chain, memory_handle) == 4);
static_assert(offsetof(Chain, record_size) == 8);
static_assert(offsetof(Chain, position) == 14);
static_assert(offsetof(Chain, in_file) == 16);
static_assert(offsetof(Chain, buffer_place) == 18);
static_assert(offsetof(Chain, store_place) == 24);

// Exit codes of failed transfers. A record that can be placed nowhere (no
// memory covers it and no swap file could be made, or it would be record
// 65536) counts as a failed swap-file transfer: it ends the program before
// any byte of it moves.
inline constexpr uint8_t kChainMemoryMoveFailed = 138;
inline constexpr uint8_t kChainFileMoveFailed = 139;

class CHAINE {
 public:
  CHAINE(platform::ImageSpace& space, XManager& xmanager, EXManager& exmanager,
         DXManager& dxmanager, runtime::StorageSelector& storage,
         runtime::Termination& termination);

  // Makes the chain empty for the record size (odd sizes are made even) and
  // buffer, keeping any memory block and swap file it has. A NIL chain gets a
  // new header; it stays NIL when the heap is exhausted. A record size of 0,
  // or one that is not a 16-bit even count once rounded, changes nothing.
  void OpenChain(platform::FarPtr& chain, uint16_t record_size, platform::FarPtr buffer);
  // Stores the current record, steps on and loads it; past the end it
  // appends a record, which starts with what the buffer holds.
  void NextRecord(platform::FarPtr chain);
  // Stores the current record and steps back, loading; from record 1 to
  // position 0, loading nothing.
  void PreviousRecord(platform::FarPtr chain);
  void FirstRecord(platform::FarPtr chain);
  void LastRecord(platform::FarPtr chain);
  // Frees the memory block, closes the swap file (it stays on disk) and
  // releases the header; chain is NIL afterwards. Failures are ignored.
  void CloseChain(platform::FarPtr& chain);

 private:
  Chain& Header(platform::FarPtr chain);
  // Sets the store place of the current position, growing the memory block
  // or starting the swap file when the position is beyond the capacity.
  void PlaceRecord(Chain& c);
  void GrowMemory(Chain& c);
  // The window's bytes.
  std::span<const uint8_t> Window(const Chain& c);
  // Loads the current record into the window; stepping forward (`ahead`),
  // with a run of the records from it on when the run held does not have it.
  void LoadRecord(platform::FarPtr chain, Chain& c, bool ahead);
  // Writes the window back unless it still holds the record as loaded.
  void StoreRecord(platform::FarPtr chain, Chain& c);
  void Transfer(const Chain& c, uint16_t length, BlockAddress source, BlockAddress target);

  // A run of consecutive records of one chain, read from one medium in one
  // move into the run buffer and kept as the store has them (a write-back
  // goes to both), so that stepping forward copies the records from here.
  // It belongs to this program's module and is forgotten when a chain is
  // opened.
  struct RecordRun {
    uint32_t chain = 0;  // the header's linear address; 0 for none
    uint16_t first = 0;  // its first position
    uint16_t count = 0;
  };
  bool RunHolds(platform::FarPtr chain, uint16_t position) const;
  // Where the run keeps the current record.
  platform::FarPtr RunRecord(const Chain& c) const;
  void ReadRun(platform::FarPtr chain, Chain& c);

  platform::Memory& memory_;
  XManager& xmanager_;
  EXManager& exmanager_;
  DXManager& dxmanager_;
  runtime::StorageSelector& storage_;
  runtime::Termination& termination_;
  LoadedPages loaded_;
  platform::FarPtr run_buffer_;
  RecordRun run_;
};

}  // namespace qv::storage
