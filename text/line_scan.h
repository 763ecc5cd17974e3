// LineScan: the line form that the message file and the definition files
// share (a keyword of which the first two letters count, a decimal number,
// then a text in double quotes or the rest of the line), and lists of 16-bit
// numbers with hexadecimal digits. A line ends at its first NUL, CR, 1Ah or
// 1Eh or at the end of its array; scanning never reads beyond that.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::text {

struct ScannedLine {
  std::array<char, 2> key;  // the first two characters, upper case
  uint16_t number;          // 0 when the line has none
  std::string_view text;    // inside the scanned line
};

// Splits the line. Nothing when it is unusable: shorter than two characters,
// or a character above "9" inside its number. A quoted text ends at the next
// double quote, which is replaced by NUL in the line. A number too large for
// 16 bits reads as 65535.
std::optional<ScannedLine> ScanLine(std::span<char> line);

// Fills values[0], values[1], ... with the numbers of the text, at most as
// many as the array holds; it stops after the number that ends at the end of
// the text (a separator just before the end still gives a last 0). Numbers are
// separated by blanks, TABs and commas; one whose first character is "0" is
// hexadecimal, any other decimal. The letters A to F (either case) always add
// a hexadecimal digit (value * 16 + digit); a letter above F ends the whole
// scan, dropping the number it is in; other characters below "0" are
// skipped.
void ScanNumberList(std::span<const char> text, std::span<uint16_t> values);

}  // namespace qv::text
