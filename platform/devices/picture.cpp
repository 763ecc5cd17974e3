/*
 * Turns a picture's cells into UTF-8 lines, each cut behind its last cell that is neither a space
 * nor a zero byte.
 */
#include "platform/devices/picture.h"

#include "platform/machine/code_page.h"

namespace platform::devices {

std::string PictureText(const Picture& picture) {
  std::string text;
  for (uint16_t row = 0; row < picture.rows; ++row) {
    std::string line;
    // A length in bytes, not columns, as one cell may append several bytes of UTF-8.
    size_t kept = 0;
    for (uint16_t column = 0; column < picture.columns; ++column) {
      const size_t at = static_cast<size_t>(row) * picture.columns + column;
      const uint8_t character = at < picture.cells.size() ? picture.cells[at].character : ' ';
      AppendUtf8(line, Cp437ToUnicode(character));
      if (character != ' ' && character != 0) kept = line.size();
    }
    line.resize(kept);
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace platform::devices
