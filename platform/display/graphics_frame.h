// The picture of the PC's graphics adapter in its 640 x 350, 16-colour mode:
// one colour number (0 to 15) per pixel, row by row, and the adapter's
// default palette, the sixteen colours of the PC's text attributes. Beside
// the pixels, the texts drawn since the mode was set, so that a display
// without pictures can write them as characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::display {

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

// A text drawn in the 8 x 14 font: from its top left corner (x, y), or
// turned a quarter to the left, running upward from (x, y) with the glyphs'
// tops to the left. The characters are code page 437 bytes.
struct FrameText {
  int16_t x = 0;
  int16_t y = 0;
  uint8_t colour = 0;
  bool upward = false;
  std::string text;
};

inline constexpr uint16_t kFontWidth = 8;
inline constexpr uint16_t kFontHeight = 14;

struct GraphicsFrame {
  uint16_t width = kGraphicsWidth;
  uint16_t height = kGraphicsHeight;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{kGraphicsWidth} * kGraphicsHeight, 0);
  std::vector<FrameText> texts;  // in the order drawn

  uint8_t At(uint16_t x, uint16_t y) const { return pixels[size_t{y} * width + x]; }
};

}  // namespace platform::display
