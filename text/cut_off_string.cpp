/*
 * Copies a bounded stretch of text into a NUL-terminated piece and returns what follows it, which
 * can be passed in again for the next piece.
 */
#include "text/cut_off_string.h"

#include "text/conver_token.h"

namespace qv::text {

std::optional<std::span<const char>> CutOff(std::span<const char> source, uint16_t n,
                                            std::span<char> piece) {
  std::size_t kept = 0;
  std::size_t examined = 0;
  bool ended = false;
  while (examined < n) {
    if (examined == source.size()) {
      ended = true;
      break;
    }
    const char c = source[examined++];
    if (IsEndCharacter(c)) {
      ended = true;
      break;
    }
    // Characters beyond the piece's room still count towards n, so they are dropped.
    if (kept + 1 < piece.size()) piece[kept++] = c;
    ended = static_cast<unsigned char>(c) < ' ';
  }
  if (kept < piece.size()) piece[kept] = '\0';
  if (ended) return std::nullopt;
  return source.subspan(examined);
}

}  // namespace qv::text
