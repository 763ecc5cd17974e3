// Pager: how a table's scroll offset (the entries above the first shown)
// moves a page back or forward. A page shows `lines` entries and moves by
// `lines - overlap`, so that the last `overlap` entries of a page stay in
// sight on the next; it moves by one entry at least. Forward moves only
// while entries lie beyond the page; back stops at the first entry, and
// goes there once the offset is within a page of it.
#pragma once

#include <cstdint>

namespace qv::charteditor {

struct Pager {
  uint16_t lines;
  uint16_t overlap;

  uint16_t Back(uint16_t first) const;
  uint16_t Forward(uint16_t first, uint16_t total) const;
};

}  // namespace qv::charteditor
