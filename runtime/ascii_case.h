// Case folding of DOS names, keywords and extensions: ASCII letters only,
// whatever locale the host process runs in, as DOS itself folds them.
#pragma once

#include <string>
#include <string_view>

namespace qv::runtime {

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace qv::runtime
