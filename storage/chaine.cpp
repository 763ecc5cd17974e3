/*
 * Keeps a chain of equal-sized records of which one at a time sits in the caller's buffer. The
 * others lie in a memory block from one of two managers and, beyond its capacity, in a swap file.
 * A move stores the current record, changes the position, lets PlaceRecord work out where the new
 * one lives, and loads it. Positions count from 1, and 0 means that no record is current.
 */
#include "storage/chaine.h"

#include <algorithm>

namespace qv::storage {
namespace {

// The largest even 16-bit size; a request for 0xFFFF rounds up past it and is refused.
constexpr uint32_t kMaxRecordSize = 0xFFFE;
constexpr uint16_t kLastPosition = 0xFFFF;

// Whole records that fit the block: 1000 bytes hold three of 300. The record size must not be 0,
// which OpenChain sees to.
uint16_t Capacity(const Chain& c) {
  return static_cast<uint16_t>(std::min<uint32_t>(c.granted_size / c.record_size, 0xFFFF));
}

}  // namespace

CHAINE::CHAINE(platform::ImageSpace& space, XManager& xmanager, EXManager& exmanager,
               DXManager& dxmanager, runtime::StorageSelector& storage,
               runtime::Termination& termination)
    : memory_(space.machine().memory()),
      xmanager_(xmanager),
      exmanager_(exmanager),
      dxmanager_(dxmanager),
      storage_(storage),
      termination_(termination) {}

Chain& CHAINE::Header(platform::FarPtr chain) { return memory_.At<Chain>(chain); }

// Odd sizes are rounded up, 7 to 8. Opening a chain again empties it but keeps its memory block
// and swap file, with the capacity worked out anew for the new record size.
void CHAINE::OpenChain(platform::FarPtr& chain, uint16_t record_size, platform::FarPtr buffer) {
  const uint32_t size = record_size + (record_size & 1u);
  if (size == 0 || size > kMaxRecordSize) return;
  if (chain.IsNil()) {
    storage_.Allocate(chain, sizeof(Chain));
    if (chain.IsNil()) return;
    Header(chain) = Chain{};
  }
  loaded_.Forget(chain);
  Chain& c = Header(chain);
  c.record_size = static_cast<uint16_t>(size);
  c.buffer_place = MemoryPlace(buffer);
  c.capacity = Capacity(c);
  c.record_count = 0;
  c.position = 0;
}

void CHAINE::Transfer(const Chain& c, BlockAddress source, BlockAddress target) {
  if (c.in_file) {
    if (dxmanager_.Move(c.record_size, source, target) != 0)
      termination_.Halt(kChainFileMoveFailed);
  } else if (c.extended ? xmanager_.Move(c.record_size, source, target)
                        : exmanager_.Move(c.record_size, source, target)) {
    termination_.Halt(kChainMemoryMoveFailed);
  }
}

std::span<const uint8_t> CHAINE::Window(const Chain& c) {
  return memory_.Bytes(PlaceFarPtr(c.buffer_place), c.record_size);
}

void CHAINE::LoadRecord(platform::FarPtr chain, Chain& c) {
  Transfer(c, c.store_place, c.buffer_place);
  // Noted after the move, so that StoreRecord can compare the buffer with what was loaded.
  loaded_.Loaded(chain, 0, c.position, Window(c));
}

void CHAINE::StoreRecord(platform::FarPtr chain, Chain& c) {
  // A record read and left as it was is not moved back.
  if (loaded_.Unchanged(chain, 0, c.position, Window(c))) return;
  Transfer(c, c.buffer_place, c.store_place);
}

void CHAINE::GrowMemory(Chain& c) {
  const uint32_t need = static_cast<uint32_t>(c.record_size) * c.position;
  if (c.memory_handle == 0) {
    uint16_t handle = 0;
    uint32_t granted = xmanager_.Allocate(handle, need);
    bool extended = true;
    if (granted < need) {
      granted = exmanager_.Allocate(handle, need);
      extended = false;
    }
    if (granted >= need) {
      c.memory_handle = handle;
      c.granted_size = granted;
      c.extended = extended;
    }
  } else {
    // The block grows by half at a time, so that a long chain is not resized
    // record by record; when that much is not to be had, by what it needs.
    const auto resize = [&](uint32_t size) {
      return c.extended ? xmanager_.Resize(c.memory_handle, size)
                        : exmanager_.Resize(c.memory_handle, size);
    };
    // With 100-byte records, 1000 bytes granted and position 11, the need is 1100 and 1500 is
    // tried first. If both sizes are refused, the old grant and capacity stand, and PlaceRecord
    // turns to the file.
    const uint32_t ample = std::max(need, c.granted_size + c.granted_size / 2);
    uint32_t granted = resize(ample);
    if (granted == 0 && ample > need) granted = resize(need);
    if (granted != 0) c.granted_size = granted;
  }
  c.capacity = Capacity(c);
}

void CHAINE::PlaceRecord(Chain& c) {
  if (c.position == 0) return;
  // Once a swap file exists the block no longer grows. File offsets are counted from the capacity,
  // so changing it would misplace the records already there: with capacity 15 and 100-byte
  // records, position 17 lies at byte 100.
  if (c.file_handle == 0 && c.position > c.capacity) {
    GrowMemory(c);
    if (c.position > c.capacity) c.file_handle = dxmanager_.CreateSwapFile();
  }
  if (c.position > c.capacity) {
    if (c.file_handle == 0) termination_.Halt(kChainFileMoveFailed);
    c.store_place = BlockAddress{
        c.file_handle, static_cast<uint32_t>(c.position - c.capacity - 1) * c.record_size};
    c.in_file = 1;
  } else {
    c.store_place =
        BlockAddress{c.memory_handle, static_cast<uint32_t>(c.position - 1) * c.record_size};
    c.in_file = 0;
  }
}

void CHAINE::NextRecord(platform::FarPtr chain) {
  Chain& c = Header(chain);
  if (c.position > 0) StoreRecord(chain, c);
  // One more step would wrap the 16-bit position to 0.
  if (c.position == kLastPosition) termination_.Halt(kChainFileMoveFailed);
  ++c.position;
  PlaceRecord(c);
  // A step past the end appends a record. Nothing is loaded for it, so the buffer keeps its
  // contents until the caller fills it, and the next move stores them.
  if (c.record_count < c.position) {
    c.record_count = c.position;
  } else {
    LoadRecord(chain, c);
  }
}

void CHAINE::PreviousRecord(platform::FarPtr chain) {
  Chain& c = Header(chain);
  if (c.position == 0) return;
  StoreRecord(chain, c);
  --c.position;
  // Stepping back from record 1 stores it and leaves position 0, with the buffer as it was.
  if (c.position > 0) {
    PlaceRecord(c);
    LoadRecord(chain, c);
  }
}

void CHAINE::FirstRecord(platform::FarPtr chain) {
  Chain& c = Header(chain);
  // Storing first keeps edits even when record 1 is already current, as it is loaded again below.
  if (c.position != 0) StoreRecord(chain, c);
  c.position = 1;
  PlaceRecord(c);
  if (c.record_count != 0) LoadRecord(chain, c);
}

void CHAINE::LastRecord(platform::FarPtr chain) {
  Chain& c = Header(chain);
  if (c.position != 0) StoreRecord(chain, c);
  c.position = c.record_count;
  PlaceRecord(c);
  if (c.record_count != 0) LoadRecord(chain, c);
}

void CHAINE::CloseChain(platform::FarPtr& chain) {
  if (chain.IsNil()) return;
  const Chain c = Header(chain);
  if (c.memory_handle != 0) {
    if (c.extended) {
      xmanager_.Free(c.memory_handle);
    } else {
      exmanager_.Free(c.memory_handle);
    }
  }
  if (c.file_handle != 0) dxmanager_.CloseSwapFile(c.file_handle);
  // Forgotten before the header is released, as a later chain may get the same address.
  loaded_.Forget(chain);
  storage_.Deallocate(chain, sizeof(Chain));
  chain = platform::kNil;
}

}  // namespace qv::storage
