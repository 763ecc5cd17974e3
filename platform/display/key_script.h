// Key scripts of headless runs: a text of key names separated by blanks or
// line ends, such as
//   Tab "Smith" Enter Down*3 S-F5 A-x F10   # a comment to the line's end
// A name is one of the key table's (any case). A quoted text is typed as it
// stands, character by character (\" and \\ for a quote and a backslash;
// characters outside ASCII, in UTF-8, as their code page 437 characters).
// NAME*N presses a key N times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display {

// The BIOS keyboard words of the script, or false with `error` naming the
// line and the part that does not read.
bool ParseKeyScript(std::string_view script, std::vector<uint16_t>& keys, std::string& error);

}  // namespace platform::display
