/*
 * Turns the font's text into bitmaps, one line at a time: a header selects a glyph and the lines
 * after it fill its rows. A header is accepted only when the glyph before it is complete.
 */
#include "libraries/kenstrel/font.h"

#include <charconv>

#include "runtime/text_lines.h"

namespace libraries::kenstrel {

bool Font::Parse(std::string_view text, std::string& bad_line) {
  glyphs_ = {};
  glyph_count_ = 0;
  int glyph = -1;
  // Starts as if a glyph were complete, so that the first header passes the same check as later
  // ones.
  uint16_t row = kGlyphHeight;
  for (const std::string_view line : qv::runtime::TextLines(text)) {
    if (line.empty() || line.front() == '*') continue;
    if (line.starts_with("CH ")) {
      unsigned code = 0;
      const auto digits = line.substr(3);
      const auto [stop, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code);
      if (error != std::errc() || stop != digits.data() + digits.size() || code > 255 ||
          row != kGlyphHeight) {
        bad_line = line;
        return false;
      }
      glyph = static_cast<int>(code);
      row = 0;
      ++glyph_count_;
      continue;
    }
    if (glyph < 0 || row >= kGlyphHeight || line.size() != kGlyphWidth) {
      bad_line = line;
      return false;
    }
    uint8_t bits = 0;
    // The leftmost character is bit 7: "#..#...." gives 80h | 10h = 90h.
    for (size_t i = 0; i < kGlyphWidth; ++i)
      if (line[i] == '#') bits |= static_cast<uint8_t>(0x80 >> i);
    glyphs_[static_cast<size_t>(glyph)][row++] = bits;
  }
  if (row != kGlyphHeight) {
    bad_line = "a glyph with fewer than 14 rows at the end";
    return false;
  }
  return true;
}

}  // namespace libraries::kenstrel
