// ColumnMap: what each source column of the file being converted feeds, one
// entry per source column, counted from 1. The entries live in the root
// loader's heap like every other allocation of the program, zero-filled when
// allocated (an entry of 0 is a source column that is not imported). Reading
// an entry outside the map gives the zero entry and writing one is ignored,
// so no cell, field or tuple of a file can reach past the map.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/machine/memory.h"
#include "runtime/storage_selector.h"

namespace qv::converters {

template <class Entry>
class ColumnMap {
  static_assert(std::is_trivially_copyable_v<Entry> && alignof(Entry) == 1,
                "map entries are packed records");

 public:
  ColumnMap(platform::Memory& memory, runtime::StorageSelector& heap)
      : memory_(memory), heap_(heap) {}
  ColumnMap(const ColumnMap&) = delete;
  ColumnMap& operator=(const ColumnMap&) = delete;

  // A map of `count` entries fits one heap block.
  static bool Fits(uint32_t count) {
    return count >= 1 && count <= 0xFFFF / static_cast<uint32_t>(sizeof(Entry));
  }

  // Frees any earlier map, then allocates `count` zero-filled entries.
  // False when the map does not fit one heap block or the heap has no room.
  bool Allocate(uint32_t count) {
    Free();
    if (!Fits(count)) return false;
    const uint32_t bytes = count * static_cast<uint32_t>(sizeof(Entry));
    platform::FarPtr block;
    heap_.Allocate(block, static_cast<uint16_t>(bytes));
    if (block.IsNil()) return false;
    memory_.Fill(block, bytes, 0);
    base_ = block;
    count_ = static_cast<uint16_t>(count);
    return true;
  }

  void Free() {
    if (base_.IsNil()) return;
    heap_.Deallocate(base_, static_cast<uint16_t>(count_ * sizeof(Entry)));
    base_ = platform::kNil;
    count_ = 0;
  }

  bool allocated() const { return !base_.IsNil(); }
  uint16_t count() const { return count_; }
  bool Contains(uint32_t source) const { return source >= 1 && source <= count_; }

  Entry Get(uint32_t source) const {
    if (!Contains(source)) return Entry{};
    return memory_.At<Entry>(Address(source));
  }
  void Set(uint32_t source, const Entry& entry) {
    if (Contains(source)) memory_.At<Entry>(Address(source)) = entry;
  }

 private:
  platform::FarPtr Address(uint32_t source) const {
    return base_.Plus(static_cast<uint16_t>((source - 1) * sizeof(Entry)));
  }

  platform::Memory& memory_;
  runtime::StorageSelector& heap_;
  platform::FarPtr base_;
  uint16_t count_ = 0;
};

// The entry of the DIF, WKS and SYLK converters: the column number that the
// source column feeds.
struct __attribute__((packed)) SourceColumn {
  uint16_t column;
};
static_assert(sizeof(SourceColumn) == 2);

}  // namespace qv::converters
