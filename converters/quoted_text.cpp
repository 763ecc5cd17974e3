/*
 * Undoes the quoting and doubling of characters in spreadsheet text, looking one character ahead
 * to tell a doubled mark from a single one.
 */
#include "converters/quoted_text.h"

namespace qv::converters {

std::optional<std::string> QuotedString(std::string_view text, bool semicolons_doubled) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos || text[start] != '"') return std::nullopt;
  std::string result;
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    const char c = text[i];
    const bool doubled = i + 1 < text.size() && text[i + 1] == c;
    if (c == '"' && !doubled) break;
    // Skipping one of the pair keeps the other: "a""b" gives a"b.
    if ((c == '"' || (semicolons_doubled && c == ';')) && doubled) ++i;
    result.push_back(c);
  }
  return result;
}

std::string SylkFieldText(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ';') {
      // For a;;b;K the pair yields one semicolon and the single one ends the field, giving a;b.
      if (i + 1 >= text.size() || text[i + 1] != ';') break;
      ++i;
    }
    result.push_back(text[i]);
  }
  return result;
}

}  // namespace qv::converters
