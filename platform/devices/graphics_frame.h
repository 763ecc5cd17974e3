// The picture of the PC's graphics adapter in its 640 x 350, 16-colour mode:
// one colour number (0 to 15) per pixel, row by row, and the adapter's
// default palette, the sixteen colours of the PC's text attributes; beside
// the pixels, the drawing record: each mark the graphics library drew since
// the mode was set (lines, fills, markers, texts, with their places, colours
// and patterns), in drawing order. The pixels and a vector file (SVG) are
// two readings of the record; a text display writes its texts as
// characters at their places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::devices {

inline constexpr uint16_t kGraphicsWidth = 640;
inline constexpr uint16_t kGraphicsHeight = 350;
inline constexpr uint16_t kGraphicsColours = 16;

struct Rgb {
  uint8_t red, green, blue;
};

// Colour n as the adapter shows it: black, blue, green, cyan, red, magenta,
// brown, light grey, then their bright forms.
inline constexpr std::array<Rgb, kGraphicsColours> kAdapterPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

enum class MarkKind : uint8_t { kLine = 0, kFill = 1, kMarker = 2, kText = 3 };

// One mark of the drawing record, in screen pixels (x right, y down; a
// pixel (x, y) is the square from x to x + 1). Every mark is drawn clipped
// to its clip rectangle, corners included.
struct DrawnMark {
  MarkKind kind = MarkKind::kLine;
  // line: from (x0, y0) to (x1, y1); fill: the corners (x0, y0), (x1, y1);
  // marker: centred on (x0, y0); text: its glyphs' top left at (x0, y0).
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint8_t colour = 0;  // 0 to 15
  // line: its style's bits, the top bit first, running from (x0, y0), a
  // bit a pixel step; fill: 8 rows of 8 bits repeated from the screen's
  // origin; marker: up to 16 rows of 8 bits centred on the point (the left
  // bit at x0 - 4, the top row at y0 - rows / 2). Empty: a solid line or
  // fill, or a marker of the default cross (3 pixels each way).
  std::vector<uint8_t> pattern;
  std::string text;     // code page 437, 8 x 14 pixels a character
  bool upward = false;  // the text runs upward from (x0, y0), glyph tops to the left
  int16_t clip_x0 = 0, clip_y0 = 0, clip_x1 = kGraphicsWidth - 1, clip_y1 = kGraphicsHeight - 1;
};

inline constexpr int kGlyphPixelsWide = 8;
inline constexpr int kGlyphPixelsHigh = 14;

// A text mark, unclipped: its characters from their glyphs' top left at
// (x, y), or running upward from (x, y).
inline DrawnMark TextMark(int16_t x, int16_t y, uint8_t colour, bool upward, std::string text) {
  DrawnMark mark{MarkKind::kText, x, y, x, y, colour};
  mark.text = std::move(text);
  mark.upward = upward;
  return mark;
}

struct GraphicsFrame {
  uint16_t width = kGraphicsWidth;
  uint16_t height = kGraphicsHeight;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{kGraphicsWidth} * kGraphicsHeight, 0);
  std::vector<DrawnMark> marks;  // the drawing record

  uint8_t At(uint16_t x, uint16_t y) const { return pixels[size_t{y} * width + x]; }
};

}  // namespace platform::devices
