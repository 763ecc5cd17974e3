/*
 * Draws text and framed boxes cell by cell and breaks long texts into lines. Text and Box send
 * every character through Put, and the shadow goes through SetAttribute; both test each cell, so a
 * shape partly off the picture keeps its visible part. Later writes replace earlier ones, which
 * lets Box lay its frame first and the title and hint over it. WrapText works on strings alone and
 * touches no picture.
 */
#include "libraries/tamsolin/canvas.h"

#include <algorithm>

namespace libraries::tamsolin {
namespace {

// Code page 437 double-line frame.
constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;
constexpr uint8_t kShadow = 0x08;

}  // namespace

void Canvas::Put(int row, int column, uint8_t character, uint8_t attribute) {
  if (Inside(row, column)) At(row, column) = platform::devices::Cell{character, attribute};
}

void Canvas::SetAttribute(int row, int column, uint8_t attribute) {
  if (Inside(row, column)) At(row, column).attribute = attribute;
}

void Canvas::Text(int row, int column, std::string_view text, uint8_t attribute, int width,
                  bool fill) {
  const int end = fill ? width : std::min<int>(width, static_cast<int>(text.size()));
  for (int i = 0; i < end; ++i) {
    const uint8_t character =
        i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
    // A zero byte in the text is drawn as a blank.
    Put(row, column + i, character == 0 ? ' ' : character, attribute);
  }
}

void Canvas::Box(int top, int left, int height, int width, uint8_t attribute,
                 std::string_view title, std::string_view hint) {
  const int bottom = top + height - 1;
  const int right = left + width - 1;
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      uint8_t character = ' ';
      const bool edge_row = row == top || row == bottom;
      const bool edge_column = column == left || column == right;
      if (edge_row && edge_column)
        character = row == top ? (column == left ? kTopLeft : kTopRight)
                               : (column == left ? kBottomLeft : kBottomRight);
      else if (edge_row)
        character = kHorizontal;
      else if (edge_column)
        character = kVertical;
      Put(row, column, character, attribute);
    }
  auto centred = [&](int row, std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    // Below width 5 no text character would fit between the corners and the two blanks, and width
    // - 4 must stay positive for substr. With width 20 a 6-character title becomes 8 cells
    // starting at left + 6.
    if (first == std::string_view::npos || width < 5) return;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const std::string shown = " " + std::string(text.substr(0, width - 4)) + " ";
    Text(row, left + (width - static_cast<int>(shown.size())) / 2, shown, attribute,
         static_cast<int>(shown.size()));
  };
  centred(top, title);
  centred(bottom, hint);
  // The shadow changes attributes only, so the characters beneath stay readable. It starts one
  // cell in from the top and left to look offset.
  for (int row = top + 1; row <= bottom + 1; ++row) SetAttribute(row, right + 1, kShadow);
  for (int column = left + 1; column <= right + 1; ++column)
    SetAttribute(bottom + 1, column, kShadow);
}

std::vector<std::string> WrapText(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  size_t start = 0;
  // The <= gives an empty text one empty line, and a closing "|" an empty last line.
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(start, end - start);
    do {
      if (paragraph.size() <= width) {
        lines.emplace_back(paragraph);
        break;
      }
      // The search includes position width, so words that fill the line exactly stay whole: "save
      // the file" at width 8 is cut at 8, giving "save the" and "file".
      size_t cut = paragraph.rfind(' ', width);
      // A cut at 0 would remove nothing useful and add an empty line; cutting at width always
      // makes progress.
      if (cut == std::string_view::npos || cut == 0) cut = width;
      std::string line(paragraph.substr(0, cut));
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
      paragraph.remove_prefix(cut);
      while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
    } while (!paragraph.empty());
    start = end + 1;
  }
  return lines;
}

}  // namespace libraries::tamsolin
