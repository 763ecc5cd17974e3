// The 8-byte cell that data, relation operands and transform operands share:
// either a text of up to 8 characters (NUL-padded), or a number: the first
// four bytes 0 and the REAL in bytes 4 to 7. In relation operands only, a
// first word of 1 makes it a column reference with the column number in the
// second word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "records/record_text.h"

namespace qv::records {

struct __attribute__((packed)) DataCell {
  char bytes[8];
};
static_assert(sizeof(DataCell) == 8);

// A transform operand: a variable name, or (first word 0) a constant REAL in
// bytes 4 to 7. An all-zero operand is the constant 0.0.
using Operand = DataCell;

inline uint16_t CellWord(const DataCell& cell, std::size_t index) {
  uint16_t word;
  std::memcpy(&word, cell.bytes + 2 * index, 2);
  return word;
}

inline bool IsNumber(const DataCell& cell) {
  return CellWord(cell, 0) == 0 && CellWord(cell, 1) == 0;
}

inline float RealOf(const DataCell& cell) {
  float value;
  std::memcpy(&value, cell.bytes + 4, 4);
  return value;
}

inline DataCell NumberCell(float value) {
  DataCell cell{};
  std::memcpy(cell.bytes + 4, &value, 4);
  return cell;
}

// A text cell; the text is cut to 8 characters.
inline DataCell TextCell(std::string_view text) {
  DataCell cell{};
  SetFieldText(cell.bytes, text);
  return cell;
}

inline std::string TextOf(const DataCell& cell) { return FieldText(cell.bytes); }

// The cell as a label that a data set file can hold and read back:
// control characters (CR, LF, escape, ...) become blanks. A label that
// holds both kinds of quote can only be written without quotes, as a word
// that ends at a blank: it loses its trailing blanks, and when it would
// still not read back (it starts with a quote or a comma, or holds a blank)
// its double quotes become single ones.
inline DataCell ReadableLabel(DataCell cell) {
  if (IsNumber(cell)) return cell;
  bool single = false, double_quote = false;
  size_t length = 0;
  for (char& c : cell.bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) break;
    if (byte < 0x20 || byte == 0x7F) c = ' ';
    single = single || c == '\'';
    double_quote = double_quote || c == '"';
    ++length;
  }
  if (!single || !double_quote) return cell;
  while (length > 0 && cell.bytes[length - 1] == ' ') cell.bytes[--length] = 0;
  const char first = cell.bytes[0];
  bool blank = false;
  for (size_t i = 0; i < length; ++i) blank = blank || cell.bytes[i] == ' ';
  if (blank || first == '\'' || first == '"' || first == ',') {
    for (size_t i = 0; i < length; ++i)
      if (cell.bytes[i] == '"') cell.bytes[i] = '\'';
  }
  return cell;
}

inline bool IsColumnReference(const DataCell& cell) { return CellWord(cell, 0) == 1; }
inline uint16_t ReferencedColumn(const DataCell& cell) { return CellWord(cell, 1); }

inline DataCell ColumnReferenceCell(uint16_t column) {
  DataCell cell{};
  const uint16_t marker = 1;
  std::memcpy(cell.bytes, &marker, 2);
  std::memcpy(cell.bytes + 2, &column, 2);
  return cell;
}

// A transform operand names a variable when its first word is not 0.
inline bool IsVariableName(const Operand& operand) { return CellWord(operand, 0) != 0; }

}  // namespace qv::records
