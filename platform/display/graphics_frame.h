// The picture of the PC's graphics adapter in its 640 x 350, 16-colour mode:
// one colour number (0 to 15) per pixel, row by row, and the adapter's
// default palette, the sixteen colours of the PC's text attributes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

struct GraphicsFrame {
  uint16_t width = kGraphicsWidth;
  uint16_t height = kGraphicsHeight;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{kGraphicsWidth} * kGraphicsHeight, 0);

  uint8_t At(uint16_t x, uint16_t y) const { return pixels[size_t{y} * width + x]; }
};

}  // namespace platform::display
