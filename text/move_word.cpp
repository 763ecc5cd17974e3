/*
 * Clears and copies byte blocks in place in the machine's memory.
 */
#include "text/move_word.h"

namespace qv::text {

void ClearBytes(platform::Memory& memory, platform::FarPtr target, uint16_t n) {
  memory.Fill(target, n, 0);
}

void CopyBytes(platform::Memory& memory, platform::FarPtr target, platform::FarPtr source,
               uint16_t n) {
  const auto from = memory.Bytes(source, n);
  const auto to = memory.Bytes(target, n);
  // Ascending order matters: with target = source + 1, A B C D becomes A A A A for n = 3.
  for (uint16_t i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace qv::text
