// What Kenstrel draws with: pixels through the video BIOS (INT 10h 0Ch) and
// rows of pixels through the adapter's span call (INT 10h FDh, see
// platform/bios/graphics_adapter.h), everything clipped to a frame.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "libraries/kenstrel/font.h"
#include "platform/devices/graphics_frame.h"
#include "platform/machine/machine.h"

namespace libraries::kenstrel {

inline constexpr int16_t kScreenWidth = 640;
inline constexpr int16_t kScreenHeight = 350;

class Raster {
 public:
  // `row_buffer`: 640 bytes of the library's data for the span call.
  Raster(platform::Machine& machine, platform::FarPtr row_buffer);

  // The frame drawing is clipped to, corners included, limited to the screen.
  void SetClip(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
  void ClipToScreen() { SetClip(0, 0, kScreenWidth - 1, kScreenHeight - 1); }

  void Pixel(int16_t x, int16_t y, uint8_t colour);
  // `pattern`: the line style's bytes up to its first 00 byte; empty: solid.
  void Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour,
            std::span<const uint8_t> pattern);
  // `shading`: 8 rows of 8 bits repeated over the area; empty: solid.
  void Fill(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour,
            std::span<const uint8_t> shading);
  // Up to 16 rows of 8 pixels centred on the point; empty: a small cross.
  void Marker(int16_t x, int16_t y, uint8_t colour, std::span<const uint8_t> shape);
  void Text(int16_t x, int16_t y, uint8_t colour, std::string_view text, const Font& font,
            bool upward);
  // A mark of the drawing record: drawn with its own clip, which stays set.
  void Draw(const platform::devices::DrawnMark& mark, const Font& font);
  // The mark's clip := the one set now.
  void ClipMark(platform::devices::DrawnMark& mark) const;
  // Row y's 640 pixels into the buffer in emulated memory.
  void ReadRow(uint16_t y, platform::FarPtr buffer);

 private:
  bool Inside(int x, int y) const {
    return x >= clip_x0_ && x <= clip_x1_ && y >= clip_y0_ && y <= clip_y1_;
  }
  void Span(uint16_t function, uint16_t x, uint16_t y, uint16_t count, platform::FarPtr buffer);

  platform::Machine& machine_;
  platform::FarPtr row_buffer_;
  int clip_x0_ = 0, clip_y0_ = 0, clip_x1_ = kScreenWidth - 1, clip_y1_ = kScreenHeight - 1;
};

}  // namespace libraries::kenstrel
