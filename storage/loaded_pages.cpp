#include "storage/loaded_pages.h"

#include <algorithm>

namespace qv::storage {

void LoadedPages::Loaded(platform::FarPtr store, uint16_t window, uint32_t page,
                         std::span<const uint8_t> bytes) {
  Copy& copy = copies_[{store.Linear().value, window}];
  copy.page = page;
  copy.bytes.assign(bytes.begin(), bytes.end());
}

bool LoadedPages::Unchanged(platform::FarPtr store, uint16_t window, uint32_t page,
                            std::span<const uint8_t> bytes) const {
  const auto found = copies_.find({store.Linear().value, window});
  return found != copies_.end() && found->second.page == page &&
         std::equal(bytes.begin(), bytes.end(), found->second.bytes.begin(),
                    found->second.bytes.end());
}

void LoadedPages::Forget(platform::FarPtr store) {
  const uint32_t linear = store.Linear().value;
  copies_.erase(copies_.lower_bound({linear, 0}), copies_.upper_bound({linear, 0xFFFF}));
}

}  // namespace qv::storage
