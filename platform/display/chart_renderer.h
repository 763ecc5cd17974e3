// Draws the graphics adapter's picture on a terminal through libchafa: as
// kitty graphics, sixels or an iTerm2 picture where the terminal has them,
// otherwise as Unicode symbols (blocks, braille) in the sixteen
// colours of the terminal, one symbol and two colours per character cell,
// with the chart's texts written over them as characters. FitPicture sizes
// the picture from the terminal's cells in pixels: as large as the window
// allows in the 4:3 shape the chart had on the PC's screen (whose 640 x 350
// pixels are not square), centred.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/graphics_frame.h"

namespace platform::display {

enum class PictureMethod { kSymbols, kSixels, kKitty, kIterm };

// What to send to the terminal to learn whether it shows pictures: a kitty
// graphics query, then a primary device attributes request, which every
// terminal answers (so the answer ends at its "c").
std::string_view PictureQuery();
// The method an answer to PictureQuery offers: kitty when the kitty query
// was answered OK, sixels when the device attributes list 4, else symbols.
PictureMethod MethodOfAnswer(std::string_view answer);
// iTerm2's own pictures where the environment names iTerm2 (its
// TERM_PROGRAM, or LC_TERMINAL, which ssh passes on); else the answer's.
PictureMethod MethodOfTerminal(const char* term_program, const char* lc_terminal,
                               std::string_view answer);

// What to send to learn the size of the terminal's cells in pixels when the
// window size leaves it out: the cell size (CSI 16 t), the text area's size
// (CSI 14 t), then a device attributes request that ends the answer.
std::string_view CellSizeQuery();

struct PixelSize {
  uint16_t width = 0;
  uint16_t height = 0;
};
using CellSize = PixelSize;
// Taken when the terminal tells nothing: a common cell of the usual fonts.
inline constexpr CellSize kDefaultCellSize = {10, 20};

// The cell size in an answer to CellSizeQuery for a window of columns x
// rows cells: the cell size itself, else the text area divided by the
// cells; {0, 0} when the answer has neither.
CellSize CellSizeOfAnswer(std::string_view answer, uint16_t columns, uint16_t rows);

// What to send to learn the largest sixel picture the terminal shows
// (xterm's graphics attributes, CSI ? 2 ; 1 S), then a device attributes
// request that ends the answer.
std::string_view SixelLimitQuery();
// The largest sixel picture in an answer to SixelLimitQuery; {0, 0}: none
// told.
PixelSize SixelLimitOfAnswer(std::string_view answer);
// xterm's own largest sixel picture (its maxGraphicSize resource) where it
// does not answer: a larger picture it leaves black.
inline constexpr PixelSize kXtermSixelLimit = {1000, 1000};

// Where the picture goes in a window of columns x rows cells.
struct PictureFit {
  uint16_t left = 0;  // cells before it
  uint16_t top = 0;
  uint16_t columns = 0;  // cells it covers
  uint16_t rows = 0;
};
// A picture in pixels keeps off the window's last row (a terminal scrolls
// when the cursor, left under the picture, would pass the bottom) and
// within the terminal's largest picture, when it told one.
PictureFit FitPicture(uint16_t window_columns, uint16_t window_rows, CellSize cell,
                      PictureMethod method, PixelSize largest = {});

struct SymbolCell {
  uint32_t character = ' ';  // Unicode
  uint8_t foreground = 0;    // the adapter's colours 0 to 15, numbered as
  uint8_t background = 0;    // the PC's text attributes number them
};

struct SymbolPicture {
  uint16_t columns = 0;
  uint16_t rows = 0;
  std::vector<SymbolCell> cells;  // rows x columns
};

// The frame as columns x rows symbol cells, its texts written over them as
// characters at the cells where they were drawn (upward texts down a column,
// in reading order), in their colour on the colour around them.
SymbolPicture RenderSymbols(const devices::GraphicsFrame& frame, uint16_t columns, uint16_t rows);

// The escape sequences that draw the frame as kitty graphics, sixels or an
// iTerm2 picture over
// columns x rows cells of the given size, from the cursor position: a
// picture of columns * cell.width x rows * cell.height pixels.
std::string RenderPixels(const devices::GraphicsFrame& frame, PictureMethod method,
                         uint16_t columns, uint16_t rows, CellSize cell);

}  // namespace platform::display
