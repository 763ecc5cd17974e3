// Kenstrel's 8 x 14 font, read from its text file KENSTREL.FNT (written by
// tools/font/make_kenstrel_font.py): "*" lines are comments; "CH n" starts
// the glyph of code page 437 character n, followed by 14 rows of 8 pixels,
// "#" set and anything else clear. Characters the file leaves out draw as
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace libraries::kenstrel {

inline constexpr uint16_t kGlyphWidth = 8;
inline constexpr uint16_t kGlyphHeight = 14;
inline constexpr const char* kFontFileName = "KENSTREL.FNT";

using Glyph = std::array<uint8_t, kGlyphHeight>;  // a byte a row, the top bit leftmost

class Font {
 public:
  // Reads the file's text; false, with the offending line in `bad_line`,
  // at the first line that is neither a comment, a glyph header nor a row.
  bool Parse(std::string_view text, std::string& bad_line);
  const Glyph& Of(uint8_t character) const { return glyphs_[character]; }
  uint16_t glyph_count() const { return glyph_count_; }

 private:
  std::array<Glyph, 256> glyphs_{};
  uint16_t glyph_count_ = 0;
};

}  // namespace libraries::kenstrel
