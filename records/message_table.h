// A table of numbered message texts as every program of a run and the
// screen library read it:
//   offset 0        count (CARDINAL): the highest message number
//   offset 2+4(n-1) far pointer to the NUL-terminated text of message n
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/machine/memory.h"

namespace qv::records {

struct __attribute__((packed)) MessageTable {
  uint16_t count;  // followed by `count` far pointers
};
static_assert(sizeof(MessageTable) == 2);

// The longest text shown, with or without its parameter.
inline constexpr std::size_t kMessageRoom = 256;

// Where the far pointer of entry n (1 to the count) is.
inline platform::FarPtr MessageEntryCell(platform::FarPtr table, uint16_t n) {
  return table.Plus(static_cast<uint16_t>(sizeof(MessageTable) + 4u * (n - 1u)));
}

// The count of a table; 0 for NIL.
inline uint16_t MessageCount(platform::Memory& memory, platform::FarPtr table) {
  return table.IsNil() ? 0 : memory.At<MessageTable>(table).count;
}

// The text pointer of entry n; NIL when n is 0 or above the count.
inline platform::FarPtr MessageAddress(platform::Memory& memory, platform::FarPtr table,
                                       uint16_t n) {
  if (n == 0 || n > MessageCount(memory, table)) return platform::kNil;
  return memory.Pointer(MessageEntryCell(table, n));
}

// The text of message n, at most kMessageRoom characters; empty when the
// table has no text for it.
inline std::string MessageString(platform::Memory& memory, platform::FarPtr table, uint16_t n) {
  const platform::FarPtr text = MessageAddress(memory, table, n);
  return text.IsNil() ? std::string() : memory.String(text, kMessageRoom);
}

}  // namespace qv::records
