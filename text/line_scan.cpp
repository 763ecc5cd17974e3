/*
 * Splits text lines in place and reads lists of 16-bit numbers. Both scanners take a line's end
 * from IsEndCharacter and build numbers digit by digit through Accumulate, which caps them.
 * ScanLine returns a view into the caller's array, so that array must outlive the result.
 */
#include "text/line_scan.h"

#include <algorithm>

#include "text/conver_token.h"

namespace qv::text {

namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool EndsNumber(char c) { return IsBlank(c) || c == ','; }

constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

constexpr int HexLetter(char c) {
  const char u = Upper(c);
  return u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
}

// Accumulates in 32 bits and holds at the 16-bit maximum.
constexpr uint32_t Accumulate(uint32_t value, uint32_t base, uint32_t digit) {
  // Capping after each digit keeps the next step at or below 65535 * 16 + 15 = 1048575, so 32 bits
  // cannot wrap; 70000 ends as 65535.
  return std::min<uint32_t>(value * base + digit, 0xFFFF);
}

}  // namespace

std::optional<ScannedLine> ScanLine(std::span<char> line) {
  // The usable part of the line: up to its first end character.
  const std::size_t end = static_cast<std::size_t>(
      std::find_if(line.begin(), line.end(), IsEndCharacter) - line.begin());
  if (end < 2) return std::nullopt;
  ScannedLine scanned{{Upper(line[0]), Upper(line[1])}, 0, {}};

  std::size_t i = 2;
  while (i < end && !IsBlank(line[i])) ++i;
  while (i < end && IsBlank(line[i])) ++i;

  uint32_t number = 0;
  for (; i < end; ++i) {
    const char c = line[i];
    if (EndsNumber(c)) {
      ++i;
      break;
    }
    if (c > '9') return std::nullopt;
    // Other characters below "0" are passed over, so "-12" reads as 12 and "1.5" as 15.
    if (c >= '0') number = Accumulate(number, 10, static_cast<uint32_t>(c - '0'));
  }
  scanned.number = static_cast<uint16_t>(number);

  while (i < end && IsBlank(line[i])) ++i;
  std::size_t text_end = end;
  if (i < end && line[i] == '"') {
    ++i;
    const auto quote = std::find(line.begin() + static_cast<std::ptrdiff_t>(i),
                                 line.begin() + static_cast<std::ptrdiff_t>(end), '"');
    // Without a closing quote, find returns the end of the usable part and the text runs to there.
    text_end = static_cast<std::size_t>(quote - line.begin());
    if (text_end < end) line[text_end] = '\0';
  }
  scanned.text = std::string_view(line.data() + i, text_end - i);
  return scanned;
}

void ScanNumberList(std::span<const char> text, std::span<uint16_t> values) {
  std::size_t count = 0;
  std::size_t i = 0;
  const auto at_end = [&] { return i >= text.size() || IsEndCharacter(text[i]); };
  while (count < values.size()) {
    while (!at_end() && EndsNumber(text[i])) ++i;
    // The leading "0" sets the base for decimal digits only: "1A5" gives 1, 26, then 26 * 10 + 5 =
    // 265, while "01A5" gives 26 * 16 + 5 = 421.
    const uint32_t base = !at_end() && text[i] == '0' ? 16 : 10;
    uint32_t value = 0;
    for (; !at_end() && !EndsNumber(text[i]); ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        value = Accumulate(value, base, static_cast<uint32_t>(c - '0'));
      } else if (const int hex = HexLetter(c); hex >= 0) {
        value = Accumulate(value, 16, static_cast<uint32_t>(hex));
      } else if (c > '9') {
        return;
      }
    }
    // Empty text also stores one 0 here; entries after the last stored number keep their earlier
    // contents.
    values[count++] = static_cast<uint16_t>(value);
    if (at_end()) return;
  }
}

}  // namespace qv::text
