/*
 * Walks a list of records with only the current one in the caller's buffer. Each step writes the
 * buffer back, changes the position, has PlaceRecord turn it into a memory or file address and
 * then loads from there. Position, counts and handles live in the chain's header, while the single
 * read-ahead run and the note of what was loaded belong to the object and serve every chain.
 * OpenChain must come first, because it sets the record size the other steps divide by.
 */
#include "storage/chaine.h"

#include <algorithm>

namespace qv::storage {
namespace {

constexpr uint32_t kMaxRecordSize = 0xFFFE;
constexpr uint16_t kLastPosition = 0xFFFF;
// Records read ahead at a time (as many as fit).
constexpr uint16_t kRunBytes = 1024;

// The record size must not be 0. With 16384 bytes granted and 100-byte records the result is 163,
// and the 84 bytes left over stay unused.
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
      termination_(termination),
      run_buffer_(space.Reserve(kRunBytes)) {}

Chain& CHAINE::Header(platform::FarPtr chain) { return memory_.At<Chain>(chain); }

void CHAINE::OpenChain(platform::FarPtr& chain, uint16_t record_size, platform::FarPtr buffer) {
  // Computed in 32 bits so that 65535 rounds up to 65536 and is refused, instead of wrapping to 0.
  const uint32_t size = record_size + (record_size & 1u);
  if (size == 0 || size > kMaxRecordSize) return;
  if (chain.IsNil()) {
    storage_.Allocate(chain, sizeof(Chain));
    if (chain.IsNil()) return;
    Header(chain) = Chain{};
  }
  loaded_.Forget(chain);
  run_ = RecordRun{};
  Chain& c = Header(chain);
  c.record_size = static_cast<uint16_t>(size);
  c.buffer_place = MemoryPlace(buffer);
  c.capacity = Capacity(c);
  c.record_count = 0;
  c.position = 0;
}

void CHAINE::Transfer(const Chain& c, uint16_t length, BlockAddress source, BlockAddress target) {
  if (c.in_file) {
    if (dxmanager_.Move(length, source, target) != 0) termination_.Halt(kChainFileMoveFailed);
  } else if (c.extended ? xmanager_.Move(length, source, target)
                        : exmanager_.Move(length, source, target)) {
    termination_.Halt(kChainMemoryMoveFailed);
  }
}

bool CHAINE::RunHolds(platform::FarPtr chain, uint16_t position) const {
  return run_.chain == chain.Linear().value && position >= run_.first &&
         position - run_.first < run_.count;
}

platform::FarPtr CHAINE::RunRecord(const Chain& c) const {
  return run_buffer_.Plus(static_cast<uint16_t>((c.position - run_.first) * c.record_size));
}

void CHAINE::ReadRun(platform::FarPtr chain, Chain& c) {
  // The records from the current one to the end of the chain or of its
  // medium, as many as the run buffer holds.
  const uint16_t medium_end = c.in_file ? c.record_count : std::min(c.capacity, c.record_count);
  // A run must not cross from memory into the file, whose offsets start again at 0. With 100-byte
  // records 10 fit; at position 8 of 12 only 5 are read.
  const auto count = static_cast<uint16_t>(
      std::min<uint32_t>(kRunBytes / c.record_size, medium_end - c.position + 1u));
  Transfer(c, static_cast<uint16_t>(count * c.record_size), c.store_place,
           MemoryPlace(run_buffer_));
  run_ = RecordRun{chain.Linear().value, c.position, count};
}

std::span<const uint8_t> CHAINE::Window(const Chain& c) {
  return memory_.Bytes(PlaceFarPtr(c.buffer_place), c.record_size);
}

void CHAINE::LoadRecord(platform::FarPtr chain, Chain& c, bool ahead) {
  // A run pays only when two records fit, so records above 512 bytes are moved straight to the
  // buffer.
  if (!RunHolds(chain, c.position) && ahead && kRunBytes / c.record_size >= 2) ReadRun(chain, c);
  if (RunHolds(chain, c.position)) {
    memory_.Copy(PlaceFarPtr(c.buffer_place), RunRecord(c), c.record_size);
  } else {
    Transfer(c, c.record_size, c.store_place, c.buffer_place);
  }
  loaded_.Loaded(chain, 0, c.position, Window(c));
}

void CHAINE::StoreRecord(platform::FarPtr chain, Chain& c) {
  // A record read and left as it was is not moved back.
  if (loaded_.Unchanged(chain, 0, c.position, Window(c))) return;
  Transfer(c, c.record_size, c.buffer_place, c.store_place);
  // Without this a later step onto the record would load its old bytes from the run.
  if (RunHolds(chain, c.position))
    memory_.Copy(RunRecord(c), PlaceFarPtr(c.buffer_place), c.record_size);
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
    // If neither kind of memory grants enough, the capacity stays 0, which tells PlaceRecord to
    // start a swap file.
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
    // With 16384 bytes granted and 16400 needed, 24576 are asked for first.
    const uint32_t ample = std::max(need, c.granted_size + c.granted_size / 2);
    uint32_t granted = resize(ample);
    if (granted == 0 && ample > need) granted = resize(need);
    if (granted != 0) c.granted_size = granted;
  }
  c.capacity = Capacity(c);
}

void CHAINE::PlaceRecord(Chain& c) {
  if (c.position == 0) return;
  // Memory stops growing once there is a swap file: file offsets are counted from the capacity, so
  // a larger one would misplace the records already in the file.
  if (c.file_handle == 0 && c.position > c.capacity) {
    GrowMemory(c);
    if (c.position > c.capacity) c.file_handle = dxmanager_.CreateSwapFile();
  }
  if (c.position > c.capacity) {
    if (c.file_handle == 0) termination_.Halt(kChainFileMoveFailed);
    // With capacity 10, position 11 is at file offset 0 and position 13 at twice the record size.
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
  // One more step would wrap the 16-bit position to 0, which means no record.
  if (c.position == kLastPosition) termination_.Halt(kChainFileMoveFailed);
  ++c.position;
  PlaceRecord(c);
  if (c.record_count < c.position) {
    // The new record's bytes reach the store only when a later step leaves it.
    c.record_count = c.position;
  } else {
    LoadRecord(chain, c, true);
  }
}

void CHAINE::PreviousRecord(platform::FarPtr chain) {
  Chain& c = Header(chain);
  if (c.position == 0) return;
  StoreRecord(chain, c);
  --c.position;
  if (c.position > 0) {
    PlaceRecord(c);
    LoadRecord(chain, c, false);
  }
}

void CHAINE::FirstRecord(platform::FarPtr chain) {
  Chain& c = Header(chain);
  if (c.position != 0) StoreRecord(chain, c);
  c.position = 1;
  PlaceRecord(c);
  if (c.record_count != 0) LoadRecord(chain, c, false);
}

void CHAINE::LastRecord(platform::FarPtr chain) {
  Chain& c = Header(chain);
  if (c.position != 0) StoreRecord(chain, c);
  // An empty chain gets position 0, which PlaceRecord leaves alone.
  c.position = c.record_count;
  PlaceRecord(c);
  if (c.record_count != 0) LoadRecord(chain, c, false);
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
  // The heap may give this address to another chain, which must not inherit the note of what was
  // loaded.
  loaded_.Forget(chain);
  storage_.Deallocate(chain, sizeof(Chain));
  chain = platform::kNil;
}

}  // namespace qv::storage
