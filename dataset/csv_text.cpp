#include "dataset/csv_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "text/real_text.h"

namespace qv::dataset {

namespace {

// Records sampled after the header to find the delimiter.
constexpr int kSampledRows = 5;

// The length of the line end at `at` (CR LF, LF or CR); 0 when none is there.
std::size_t LineEndLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  return text[at] == '\n' ? 1 : 0;
}

}  // namespace

std::string& CsvFields::NewText() {
  if (unquoted_count_ == unquoted_.size()) unquoted_.emplace_back();
  std::string& text = unquoted_[unquoted_count_++];
  text.clear();
  return text;
}

const std::array<bool, 256>& CsvFields::FieldEnds(char delimiter) {
  if (field_ends_delimiter_ != delimiter) {
    field_ends_.fill(false);
    for (const char c : {delimiter, '\r', '\n'}) field_ends_[static_cast<unsigned char>(c)] = true;
    field_ends_delimiter_ = delimiter;
  }
  return field_ends_;
}

std::size_t ParseCsvRecord(std::string_view text, char delimiter, bool at_end, CsvFields& fields) {
  fields.Clear();
  const std::array<bool, 256>& field_ends = fields.FieldEnds(delimiter);
  std::size_t i = 0;
  for (;;) {
    // The field's pieces: one stays a view of the text, more are joined in
    // a text of the record's own.
    std::string_view view;
    std::string* own = nullptr;
    bool any = false;
    const auto add = [&](std::string_view piece) {
      if (!any) {
        view = piece;
        any = true;
        return;
      }
      if (own == nullptr) {
        own = &fields.NewText();
        own->assign(view);
      }
      own->append(piece);
    };
    if (i < text.size() && text[i] == '"') {
      // The quoted part: up to the quote that is not doubled.
      ++i;
      for (;;) {
        const std::size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) {
          if (!at_end) return 0;
          add(text.substr(i));
          i = text.size();
          break;
        }
        if (quote + 1 >= text.size() && !at_end) return 0;  // a doubled quote may follow
        if (quote + 1 < text.size() && text[quote + 1] == '"') {
          add(text.substr(i, quote + 1 - i));
          i = quote + 2;
          continue;
        }
        add(text.substr(i, quote - i));
        i = quote + 1;
        break;
      }
    }
    // The plain characters up to the next delimiter or line end.
    std::size_t end = i;
    while (end < text.size() && !field_ends[static_cast<unsigned char>(text[end])]) ++end;
    if (end > i || !any) add(text.substr(i, end - i));
    fields.Add(own != nullptr ? std::string_view(*own) : view);
    i = end;
    if (i == text.size()) return at_end ? text.size() : 0;
    if (text[i] == delimiter) {
      ++i;
      continue;
    }
    // A CR at the end of what is there may be the first half of CR LF.
    if (text[i] == '\r' && i + 1 >= text.size() && !at_end) return 0;
    return i + LineEndLength(text, i);
  }
}

char FindCsvDelimiter(std::string_view first_records, char preferred) {
  char best = preferred;
  std::size_t best_fields = 1;
  bool best_consistent = false;
  CsvFields fields;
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

// A number's text taken apart: whether it is one, and its value as an
// integer of its digits times a power of ten while the digits fit.
struct NumberScan {
  bool valid = false;
  bool negative = false;
  bool fits = true;
  uint64_t digits = 0;
  int exponent = 0;
};

// Digits that an unsigned 64-bit integer holds whatever they are.
constexpr std::size_t kFittingDigits = 19;
constexpr int kExponentLimit = 10'000;

// The digits from `i` on into `scan`; gives where they end.
std::size_t ScanDigits(std::string_view field, std::size_t i, NumberScan& scan) {
  for (; i < field.size() && IsDigit(field[i]); ++i)
    scan.digits = scan.digits * 10 + static_cast<uint64_t>(field[i] - '0');
  return i;
}

NumberScan ScanNumber(std::string_view field, char decimal_separator) {
  NumberScan scan;
  std::size_t i = 0;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) scan.negative = field[i++] == '-';
  const std::size_t start = i;
  i = ScanDigits(field, i, scan);
  std::size_t digits = i - start;
  if (i < field.size() && field[i] == decimal_separator) {
    const std::size_t fraction = ++i;
    i = ScanDigits(field, i, scan);
    scan.exponent = -static_cast<int>(i - fraction);
    digits += i - fraction;
  }
  scan.fits = digits <= kFittingDigits;
  if (digits == 0) return scan;
  if (i == field.size()) {
    scan.valid = true;
    return scan;
  }
  if (field[i] != 'e' && field[i] != 'E') return scan;
  bool negative_exponent = false;
  if (++i < field.size() && (field[i] == '+' || field[i] == '-'))
    negative_exponent = field[i++] == '-';
  if (i == field.size()) return scan;
  int exponent = 0;
  for (; i < field.size(); ++i) {
    if (!IsDigit(field[i])) return scan;
    if (exponent < kExponentLimit) exponent = exponent * 10 + (field[i] - '0');
  }
  scan.exponent += negative_exponent ? -exponent : exponent;
  scan.valid = true;
  return scan;
}

// Powers of ten that a REAL holds exactly.
constexpr float kExactPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                  1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int kLargestExactPower = 10;
constexpr uint64_t kLargestExactInteger = uint64_t{1} << 24;

// The value of a number's text. Digits and a power of ten that a REAL both
// holds exactly give it by one multiplication or division, rounded once as
// the full reading rounds it; anything else takes the full reading.
std::optional<float> NumberValue(std::string_view field, const NumberScan& scan,
                                 char decimal_separator) {
  float value = 0;
  if (scan.fits && scan.digits <= kLargestExactInteger && scan.exponent >= -kLargestExactPower &&
      scan.exponent <= kLargestExactPower) {
    value = static_cast<float>(scan.digits);
    value = scan.exponent < 0 ? value / kExactPowers[-scan.exponent]
                              : value * kExactPowers[scan.exponent];
    if (scan.negative) value = -value;
  } else {
    if (field[0] == '+') field.remove_prefix(1);
    std::string point_text;
    if (decimal_separator != '.') {
      point_text = field;
      for (char& c : point_text)
        if (c == decimal_separator) c = '.';
      field = point_text;
    }
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  }
  if (!text::InPackageRange(value)) return std::nullopt;
  return value;
}

}  // namespace

bool IsCsvNumberText(std::string_view field, char decimal_separator) {
  return ScanNumber(Trimmed(field), decimal_separator).valid;
}

namespace {

bool IsMissing(std::string_view trimmed) { return trimmed.empty() || trimmed == "NA"; }

}  // namespace

CsvCellKind KindOfCsvCell(std::string_view field, char decimal_separator) {
  field = Trimmed(field);
  if (IsMissing(field)) return CsvCellKind::kMissing;
  return ScanNumber(field, decimal_separator).valid ? CsvCellKind::kNumber : CsvCellKind::kText;
}

std::optional<float> CsvCellNumber(std::string_view field, char decimal_separator) {
  field = Trimmed(field);
  if (IsMissing(field)) return std::nullopt;
  const NumberScan scan = ScanNumber(field, decimal_separator);
  if (!scan.valid) return std::nullopt;
  return NumberValue(field, scan, decimal_separator);
}

char FindDecimalSeparator(std::string_view first_records, char delimiter) {
  if (delimiter != ';') return '.';
  // Semicolons are written with decimal commas, unless the numbers say otherwise.
  int commas = 0, points = 0;
  CsvFields fields;
  while (!first_records.empty()) {
    first_records.remove_prefix(ParseCsvRecord(first_records, delimiter, true, fields));
    for (const std::string_view field : fields) {
      if (field.find(',') != std::string_view::npos && IsCsvNumberText(field, ',')) ++commas;
      if (field.find('.') != std::string_view::npos && IsCsvNumberText(field, '.')) ++points;
    }
  }
  return points > commas ? '.' : ',';
}

bool IsDelimitedHeader(std::string_view line) {
  CsvFields fields;
  for (const char delimiter : kCsvDelimiters) {
    ParseCsvRecord(line, delimiter, true, fields);
    if (fields.size() < 2) continue;
    bool names = true;
    for (const std::string_view field : fields)
      names = names && field.find_first_not_of(' ') != std::string::npos &&
              !IsCsvNumberText(field, '.') && !IsCsvNumberText(field, ',');
    if (names) return true;
  }
  return false;
}

void AppendCsvField(std::string& line, std::string_view text, char delimiter) {
  const bool quoted =
      (!text.empty() && (text.front() == ' ' || text.back() == ' ')) ||
      text.find_first_of(std::string_view{"\"\r\n", 3}) != std::string_view::npos ||
      text.find(delimiter) != std::string_view::npos;
  if (!quoted) {
    line += text;
    return;
  }
  line += '"';
  for (const char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void AppendCsvNumber(std::string& line, float value) {
  if (!std::isfinite(value)) value = 0;  // no REAL of a data set is one
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  line.append(text, end);
}

}  // namespace qv::dataset
