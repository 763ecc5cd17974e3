// LoadedPages: what each window of a paged store held when it was loaded
// from the backing block, so that the store writes a window back only when
// its bytes changed. The copies belong to the program's module, never to the
// shared store headers: a window that an earlier program loaded has no copy
// here and is always written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine/far_ptr.h"

namespace qv::storage {

class LoadedPages {
 public:
  // Window `window` of the store whose header is at `store` now holds page
  // `page` as the backing block has it.
  void Loaded(platform::FarPtr store, uint16_t window, uint32_t page,
              std::span<const uint8_t> bytes);
  // The window still holds that page exactly as loaded.
  bool Unchanged(platform::FarPtr store, uint16_t window, uint32_t page,
                 std::span<const uint8_t> bytes) const;
  // Forgets every window of the store (closed, or opened anew).
  void Forget(platform::FarPtr store);

 private:
  struct Copy {
    uint32_t store = 0;  // the header's linear address
    uint16_t window = 0;
    uint32_t page = 0;
    std::vector<uint8_t> bytes;
  };
  // A program has a handful of stores and windows: a short list searched
  // in line beats a tree on every fetch.
  Copy* Find(uint32_t store, uint16_t window);
  const Copy* Find(uint32_t store, uint16_t window) const;

  std::vector<Copy> copies_;
  mutable std::size_t last_ = 0;  // the copy found last
};

}  // namespace qv::storage
