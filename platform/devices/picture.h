// The picture of the PC's text screen: character-and-attribute cells (code
// page 437 characters, PC text attributes: background in the high nibble,
// foreground in the low), row by row, and the cursor. The screen library
// composes it, the BIOS reads it from the video buffer, a display shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::devices {

struct __attribute__((packed)) Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  friend bool operator==(Cell, Cell) = default;
};
static_assert(sizeof(Cell) == 2);

struct Picture {
  uint16_t rows = 25;
  uint16_t columns = 80;
  std::vector<Cell> cells;  // rows x columns, row by row
  uint16_t cursor_row = 0;
  uint16_t cursor_column = 0;
  bool cursor_visible = false;
  bool insert_cursor = false;  // a thin cursor for insert mode, a block for overwrite
};

// Plain text of a picture: one line per row, code page 437 drawn as UTF-8,
// trailing blanks dropped.
std::string PictureText(const Picture& picture);

}  // namespace platform::devices
