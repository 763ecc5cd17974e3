#include "dataset/csv_text.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "text/real_text.h"

namespace qv::dataset {

namespace {

// Records sampled after the header to find the delimiter.
constexpr int kSampledRows = 5;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The length of the line end at `at` (CR LF, LF or CR); 0 when none is there.
std::size_t LineEndLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  return text[at] == '\n' ? 1 : 0;
}

}  // namespace

std::size_t ParseCsvRecord(std::string_view text, char delimiter, bool at_end,
                           std::vector<std::string>& fields) {
  fields.clear();
  fields.emplace_back();
  std::size_t i = 0;
  bool in_quotes = false;
  bool field_start = true;
  while (i < text.size()) {
    const char c = text[i];
    if (in_quotes) {
      if (c != '"') {
        fields.back() += c;
        ++i;
        continue;
      }
      if (i + 1 >= text.size() && !at_end) return 0;  // a doubled quote may follow
      if (i + 1 < text.size() && text[i + 1] == '"') {
        fields.back() += '"';
        i += 2;
        continue;
      }
      in_quotes = false;
      ++i;
      continue;
    }
    if (c == '"' && field_start) {
      in_quotes = true;
      field_start = false;
      ++i;
      continue;
    }
    if (c == delimiter) {
      fields.emplace_back();
      field_start = true;
      ++i;
      continue;
    }
    if (IsLineEnd(c)) {
      // A CR at the end of what is there may be the first half of CR LF.
      if (c == '\r' && i + 1 >= text.size() && !at_end) return 0;
      return i + LineEndLength(text, i);
    }
    fields.back() += c;
    field_start = false;
    ++i;
  }
  return at_end ? text.size() : 0;
}

char FindCsvDelimiter(std::string_view first_records, char preferred) {
  char best = preferred;
  std::size_t best_fields = 1;
  bool best_consistent = false;
  std::vector<std::string> fields;
  for (const char delimiter : kCsvDelimiters) {
    std::string_view rest = first_records;
    const std::size_t header_length = ParseCsvRecord(rest, delimiter, true, fields);
    const std::size_t header_fields = fields.size();
    rest.remove_prefix(header_length);
    bool consistent = true;
    for (int row = 0; row < kSampledRows && !rest.empty(); ++row) {
      const std::size_t length = ParseCsvRecord(rest, delimiter, true, fields);
      rest.remove_prefix(length);
      if (fields.size() == 1 && fields[0].empty()) continue;  // an empty line
      consistent = consistent && fields.size() == header_fields;
    }
    if (header_fields < 2) continue;
    // Rows that agree with the header count most, then the field count;
    // the preferred delimiter wins a tie.
    const bool better =
        (consistent && !best_consistent) ||
        (consistent == best_consistent &&
         (header_fields > best_fields || (header_fields == best_fields && delimiter == preferred)));
    if (better) {
      best = delimiter;
      best_fields = header_fields;
      best_consistent = consistent;
    }
  }
  return best;
}

std::optional<float> CsvNumber(std::string_view field, char decimal_separator) {
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  field = field.substr(start, field.find_last_not_of(' ') + 1 - start);
  std::string text(field);
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  const std::size_t digits = text.empty() || text[0] != '-' ? 0 : 1;
  // from_chars would take "inf" and "nan": a number starts with a digit or
  // the separator.
  if (digits >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[digits])) ||
                                 text[digits] == decimal_separator))
    return std::nullopt;
  if (decimal_separator != '.') {
    if (text.find('.') != std::string::npos) return std::nullopt;
    for (char& c : text)
      if (c == decimal_separator) c = '.';
  }
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!text::InPackageRange(value)) return std::nullopt;
  return value;
}

bool IsDelimitedHeader(std::string_view line) {
  std::vector<std::string> fields;
  for (const char delimiter : kCsvDelimiters) {
    ParseCsvRecord(line, delimiter, true, fields);
    if (fields.size() < 2) continue;
    bool names = true;
    for (const std::string& field : fields)
      names = names && field.find_first_not_of(' ') != std::string::npos &&
              !CsvNumber(field, '.') && !CsvNumber(field, ',');
    if (names) return true;
  }
  return false;
}

std::string CsvField(std::string_view text, char delimiter) {
  const bool quoted =
      (!text.empty() && (text.front() == ' ' || text.back() == ' ')) ||
      text.find_first_of(std::string{'"', '\r', '\n', delimiter}) != std::string_view::npos;
  if (!quoted) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string CsvNumberText(float value) {
  if (!std::isfinite(value)) value = 0;  // no REAL of a data set is one
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace qv::dataset
