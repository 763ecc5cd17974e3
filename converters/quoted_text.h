// Strings as spreadsheet programs write them into DIF and SYLK files: in
// double quotes, with a doubled quote standing for one quote character, and
// in SYLK a doubled semicolon standing for one semicolon (a single one ends
// the field).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::converters {

// The text of a quoted string at the start of `text` (after blanks): the
// characters up to the closing double quote, or to the end of the text when
// there is none. Nothing when the text does not start with a double quote.
std::optional<std::string> QuotedString(std::string_view text, bool semicolons_doubled);

// A SYLK field value that is not quoted: the text up to the first single
// semicolon, with ";;" read as ";".
std::string SylkFieldText(std::string_view text);

}  // namespace qv::converters
