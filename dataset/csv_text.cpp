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
  // The strings of earlier records are reused: their room stays.
  std::size_t count = 0;
  const auto next_field = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
  };
  std::string* field = &next_field();
  const auto finish = [&](std::size_t length) {
    fields.resize(count);
    return length;
  };
  std::size_t i = 0;
  bool in_quotes = false;
  bool field_start = true;
  while (i < text.size()) {
    if (in_quotes) {
      const std::size_t quote = text.find('"', i);
      if (quote == std::string_view::npos) {
        if (!at_end) return finish(0);
        field->append(text.substr(i));
        break;
      }
      field->append(text.substr(i, quote - i));
      i = quote;
      if (i + 1 >= text.size() && !at_end) return finish(0);  // a doubled quote may follow
      if (i + 1 < text.size() && text[i + 1] == '"') {
        *field += '"';
        i += 2;
        continue;
      }
      in_quotes = false;
      ++i;
      continue;
    }
    const char c = text[i];
    if (c == '"' && field_start) {
      in_quotes = true;
      field_start = false;
      ++i;
      continue;
    }
    if (c == delimiter) {
      field = &next_field();
      field_start = true;
      ++i;
      continue;
    }
    if (IsLineEnd(c)) {
      // A CR at the end of what is there may be the first half of CR LF.
      if (c == '\r' && i + 1 >= text.size() && !at_end) return finish(0);
      return finish(i + LineEndLength(text, i));
    }
    // The plain characters up to the next delimiter, quote or line end.
    std::size_t end = i + 1;
    while (end < text.size() && text[end] != delimiter && !IsLineEnd(text[end]) &&
           text[end] != '"')
      ++end;
    field->append(text.substr(i, end - i));
    field_start = false;
    i = end;
  }
  return finish(at_end ? text.size() : 0);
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

namespace {

std::string_view Trimmed(std::string_view field) {
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return field.substr(start, field.find_last_not_of(' ') + 1 - start);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsCsvNumberText(std::string_view field, char decimal_separator) {
  field = Trimmed(field);
  std::size_t i = 0;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  std::size_t digits = 0;
  bool separator = false;
  for (; i < field.size(); ++i) {
    if (IsDigit(field[i])) {
      ++digits;
    } else if (field[i] == decimal_separator && !separator) {
      separator = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == field.size()) return true;
  if (field[i] != 'e' && field[i] != 'E') return false;
  if (++i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  if (i == field.size()) return false;
  for (; i < field.size(); ++i)
    if (!IsDigit(field[i])) return false;
  return true;
}

std::optional<float> CsvNumber(std::string_view field, char decimal_separator) {
  if (!IsCsvNumberText(field, decimal_separator)) return std::nullopt;
  field = Trimmed(field);
  if (field[0] == '+') field.remove_prefix(1);
  std::string point_text;
  if (decimal_separator != '.') {
    point_text = field;
    for (char& c : point_text)
      if (c == decimal_separator) c = '.';
    field = point_text;
  }
  float value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  if (!text::InPackageRange(value)) return std::nullopt;
  return value;
}

char FindDecimalSeparator(std::string_view first_records, char delimiter) {
  if (delimiter != ';') return '.';
  // Semicolons are written with decimal commas, unless the numbers say otherwise.
  int commas = 0, points = 0;
  std::vector<std::string> fields;
  while (!first_records.empty()) {
    first_records.remove_prefix(ParseCsvRecord(first_records, delimiter, true, fields));
    for (const std::string& field : fields) {
      if (field.find(',') != std::string::npos && IsCsvNumberText(field, ',')) ++commas;
      if (field.find('.') != std::string::npos && IsCsvNumberText(field, '.')) ++points;
    }
  }
  return points > commas ? '.' : ',';
}

bool IsDelimitedHeader(std::string_view line) {
  std::vector<std::string> fields;
  for (const char delimiter : kCsvDelimiters) {
    ParseCsvRecord(line, delimiter, true, fields);
    if (fields.size() < 2) continue;
    bool names = true;
    for (const std::string& field : fields)
      names = names && field.find_first_not_of(' ') != std::string::npos &&
              !IsCsvNumberText(field, '.') && !IsCsvNumberText(field, ',');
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

void AppendCsvNumber(std::string& line, float value) {
  if (!std::isfinite(value)) value = 0;  // no REAL of a data set is one
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  line.append(text, end);
}

}  // namespace qv::dataset
