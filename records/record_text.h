// Fixed-width texts of the shared records: names of 8 characters and other
// character fields, NUL-padded when shorter, with no terminator when full.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace qv::records {

// The text of a fixed field: up to its first NUL or its full width.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, std::find(field, field + N, '\0'));
}

// Stores the text cut to the field's width, NUL-padding the rest.
template <std::size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
  const std::size_t length = std::min(N, text.size());
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, N - length);
}

}  // namespace qv::records
