// Drawing on a picture: texts, framed boxes with a title and a shadow, and
// the word wrapping of window texts. Everything is clipped to the picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/picture.h"

namespace libraries::tamsolin {

class Canvas {
 public:
  explicit Canvas(platform::devices::Picture& picture) : picture_(picture) {}

  void Put(int row, int column, uint8_t character, uint8_t attribute);
  void SetAttribute(int row, int column, uint8_t attribute);
  // The text from (row, column), at most `width` cells, blank-filled to
  // `width` when `fill`.
  void Text(int row, int column, std::string_view text, uint8_t attribute, int width,
            bool fill = false);
  // A double-line frame filled with blanks, the title centred in its top
  // line, the hint in its bottom line, and a shadow to the right and below.
  void Box(int top, int left, int height, int width, uint8_t attribute, std::string_view title,
           std::string_view hint = {});

 private:
  bool Inside(int row, int column) const {
    return row >= 0 && column >= 0 && row < picture_.rows && column < picture_.columns;
  }
  platform::devices::Cell& At(int row, int column) {
    return picture_.cells[static_cast<size_t>(row) * picture_.columns + column];
  }

  platform::devices::Picture& picture_;
};

// The text broken into lines of at most `width` characters: at "|" and
// between words where it can, inside a word where it must.
std::vector<std::string> WrapText(std::string_view text, size_t width);

// The PC attribute with foreground and background exchanged.
constexpr uint8_t Inverse(uint8_t attribute) {
  return static_cast<uint8_t>(((attribute & 0x0F) << 4) | (attribute >> 4));
}

}  // namespace libraries::tamsolin
