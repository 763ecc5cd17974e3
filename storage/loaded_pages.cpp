#include "storage/loaded_pages.h"

#include <algorithm>

namespace qv::storage {

LoadedPages::Copy* LoadedPages::Find(uint32_t store, uint16_t window) {
  const auto found = std::find_if(copies_.begin(), copies_.end(), [&](const Copy& c) {
    return c.store == store && c.window == window;
  });
  return found == copies_.end() ? nullptr : &*found;
}

const LoadedPages::Copy* LoadedPages::Find(uint32_t store, uint16_t window) const {
  return const_cast<LoadedPages*>(this)->Find(store, window);
}

void LoadedPages::Loaded(platform::FarPtr store, uint16_t window, uint32_t page,
                         std::span<const uint8_t> bytes) {
  const uint32_t linear = store.Linear().value;
  Copy* copy = Find(linear, window);
  if (copy == nullptr) copy = &copies_.emplace_back(Copy{linear, window, 0, {}});
  copy->page = page;
  copy->bytes.assign(bytes.begin(), bytes.end());
}

bool LoadedPages::Unchanged(platform::FarPtr store, uint16_t window, uint32_t page,
                            std::span<const uint8_t> bytes) const {
  const Copy* copy = Find(store.Linear().value, window);
  return copy != nullptr && copy->page == page &&
         std::equal(bytes.begin(), bytes.end(), copy->bytes.begin(), copy->bytes.end());
}

void LoadedPages::Forget(platform::FarPtr store) {
  const uint32_t linear = store.Linear().value;
  std::erase_if(copies_, [&](const Copy& c) { return c.store == linear; });
}

}  // namespace qv::storage
