// LoadedPages: what each window of a paged store held when it was loaded
// from the backing block, so that the store writes a window back only when
// its bytes changed. The copies belong to the program's module, never to the
// shared store headers: a window that an earlier program loaded has no copy
// here and is always written back.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>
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
    uint32_t page = 0;
    std::vector<uint8_t> bytes;
  };
  using Key = std::pair<uint32_t, uint16_t>;  // the header's linear address, the window
  std::map<Key, Copy> copies_;
};

}  // namespace qv::storage
