// Code page 437, the PC's character set, as Unicode: the line and block
// characters, the accented letters and the symbols in the control range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// NUL shows as a space.
char32_t Cp437ToUnicode(uint8_t character);
void AppendUtf8(std::string& text, char32_t c);
// The code page 437 character (0x80 to 0xFF) of a Unicode one outside
// ASCII, as typed on a terminal (é is 0x82); 0 when the code page has none.
uint8_t UnicodeToCp437(char32_t c);

// One UTF-8 character at the start of some bytes: `length` 0 when the
// bytes hold only its beginning; `valid` false for bytes that are no UTF-8
// (then `length` bytes are to be dropped).
struct Utf8Character {
  size_t length = 0;
  char32_t value = 0;
  bool valid = false;
};
Utf8Character ReadUtf8(std::string_view bytes);

}  // namespace platform
