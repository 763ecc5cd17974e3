// Draws the graphics adapter's picture on a terminal through libchafa: as
// kitty graphics or sixels where the terminal said it has them, otherwise as
// Unicode symbols (blocks, sextants, braille) in the sixteen colours of the
// terminal, one symbol and two colours per character cell. The picture
// fills the space given, keeping the adapter's 640:350 shape on cells twice
// as high as they are wide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/graphics_frame.h"

namespace platform::display {

enum class PictureMethod { kSymbols, kSixels, kKitty };

// What to send to the terminal to learn whether it shows pictures: a kitty
// graphics query, then a primary device attributes request, which every
// terminal answers (so the answer ends at its "c").
std::string_view PictureQuery();
// The method an answer to PictureQuery offers: kitty when the kitty query
// was answered OK, sixels when the device attributes list 4, else symbols.
PictureMethod MethodOfAnswer(std::string_view answer);

struct SymbolCell {
  uint32_t character = ' ';  // Unicode
  uint8_t foreground = 0;    // colours 0 to 15 of the terminal
  uint8_t background = 0;
};

struct SymbolPicture {
  uint16_t columns = 0;
  uint16_t rows = 0;
  std::vector<SymbolCell> cells;  // rows x columns
};

// The cell grid of at most columns x rows cells that shows the frame.
SymbolPicture RenderSymbols(const GraphicsFrame& frame, uint16_t columns, uint16_t rows);

// The escape sequences that draw the frame as kitty graphics or sixels over
// at most columns x rows cells, from the cursor position.
std::string RenderPixels(const GraphicsFrame& frame, PictureMethod method, uint16_t columns,
                         uint16_t rows);

}  // namespace platform::display
