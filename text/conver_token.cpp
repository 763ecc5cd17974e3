#include "text/conver_token.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/real_text.h"

namespace qv::text {

namespace {

// Exponents T0..T5 of the powers P0..P5.
constexpr std::array<int32_t, 6> kPowerExponents = {32, 16, 8, 4, 2, 1};
// The exponent digits are summed up to this cap so that a long run of
// digits cannot wrap around into an exponent that looks valid.
constexpr int32_t kExponentCap = 10000;
constexpr int32_t kIntegerLimit = 32767;
// Below this a double holds every whole number exactly.
constexpr double kExactWhole = 9007199254740992.0;

// A field in fixed form of at most this many significant places is coarser
// than a REAL's spacing: of the decimals on its grid, at most one reads back
// as a given REAL.
constexpr int kCoarsePlaces = 6;

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimals of the fixed form for a number of decimal exponent E
// (1 <= mantissa < 10); kExponentForm when E needs the exponent form.
constexpr int kExponentForm = -1;
constexpr int FixedDecimals(int exponent, int precision, int room) {
  if (exponent == 0) return precision;
  if (exponent > 0 && exponent <= room) return std::max(precision - exponent, 0);
  if (exponent < 0 && -exponent <= room) return precision - exponent - 1;
  return kExponentForm;
}
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsQuote(char c) { return c == '"' || c == '\''; }

Token WordToken(std::string_view text) {
  Token token{};
  std::memcpy(token.bytes, text.data(), std::min<std::size_t>(text.size(), sizeof token.bytes));
  return token;
}

// Collects a word from text[i] on into `word` (its first 8 characters),
// up to a blank or, when `quote` is set, up to that quote; the ending blank or
// quote is consumed. Returns false when the text ended inside the word.
bool CollectWord(std::span<const char> text, std::size_t& i, char quote, std::span<char> word) {
  std::size_t kept = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsEndCharacter(c)) return false;
    if (quote != 0 ? c == quote : c == ' ') {
      ++i;
      return true;
    }
    if (kept < word.size()) word[kept++] = c;
  }
  return false;
}

}  // namespace

// The mantissa's digits are kept as text for an exactly rounded conversion.
// A number in range has at most 39 whole digits and 31 decimals; beyond the
// kept digits a whole-number digit only counts for the scale (the number is
// then too large anyway).
constexpr std::size_t kKeptDigits = 72;

struct ConverToken::Number {
  std::array<char, kKeptDigits> digits;  // only the first `length` are read
  std::size_t length = 0;                // digits kept, without leading zeros
  int32_t dropped = 0;                   // whole-number digits beyond the kept ones
  bool negative = false;
  bool in_decimals = false;
  int32_t decimals = 0;
  bool in_exponent = false;
  bool negative_exponent = false;
  int32_t exponent = 0;
};

// How a number ended: kMore while it goes on; kEnd after a character that
// ends it and is consumed; kEndReread before a letter that is read again;
// kEndScan at the end of the text; kDrop at a character that ends the scan
// and loses the number.
enum class ConverToken::Step { kMore, kEnd, kEndReread, kEndScan, kDrop };

ConverToken::ConverToken(runtime::Console& console) : console_(console) {
  double wide_square = 10.0;
  for (int k = 5; k >= 0; --k) {
    wide_powers_[k] = wide_square;
    wide_square *= wide_square;
  }
  for (int k = 0; k < 6; ++k) small_limits_[k] = 10.0 / wide_powers_[k];
}

// Inline: every character of a number passes here.
inline ConverToken::Step ConverToken::Feed(Number& number, char c, bool in_token) {
  if (IsEndCharacter(c)) return Step::kEndScan;
  if (IsDigit(c)) {
    const int digit = c - '0';
    if (number.in_exponent) {
      number.exponent = std::min(number.exponent * 10 + digit, kExponentCap);
    } else {
      AddDigit(number, c);
    }
    return Step::kMore;
  }
  switch (c) {
    case ',':
      if (in_token && number.in_exponent) return Step::kEnd;
      [[fallthrough]];
    case '.':
      number.in_decimals = true;
      number.decimals = 0;
      decimal_separator_ = c;
      return Step::kMore;
    case 'E':
    case 'e':
    case '+':
      number.in_exponent = true;
      return Step::kMore;
    case '-':
      number.in_exponent = true;
      number.negative_exponent = true;
      return Step::kMore;
    case ' ':
    case '\t':
      return Step::kEnd;
    default:
      return IsLetter(c) ? Step::kEndReread : Step::kDrop;
  }
}

inline void ConverToken::AddDigit(Number& number, char c) {
  if (number.in_decimals) --number.decimals;
  if (number.length == 0 && c == '0') return;
  if (number.length < kKeptDigits) {
    number.digits[number.length++] = c;
    return;
  }
  if (!number.in_decimals) ++number.dropped;
}

bool ConverToken::Finish(const Number& number, float& value, std::string_view& out_of_range) const {
  // A mantissa without a significant digit is zero, whatever its exponent.
  if (number.length == 0) {
    value = number.negative ? -0.0f : 0.0f;
    return true;
  }
  int32_t e = number.decimals + (number.negative_exponent ? -number.exponent : number.exponent);
  // Zeros that end the mantissa are not places of the number: 1.50e-30 is
  // 15 x 10^-31, as 1.5e-30 is, and within the limit below.
  std::size_t length = number.length;
  while (e < -kMaxDecimalExponent && number.digits[length - 1] == '0') {
    --length;
    ++e;
  }
  // Decimal exponents are limited to 31 either way. A mantissa of many
  // digits can exceed single precision even when the exponent is in range:
  // that is an overflow as well.
  if (e > kMaxDecimalExponent) {
    out_of_range = kOverflowText;
    return false;
  }
  if (e < -kMaxDecimalExponent) {
    out_of_range = kUnderflowText;
    return false;
  }
  if (NearestReal(std::string_view(number.digits.data(), length), e + number.dropped,
                  number.negative, value))
    return true;
  out_of_range = kOverflowText;
  return false;
}

ConverToken::Step ConverToken::ReadNumber(std::span<const char> text, std::size_t& i,
                                          Number& number, bool in_token) {
  for (; i < text.size(); ++i) {
    const Step step = Feed(number, text[i], in_token);
    if (step == Step::kMore) continue;
    if (step == Step::kEnd) ++i;
    return step;
  }
  return Step::kEndScan;  // the end of the array completes the number
}

bool ConverToken::ReadPlainNumber(std::span<const char> text, std::size_t& i, bool negative,
                                  float& value, bool& ends_scan) {
  // Up to 7 digits and 10 decimals the digits scale exactly, as NearestReal
  // scales them; up to 9 digits and 22 decimals in double precision, where
  // that settles the nearest REAL.
  constexpr std::size_t kExactDigits = 7;
  constexpr std::size_t kExactDecimals = 10;
  constexpr std::size_t kMostDigits = 9;
  constexpr std::size_t kMostDecimals = 22;
  const std::size_t end = text.size();
  const auto skip_zeros = [&](std::size_t at) {
    while (at < end && text[at] == '0') ++at;
    return at;
  };
  uint32_t whole = 0;  // wraps past kMostDigits digits, which are refused
  const auto add_digits = [&](std::size_t at) {
    for (; at < end && IsDigit(text[at]); ++at)
      whole = whole * 10 + static_cast<uint32_t>(text[at] - '0');
    return at;
  };
  // Zeros that lead are not digits of the number; after the point they
  // count as decimals.
  const std::size_t first = skip_zeros(i);
  std::size_t at = add_digits(first);
  std::size_t digits = at - first;
  std::size_t decimals = 0;
  const bool separated = at < end && text[at] == '.';
  if (separated) {
    const std::size_t fraction = at + 1;
    const std::size_t significant = digits == 0 ? skip_zeros(fraction) : fraction;
    at = add_digits(significant);
    digits += at - significant;
    decimals = at - fraction;
  }
  ends_scan = at == end || IsEndCharacter(text[at]);
  const bool any_digit = at - i > (separated ? 1u : 0u);
  if (!any_digit || digits > kMostDigits || decimals > kMostDecimals ||
      !(ends_scan || text[at] == ' ' || text[at] == '\t'))
    return false;
  const int exponent = -static_cast<int>(decimals);
  float magnitude = 0.0f;
  if (digits > kExactDigits || decimals > kExactDecimals) {
    const std::optional<float> nearest = NearestRealInDouble(whole, exponent);
    if (!nearest) return false;
    magnitude = *nearest;
  } else if (digits > 0) {
    magnitude = ExactScaled(whole, exponent);
  }
  if (separated) decimal_separator_ = '.';
  value = negative ? -magnitude : magnitude;
  i = ends_scan ? at : at + 1;
  return true;
}

template <typename Value>
uint16_t ConverToken::ScanNumbers(std::span<const char> text, std::span<Value> values) {
  const std::size_t max = std::min<std::size_t>(values.size(), 0xFFFF);
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < max && i < text.size()) {
    const char c = text[i];
    if (IsEndCharacter(c)) break;
    if (c == ' ') {
      ++i;
      continue;
    }
    if (c == ',') {
      values[count++] = Value{};
      ++i;
      continue;
    }
    std::optional<Value> value;
    const Step step = ReadValue(text, i, value);
    if (step == Step::kDrop) break;
    if (value) values[count++] = *value;
    if (step == Step::kEndScan) break;
  }
  return static_cast<uint16_t>(count);
}

ConverToken::Step ConverToken::ReadValue(std::span<const char> text, std::size_t& i,
                                         std::optional<float>& value) {
  const char c = text[i];
  Number number;
  if (IsDigit(c)) {
    AddDigit(number, c);
  } else if (c == '-') {
    number.negative = true;
  } else if (c == '.') {
    number.in_decimals = true;
    decimal_separator_ = c;
  } else if (c != '+') {
    return Step::kDrop;
  }
  ++i;
  const Step step = ReadNumber(text, i, number, false);
  if (step == Step::kDrop) return step;
  std::string_view out_of_range;
  if (float real = 0.0f; Finish(number, real, out_of_range)) {
    value = real;
  } else {
    console_.Write(out_of_range);
  }
  return step;
}

ConverToken::Step ConverToken::ReadValue(std::span<const char> text, std::size_t& i,
                                         std::optional<int16_t>& value) {
  const char c = text[i];
  bool negative = false;
  int32_t magnitude = 0;
  if (IsDigit(c)) {
    magnitude = c - '0';
  } else if (c == '-') {
    negative = true;
  } else if (c != '+') {
    return Step::kDrop;
  }
  ++i;
  Step step = Step::kEndScan;
  for (; i < text.size(); ++i) {
    const char d = text[i];
    if (IsDigit(d)) {
      // Held just above the limit, however many digits follow.
      magnitude = std::min(magnitude * 10 + (d - '0'), kIntegerLimit + 1);
      continue;
    }
    if (IsEndCharacter(d)) {
      step = Step::kEndScan;
    } else if (d == ' ' || d == '\t' || d == ',') {
      step = Step::kEnd;
      ++i;
    } else {
      step = IsLetter(d) ? Step::kEndReread : Step::kDrop;
    }
    break;
  }
  if (step == Step::kDrop) return step;
  if (magnitude > kIntegerLimit) {
    console_.Write(kOverflowText);
  } else {
    value = static_cast<int16_t>(negative ? -magnitude : magnitude);
  }
  return step;
}

uint16_t ConverToken::ScanReals(std::span<const char> text, std::span<float> values) {
  return ScanNumbers(text, values);
}

uint16_t ConverToken::ScanIntegers(std::span<const char> text, std::span<int16_t> values) {
  return ScanNumbers(text, values);
}

uint16_t ConverToken::ScanTokens(std::span<const char> text, std::span<Token> tokens) {
  out_of_range_ = false;
  const std::size_t max = std::min<std::size_t>(tokens.size(), 0xFFFF);
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < max && i < text.size()) {
    const char c = text[i];
    if (IsEndCharacter(c)) break;
    if (c == ' ') {
      ++i;
      continue;
    }
    if (c == ',') {
      tokens[count++] = records::NumberCell(0.0f);
      ++i;
      continue;
    }
    const bool signed_number =
        (c == '+' || c == '-') && i + 1 < text.size() && IsDigit(text[i + 1]);
    if (IsDigit(c) || c == '.' || signed_number) {
      std::size_t plain = signed_number ? i + 1 : i;
      bool ends_scan = false;
      if (float value = 0.0f; ReadPlainNumber(text, plain, c == '-', value, ends_scan)) {
        tokens[count++] = records::NumberCell(value);
        i = plain;
        if (ends_scan) break;
        continue;
      }
      Number number;
      if (IsDigit(c)) {
        AddDigit(number, c);
      } else if (c == '.') {
        number.in_decimals = true;
        decimal_separator_ = c;
      } else {
        number.negative = c == '-';
      }
      ++i;
      const Step step = ReadNumber(text, i, number, true);
      if (step == Step::kDrop) break;
      std::string_view out_of_range;
      float value = 0.0f;
      const bool in_range = Finish(number, value, out_of_range);
      tokens[count++] = in_range ? records::NumberCell(value) : WordToken(out_of_range);
      if (!in_range) out_of_range_ = true;
      if (step == Step::kEndScan) break;
      continue;
    }
    char quote = 0;
    if (IsQuote(c)) {
      quote = c;
      ++i;
    }
    Token token{};
    const bool more = CollectWord(text, i, quote, token.bytes);
    tokens[count++] = token;
    if (!more) break;
  }
  return static_cast<uint16_t>(count);
}

uint16_t ConverToken::ScanWords(std::span<const char> text, std::span<Word> words) {
  const std::size_t max = std::min<std::size_t>(words.size(), 0xFFFF);
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < max && i < text.size()) {
    const char c = text[i];
    if (IsEndCharacter(c)) break;
    if (static_cast<unsigned char>(c) <= ' ') {
      ++i;
      continue;
    }
    if (c == ',') {
      words[count++] = Word{};
      ++i;
      continue;
    }
    char quote = 0;
    if (IsQuote(c)) {
      quote = c;
      ++i;
    }
    Word word{};
    const bool more = CollectWord(text, i, quote, word);
    words[count++] = word;
    if (!more) break;
  }
  return static_cast<uint16_t>(count);
}

bool ConverToken::FormatReal(float value, int precision, int room, std::span<char> field) const {
  const int width = static_cast<int>(field.size());
  std::fill(field.begin(), field.end(), ' ');
  const double magnitude = std::fabs(static_cast<double>(value));
  const bool negative = value < 0.0f;

  if (magnitude == 0.0) {
    // "0", then the separator, "0" and precision - 1 blanks, right-aligned.
    int cursor = width - std::max(precision - 1, 0);
    if (precision > 0) {
      field[--cursor] = '0';
      field[--cursor] = decimal_separator_;
    }
    field[--cursor] = '0';
    return true;
  }
  // Not-a-number and the infinities have their texts, right-aligned as
  // digits are; one that does not fit fails as digits would.
  if (const std::string_view word = NonFiniteText(value); !word.empty()) {
    if (word.size() > field.size()) return false;
    std::copy(word.begin(), word.end(), field.end() - static_cast<std::ptrdiff_t>(word.size()));
    return true;
  }
  if (magnitude > wide_powers_[0] || magnitude < small_limits_[0]) {
    const std::string_view word = magnitude < small_limits_[0] ? kUnderflowText : kOverflowText;
    std::copy_n(word.begin(), std::min<std::size_t>(word.size(), field.size()), field.begin());
    return true;
  }

  // Decimal exponent E with 1 <= mantissa < 10.
  double mantissa = magnitude;
  int exponent = 0;
  if (mantissa < 1.0) {
    for (int k = 1; k <= 5; ++k) {
      while (mantissa < small_limits_[k]) {
        mantissa *= wide_powers_[k];
        exponent -= kPowerExponents[k];
      }
    }
    while (mantissa < 1.0) {
      mantissa *= 10.0;
      --exponent;
    }
  } else {
    for (int k = 1; k <= 5; ++k) {
      while (mantissa >= wide_powers_[k]) {
        mantissa /= wide_powers_[k];
        exponent += kPowerExponents[k];
      }
    }
    while (mantissa >= 10.0) {
      mantissa /= 10.0;
      ++exponent;
    }
  }

  // The form, its decimals and the number whose digits are written.
  std::array<char, 8> exponent_text{};
  int exponent_length = 0;
  double shown = magnitude;
  int decimals = 0;
  double scale = 1.0;
  double rounded = 0.0;
  for (bool carried = false;;) {
    exponent_length = 0;
    shown = magnitude;
    if (const int fixed = FixedDecimals(exponent, precision, room); fixed != kExponentForm) {
      decimals = fixed;
    } else {
      exponent_length = std::snprintf(exponent_text.data(), exponent_text.size(),
                                      exponent > 0 ? "e%d" : "E-%d", std::abs(exponent));
      shown = mantissa;
      const int left = width - (negative ? 1 : 0) - exponent_length;
      decimals = left <= 3 ? 0 : std::min(left - 3, precision);
    }
    scale = decimals >= 0 && decimals < static_cast<int>(kExactDoublePowers.size())
                ? kExactDoublePowers[static_cast<std::size_t>(decimals)]
                : std::pow(10.0, decimals);
    rounded = shown * scale + 0.499;
    // A mantissa that rounds up to 10 is written as 1 with the next
    // exponent (and possibly in the fixed form that exponent allows).
    if (exponent_length == 0 || carried || rounded / scale < 10.0) break;
    carried = true;
    mantissa /= 10.0;
    ++exponent;
  }
  if (!std::isfinite(rounded)) return false;

  int cursor = width - exponent_length;
  if (cursor < 0) return false;
  std::copy_n(exponent_text.begin(), exponent_length, field.begin() + cursor);

  double whole = std::trunc(rounded / scale);
  double fraction = std::trunc(rounded - whole * scale);
  // `count` digits right to left; for a count of 0 every digit of the
  // number, at least one. Once the number is an exact whole it goes on in
  // integer arithmetic.
  const auto put_digits = [&](double number, int count) {
    int written = 0;
    bool exact = number < kExactWhole;
    uint64_t exact_number = exact ? static_cast<uint64_t>(number) : 0;
    do {
      if (cursor == 0) return false;
      int digit;
      if (exact) {
        digit = static_cast<int>(exact_number % 10);
        exact_number /= 10;
      } else {
        digit = static_cast<int>(std::fmod(number, 10.0));
        number = std::trunc(number / 10.0);
        exact = number < kExactWhole;
        if (exact) exact_number = static_cast<uint64_t>(number);
      }
      field[--cursor] = static_cast<char>('0' + digit);
      ++written;
    } while (count > 0 ? written < count : exact ? exact_number >= 1 : number >= 1.0);
    return true;
  };
  if (decimals > 0) {
    if (!put_digits(fraction, decimals) || cursor == 0) return false;
    field[--cursor] = decimal_separator_;
  }
  if (!put_digits(whole, 0)) return false;
  if (negative) {
    if (cursor == 0) return false;
    field[--cursor] = '-';
  }
  return true;
}

uint16_t ConverToken::FormatReals(std::span<const float> values, uint16_t width, uint16_t precision,
                                  std::span<char> text) {
  if (width < precision + 2) return 0;
  const int room = width - precision - 2;
  std::size_t position = 0;
  std::size_t written = 0;
  for (const float value : values) {
    if (position + width > text.size() || written == 0xFFFF) break;
    if (!FormatReal(value, precision, room, text.subspan(position, width))) {
      text[position] = '\0';
      return 0;
    }
    position += width;
    ++written;
  }
  if (position < text.size()) text[position] = '\0';
  return static_cast<uint16_t>(written);
}

std::optional<bool> ConverToken::FormatCoarseField(float value, uint16_t width, uint16_t precision,
                                                   std::span<char> field) const {
  // Why one grid point settles the field FormatReal writes for the value v
  // when the fixed form has d decimals and p = E + 1 + d <= 6 significant
  // places (E the decimal exponent of v):
  // - The grid points 10^-d apart are more than a REAL's spacing apart, so
  //   at most one of them reads back as v, and it lies within 10^p x 2^-24
  //   < 0.06 of v x 10^d: the nearest, N x 10^-d with N = round(v x 10^d).
  // - FormatReal's exponent search in double precision finds E unless v is
  //   the REAL nearest to a power of ten (left to FormatReals): a REAL that
  //   is not is no nearer to one than 10^-8 relatively.
  // - FormatReal writes round(v x 10^d + 0.499) / 10^d: when N reads back,
  //   v x 10^d is within 0.06 of N, and the field is N. When it does not,
  //   the field is a grid point other than N and cannot read back either.
  const int width_chars = static_cast<int>(width);
  if (width < precision + 2 || field.size() < width || !std::isfinite(value) || value == 0.0f)
    return std::nullopt;
  const float magnitude = std::fabs(value);
  const int exponent = DecimalExponent(magnitude);
  if (exponent == kNoDecimalExponent || IsPowerOfTen(magnitude, exponent)) return std::nullopt;
  const int decimals = FixedDecimals(exponent, precision, width - precision - 2);
  if (decimals == kExponentForm) return std::nullopt;
  if (exponent + 1 + decimals > kCoarsePlaces) return std::nullopt;
  const bool negative = value < 0.0f;
  const int whole_digits = std::max(exponent + 1, 1);
  const int used = (negative ? 1 : 0) + whole_digits + (decimals > 0 ? 1 + decimals : 0);
  if (used > width_chars) return std::nullopt;
  // At most 6 places and 19 decimals: N fits 32 bits, 10^d is exact.
  const double scaled =
      static_cast<double>(magnitude) * kExactDoublePowers[static_cast<std::size_t>(decimals)];
  auto whole = static_cast<uint32_t>(scaled + 0.5);
  const ReadBack reads_back = DecimalReadsBack(whole, -decimals, magnitude);
  if (reads_back == ReadBack::kUndecided) return std::nullopt;
  if (reads_back == ReadBack::kNo) return false;

  // N's digits right to left, the separator after its d decimals.
  int cursor = width_chars;
  for (int k = 0; k < decimals; ++k, whole /= 10)
    field[static_cast<std::size_t>(--cursor)] = static_cast<char>('0' + whole % 10);
  if (decimals > 0) field[static_cast<std::size_t>(--cursor)] = decimal_separator_;
  do {
    field[static_cast<std::size_t>(--cursor)] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  if (negative) field[static_cast<std::size_t>(--cursor)] = '-';
  std::fill_n(field.begin(), cursor, ' ');
  return true;
}

std::size_t ConverToken::FormatExactField(float value, uint16_t width, uint16_t precision,
                                          std::span<char, kExactTextRoom> text) {
  // The nearest point of a coarse grid settles most fields at once; the
  // others are formatted and read back.
  std::optional<bool> exact = FormatCoarseField(value, width, precision, text.first(width));
  if (!exact) {
    // A field that does not fit ends at its start (NUL), which reads back
    // as nothing.
    FormatReals(std::span<const float>(&value, 1), width, precision, text);
    exact = ReadsBack(std::string_view(text.data(), width), value);
  }
  if (*exact) return width;
  const std::size_t length = ExactText(value, Shortest(value), decimal_separator_, text);
  if (length >= width) return length;
  std::copy_backward(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length),
                     text.begin() + width);
  std::fill_n(text.begin(), width - length, ' ');
  return width;
}

uint16_t ConverToken::FormatIntegers(std::span<const int16_t> values, uint16_t width,
                                     std::span<char> text) {
  if (width == 0) return 0;
  std::size_t position = 0;
  std::size_t written = 0;
  for (const int16_t value : values) {
    if (position + width > text.size() || written == 0xFFFF) break;
    const auto field = text.subspan(position, width);
    const std::string digits = std::to_string(std::abs(static_cast<int32_t>(value)));
    const std::size_t room = width - (value < 0 ? 1 : 0);
    if (digits.size() > room) {
      std::fill(field.begin(), field.end(), '*');
    } else {
      std::fill(field.begin(), field.end(), ' ');
      auto start = field.end() - static_cast<std::ptrdiff_t>(digits.size());
      std::copy(digits.begin(), digits.end(), start);
      if (value < 0) *(start - 1) = '-';
    }
    position += width;
    ++written;
  }
  if (position < text.size()) text[position] = '\0';
  return static_cast<uint16_t>(written);
}

}  // namespace qv::text
