#include "dataset/csv_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "text/real_text.h"

namespace qv::dataset {

namespace {

// The longest record read as a plain line.
constexpr std::size_t kPlainLineLimit = 1024;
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

std::size_t CsvFields::AddPlainLine(std::string_view text, char delimiter) {
  const char* start = text.data();
  // A line end is looked for so far only: a text of CR line ends is not
  // searched to its end for every record.
  const auto* lf =
      static_cast<const char*>(std::memchr(start, '\n', std::min(text.size(), kPlainLineLimit)));
  if (lf == nullptr) return 0;
  const auto length = static_cast<std::size_t>(lf - start);
  const std::size_t content = length > 0 && start[length - 1] == '\r' ? length - 1 : length;
  if (std::memchr(start, '"', content) != nullptr || std::memchr(start, '\r', content) != nullptr)
    return 0;
  std::string_view rest(start, content);
  for (;;) {
    const auto* next = static_cast<const char*>(std::memchr(rest.data(), delimiter, rest.size()));
    if (next == nullptr) break;
    const auto field = static_cast<std::size_t>(next - rest.data());
    Add(rest.substr(0, field));
    rest.remove_prefix(field + 1);
  }
  Add(rest);
  return length + 1;
}

std::size_t ParseCsvRecord(std::string_view text, char delimiter, bool at_end, CsvFields& fields) {
  fields.Clear();
  if (const std::size_t length = fields.AddPlainLine(text, delimiter); length > 0) return length;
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
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The kind of a field, read by a machine of states, one step a character.
// The states: blanks only so far; a sign; digits; a separator without
// digits before it; a separator after digits, and digits after it; an
// exponent's letter, its sign and digits; blanks after a number; "N", "NA"
// and blanks after it; and a text, where nothing leads out.
enum CellState : uint8_t {
  kBlanks,
  kSign,
  kWhole,
  kBareSeparator,
  kFraction,
  kExponentLetter,
  kExponentSign,
  kExponentDigits,
  kBlanksAfterNumber,
  kN,
  kNA,
  kBlanksAfterNA,
  kText,
  kStateCount
};
enum CharacterClass : uint8_t {
  kOther,
  kDigit,
  kPlusMinus,
  kSeparator,
  kE,
  kBlank,
  kLetterN,
  kLetterA,
  kClassCount
};

using CellSteps = std::array<std::array<uint8_t, kClassCount>, kStateCount>;

constexpr CellSteps MakeCellSteps() {
  CellSteps steps{};
  for (auto& row : steps) row.fill(kText);
  const auto step = [&](CellState from, CharacterClass on, CellState to) { steps[from][on] = to; };
  step(kBlanks, kBlank, kBlanks);
  step(kBlanks, kPlusMinus, kSign);
  step(kBlanks, kDigit, kWhole);
  step(kBlanks, kSeparator, kBareSeparator);
  step(kBlanks, kLetterN, kN);
  step(kSign, kDigit, kWhole);
  step(kSign, kSeparator, kBareSeparator);
  step(kWhole, kDigit, kWhole);
  step(kWhole, kSeparator, kFraction);
  step(kWhole, kE, kExponentLetter);
  step(kWhole, kBlank, kBlanksAfterNumber);
  step(kBareSeparator, kDigit, kFraction);
  step(kFraction, kDigit, kFraction);
  step(kFraction, kE, kExponentLetter);
  step(kFraction, kBlank, kBlanksAfterNumber);
  step(kExponentLetter, kPlusMinus, kExponentSign);
  step(kExponentLetter, kDigit, kExponentDigits);
  step(kExponentSign, kDigit, kExponentDigits);
  step(kExponentDigits, kDigit, kExponentDigits);
  step(kExponentDigits, kBlank, kBlanksAfterNumber);
  step(kBlanksAfterNumber, kBlank, kBlanksAfterNumber);
  step(kN, kLetterA, kNA);
  step(kNA, kBlank, kBlanksAfterNA);
  step(kBlanksAfterNA, kBlank, kBlanksAfterNA);
  return steps;
}
constexpr CellSteps kCellSteps = MakeCellSteps();

using CharacterClasses = std::array<uint8_t, 256>;

constexpr CharacterClasses MakeClasses(char decimal_separator) {
  CharacterClasses classes{};
  for (char c = '0'; c <= '9'; ++c) classes[static_cast<unsigned char>(c)] = kDigit;
  classes['+'] = classes['-'] = kPlusMinus;
  classes['e'] = classes['E'] = kE;
  classes[' '] = kBlank;
  classes['N'] = kLetterN;
  classes['A'] = kLetterA;
  classes[static_cast<unsigned char>(decimal_separator)] = kSeparator;
  return classes;
}
constexpr CharacterClasses kPointClasses = MakeClasses('.');
constexpr CharacterClasses kCommaClasses = MakeClasses(',');

CellState StateAfter(std::string_view field, char decimal_separator) {
  const CharacterClasses& classes = decimal_separator == ',' ? kCommaClasses : kPointClasses;
  uint8_t state = kBlanks;
  for (const char c : field) state = kCellSteps[state][classes[static_cast<unsigned char>(c)]];
  return static_cast<CellState>(state);
}

// A number's text taken apart: its digits as an integer, while they fit,
// and the power of ten they are multiplied by.
struct NumberScan {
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

// Takes apart the text of a number, blanks around it taken away.
NumberScan ScanNumber(std::string_view number, char decimal_separator) {
  NumberScan scan;
  std::size_t i = 0;
  if (number[i] == '+' || number[i] == '-') scan.negative = number[i++] == '-';
  const std::size_t start = i;
  i = ScanDigits(number, i, scan);
  std::size_t digits = i - start;
  if (i < number.size() && number[i] == decimal_separator) {
    const std::size_t fraction = ++i;
    i = ScanDigits(number, i, scan);
    scan.exponent = -static_cast<int>(i - fraction);
    digits += i - fraction;
  }
  scan.fits = digits <= kFittingDigits;
  if (i == number.size()) return scan;
  // An exponent.
  bool negative_exponent = false;
  if (number[++i] == '+' || number[i] == '-') negative_exponent = number[i++] == '-';
  int exponent = 0;
  for (; i < number.size(); ++i)
    if (exponent < kExponentLimit) exponent = exponent * 10 + (number[i] - '0');
  scan.exponent += negative_exponent ? -exponent : exponent;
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

CsvCellKind KindOfCsvCell(std::string_view field, char decimal_separator) {
  switch (StateAfter(field, decimal_separator)) {
    case kBlanks:
    case kNA:
    case kBlanksAfterNA:
      return CsvCellKind::kMissing;
    case kWhole:
    case kFraction:
    case kExponentDigits:
    case kBlanksAfterNumber:
      return CsvCellKind::kNumber;
    default:
      return CsvCellKind::kText;
  }
}

bool IsCsvNumberText(std::string_view field, char decimal_separator) {
  return KindOfCsvCell(field, decimal_separator) == CsvCellKind::kNumber;
}

std::optional<float> CsvCellNumber(std::string_view field, char decimal_separator) {
  if (KindOfCsvCell(field, decimal_separator) != CsvCellKind::kNumber) return std::nullopt;
  return KnownCsvCellNumber(field, decimal_separator);
}

std::optional<float> KnownCsvCellNumber(std::string_view field, char decimal_separator) {
  field = Trimmed(field);
  if (field.empty() || field[0] == 'N') return std::nullopt;  // blanks or "NA"
  return NumberValue(field, ScanNumber(field, decimal_separator), decimal_separator);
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
  const bool quoted = (!text.empty() && (text.front() == ' ' || text.back() == ' ')) ||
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
