/*
 * Keeps one byte copy per pair of store address and window, so that Unchanged() can compare a
 * window with what Loaded() last recorded. Both look the copy up through Find(), which remembers
 * the index of its last hit. After Forget() a store's windows count as changed until they are
 * loaded again.
 */
#include "storage/loaded_pages.h"

#include <algorithm>

namespace qv::storage {

// Forget() can shrink or shift the list under last_, so the index is range-checked and its entry
// compared again. The returned pointer holds only until a copy is added or erased.
const LoadedPages::Copy* LoadedPages::Find(uint32_t store, uint16_t window) const {
  const auto is = [&](const Copy& c) { return c.store == store && c.window == window; };
  // A fetch that misses asks twice for the same window: the write-back,
  // then the load.
  if (last_ < copies_.size() && is(copies_[last_])) return &copies_[last_];
  const auto found = std::find_if(copies_.begin(), copies_.end(), is);
  if (found == copies_.end()) return nullptr;
  last_ = static_cast<std::size_t>(found - copies_.begin());
  return &*found;
}

LoadedPages::Copy* LoadedPages::Find(uint32_t store, uint16_t window) {
  return const_cast<Copy*>(static_cast<const LoadedPages*>(this)->Find(store, window));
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
  // The four-iterator equal also compares lengths, so a span of another size counts as changed.
  return copy != nullptr && copy->page == page &&
         std::equal(bytes.begin(), bytes.end(), copy->bytes.begin(), copy->bytes.end());
}

void LoadedPages::Forget(platform::FarPtr store) {
  const uint32_t linear = store.Linear().value;
  std::erase_if(copies_, [&](const Copy& c) { return c.store == linear; });
}

}  // namespace qv::storage
