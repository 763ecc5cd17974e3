// Code page 437, the PC's character set, as Unicode: the line and block
// characters, the accented letters and the symbols in the control range.
#pragma once

#include <cstdint>
#include <string>

namespace platform::display {

// NUL shows as a space.
char32_t Cp437ToUnicode(uint8_t character);
void AppendUtf8(std::string& text, char32_t c);

}  // namespace platform::display
