#include "text/real_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace qv::text {

namespace {

// 10^0 to 10^10, each an exact REAL.
constexpr std::array<float, 11> kExactPowers = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The shortest digits of a REAL of decimal exponent E from
// kLowestDecimalExponent to kHighestDecimalExponent, found by trying k = 6
// to 9 significant digits; false where the standard library must decide.
// - Six: decimals of six places lie 10^(E-5) > |v| x 10^-6 apart, while the
//   decimals that read back as v lie within |v| x 2^-24 of it: at most one
//   six-place decimal reads back, the one nearest to v, N = round(|v| x
//   10^(5-E)). When it does, the shortest digits are N's without its
//   trailing zeros (a shorter decimal that reads back is a six-place one
//   too, so it is N), as std::to_chars would give them.
// - Seven to nine, once fewer did not read back: several k-place decimals
//   may read back, and std::to_chars takes the nearest to v, N = round(|v| x
//   10^(k-1-E)); when N does not read back, no other k-place decimal does
//   (the decimals that read back lie symmetrically around v, but for a power
//   of two, left to the standard library). N is taken only when |v| x
//   10^(k-1-E), rounded once in double, is clearly off the half between two
//   wholes.
bool FewPlaces(float value, ShortestDigits& shortest) {
  const float magnitude = std::fabs(value);
  const double wide = magnitude;
  const int exponent = DecimalExponent(magnitude);
  if (exponent == kNoDecimalExponent) return false;
  const bool power_of_two = (std::bit_cast<uint32_t>(magnitude) & 0x7FFFFFu) == 0;
  constexpr double kClearOfHalf = 1e-6;
  for (int places = 6; places <= 9; ++places) {
    if (places > 6 && power_of_two) return false;
    const double scaled = ScaledByPower(wide, places - 1 - exponent);
    const double nearest = std::nearbyint(scaled);
    if (places > 6 && std::fabs(scaled - nearest) > 0.5 - kClearOfHalf) return false;
    // Nine digits fit 32 bits.
    auto whole = static_cast<uint32_t>(nearest);
    const auto lowest =
        static_cast<uint32_t>(kExactDoublePowers[static_cast<std::size_t>(places - 1)]);
    if (whole < lowest || whole >= 10 * lowest) return false;  // rounded up to 10^k
    const ReadBack reads_back = DecimalReadsBack(whole, exponent - places + 1, magnitude);
    if (reads_back == ReadBack::kUndecided) return false;
    if (reads_back == ReadBack::kNo) continue;
    int length = places;
    while (whole % 10 == 0) {
      whole /= 10;
      --length;
    }
    shortest.length = length;
    shortest.exponent = exponent - length + 1;
    for (int k = length - 1; k >= 0; --k, whole /= 10)
      shortest.digits[static_cast<std::size_t>(k)] = static_cast<char>('0' + whole % 10);
    return true;
  }
  return false;
}

}  // namespace

ShortestDigits Shortest(float value) {
  ShortestDigits shortest;
  if (!std::isfinite(value)) return shortest;
  if (FewPlaces(value, shortest)) return shortest;
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value),
                                     std::chars_format::scientific);
  const char* c = text.data();
  for (; c < written.ptr && *c != 'e'; ++c)
    if (*c != '.') shortest.digits[static_cast<std::size_t>(shortest.length++)] = *c;
  int power = 0;
  std::from_chars(c + 1 + (c[1] == '+' ? 1 : 0), written.ptr, power);
  shortest.exponent = power - (shortest.length - 1);
  return shortest;
}

bool ReadsBack(std::string_view field, float value) {
  std::array<char, 24> digits{};
  int length = 0;
  int exponent = 0;
  bool separated = false;
  std::size_t i = field.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  field = field.substr(0, field.find_last_not_of(' ') + 1);  // zero has blanks after it
  const bool negative = field[i] == '-';
  if (negative) ++i;
  for (; i < field.size() && field[i] != 'e' && field[i] != 'E'; ++i) {
    const char c = field[i];
    if (c == '.' || c == ',') {
      if (separated) return false;
      separated = true;
    } else if (c >= '0' && c <= '9') {
      if (separated) --exponent;
      if (length == 0 && c == '0') continue;
      if (length == static_cast<int>(digits.size())) return false;
      digits[static_cast<std::size_t>(length++)] = c;
    } else {
      return false;
    }
  }
  if (i < field.size()) {
    int power = 0;
    const char* start = field.data() + i + 1;
    const char* end = field.data() + field.size();
    const auto parsed = std::from_chars(start, end, power);
    if (parsed.ec != std::errc() || parsed.ptr != end) return false;
    exponent += power;
  }
  float back = 0.0f;
  return NearestReal(std::string_view(digits.data(), static_cast<std::size_t>(length)), exponent,
                     negative, back) &&
         back == value;
}

namespace {

// A text written into a caller's room.
class Text {
 public:
  explicit Text(std::span<char, kExactTextRoom> room) : room_(room) {}
  void Add(char c) { room_[length_++] = c; }
  void Add(std::string_view s) {
    std::copy(s.begin(), s.end(), room_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += s.size();
  }
  void Zeros(int n) {
    for (int k = 0; k < n; ++k) Add('0');
  }
  void Integer(int n) {
    const auto end = std::to_chars(room_.data() + length_, room_.data() + room_.size(), n).ptr;
    length_ = static_cast<std::size_t>(end - room_.data());
  }
  std::size_t length() const { return length_; }

 private:
  std::span<char, kExactTextRoom> room_;
  std::size_t length_ = 0;
};

// The characters of a whole number, its sign included.
int IntegerLength(int n) {
  int length = n < 0 ? 2 : 1;
  for (n = std::abs(n); n >= 10; n /= 10) ++length;
  return length;
}

// Fixed form: the digits with the separator where the exponent puts it.
int FixedLength(int length, int exponent) {
  if (exponent >= 0) return length + exponent;
  const int before = length + exponent;  // digits before the separator
  return before > 0 ? length + 1 : 2 - before + length;
}
void AddFixed(Text& text, std::string_view digits, int exponent, char separator) {
  const int length = static_cast<int>(digits.size());
  if (exponent >= 0) {
    text.Add(digits);
    text.Zeros(exponent);
    return;
  }
  const int before = length + exponent;
  if (before > 0) {
    text.Add(digits.substr(0, static_cast<std::size_t>(before)));
    text.Add(separator);
    text.Add(digits.substr(static_cast<std::size_t>(before)));
  } else {
    text.Add('0');
    text.Add(separator);
    text.Zeros(-before);
    text.Add(digits);
  }
}

// Exponent form: one digit, the separator and the others, then "e" and the
// exponent of the first digit.
int ExponentLength(int length, int exponent) {
  return 1 + (length > 1 ? length : 0) + 1 + IntegerLength(exponent + length - 1);
}
void AddExponent(Text& text, std::string_view digits, int exponent, char separator) {
  text.Add(digits[0]);
  if (digits.size() > 1) {
    text.Add(separator);
    text.Add(digits.substr(1));
  }
  text.Add('e');
  text.Integer(exponent + static_cast<int>(digits.size()) - 1);
}

// Beyond the largest exponent: the mantissa takes the zeros beyond it.
int LargeLength(int length, int exponent) {
  return length + exponent - kMaxDecimalExponent + 1 + IntegerLength(kMaxDecimalExponent);
}
void AddLarge(Text& text, std::string_view digits, int exponent) {
  text.Add(digits);
  text.Zeros(exponent - kMaxDecimalExponent);
  text.Add('e');
  text.Integer(kMaxDecimalExponent);
}

}  // namespace

float ExactScaled(uint32_t whole, int exponent) {
  // Both are exact REALs, so one multiplication or division rounds
  // correctly.
  const float power = kExactPowers[static_cast<std::size_t>(std::abs(exponent))];
  return exponent >= 0 ? static_cast<float>(whole) * power : static_cast<float>(whole) / power;
}

bool NearestReal(std::string_view digits, int exponent, bool negative, float& value) {
  if (digits.empty()) {
    value = negative ? -0.0f : 0.0f;
    return true;
  }
  // Up to 7 digits and a power of ten up to 10^10 are exact REALs: one
  // multiplication or division rounds their product correctly.
  if (digits.size() <= 7 && exponent >= -10 && exponent <= 10) {
    uint32_t whole = 0;
    for (const char c : digits) whole = whole * 10 + static_cast<uint32_t>(c - '0');
    const float magnitude = ExactScaled(whole, exponent);
    value = negative ? -magnitude : magnitude;
    return true;
  }
  // Digits, "e" and the exponent, for the standard library's correctly
  // rounded conversion.
  std::array<char, 160> text{};
  const std::size_t kept = std::min(digits.size(), text.size() - 16);
  std::copy_n(digits.begin(), kept, text.begin());
  text[kept] = 'e';
  const auto end = std::to_chars(text.data() + kept + 1, text.data() + text.size(), exponent).ptr;
  float magnitude = 0.0f;
  const auto result = std::from_chars(text.data(), end, magnitude);
  if (result.ec != std::errc()) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

std::string_view NonFiniteText(float value) {
  if (std::isnan(value)) return kNotANumberText;
  if (std::isinf(value)) return value > 0.0f ? kPlusInfinityText : kMinusInfinityText;
  return {};
}

std::optional<float> NonFiniteValue(std::string_view text) {
  if (text == kNotANumberText) return std::numeric_limits<float>::quiet_NaN();
  if (text == kPlusInfinityText) return std::numeric_limits<float>::infinity();
  if (text == kMinusInfinityText) return -std::numeric_limits<float>::infinity();
  return std::nullopt;
}

bool InPackageRange(float value) {
  if (!std::isfinite(value)) return false;
  if (value == 0.0f) return true;
  const double magnitude = std::fabs(static_cast<double>(value));
  // From 1e-22 on, the shortest digits (nine at most) need no exponent
  // below -31: only smaller values are worth finding them for.
  constexpr double kShortestAlwaysFits = 1e-22;
  return magnitude <= kLargestMagnitude && magnitude >= kSmallestMagnitude &&
         (magnitude >= kShortestAlwaysFits || Shortest(value).exponent >= -kMaxDecimalExponent);
}

std::size_t ExactText(float value, const ShortestDigits& shortest, char separator,
                      std::span<char, kExactTextRoom> out) {
  Text text(out);
  if (const std::string_view word = NonFiniteText(value); !word.empty()) {
    text.Add(word);
    return text.length();
  }
  if (value == 0.0f) {
    text.Add('0');
    return text.length();
  }
  if (std::signbit(value)) text.Add('-');
  const std::string_view digits = shortest.view();
  const int length = shortest.length;
  const int exponent = shortest.exponent;
  // The shortest form the exponent allows; the fixed one on a tie.
  enum class Form { kNone, kFixed, kExponent, kLarge } form = Form::kNone;
  int best = 0;
  const auto consider = [&](Form candidate, int candidate_length) {
    if (form == Form::kNone || candidate_length < best) {
      form = candidate;
      best = candidate_length;
    }
  };
  if (exponent >= -kMaxDecimalExponent) consider(Form::kFixed, FixedLength(length, exponent));
  if (std::abs(exponent) <= kMaxDecimalExponent) {
    consider(Form::kExponent, ExponentLength(length, exponent));
  } else if (exponent > kMaxDecimalExponent) {
    consider(Form::kLarge, LargeLength(length, exponent));
  }
  switch (form) {
    case Form::kFixed:
      AddFixed(text, digits, exponent, separator);
      break;
    case Form::kExponent:
      AddExponent(text, digits, exponent, separator);
      break;
    case Form::kLarge:
      AddLarge(text, digits, exponent);
      break;
    case Form::kNone: {
      // Below the smallest exponent: the nearest decimal of 31 places.
      std::array<char, 64> fixed{};
      const auto end = std::to_chars(fixed.data(), fixed.data() + fixed.size(), std::fabs(value),
                                     std::chars_format::fixed, kMaxDecimalExponent)
                           .ptr;
      const std::string_view rounded(fixed.data(), static_cast<std::size_t>(end - fixed.data()));
      const std::size_t first = rounded.find_first_not_of("0.");
      if (first == std::string_view::npos) {
        text.Add('0');
      } else {
        AddFixed(text, rounded.substr(first), -kMaxDecimalExponent, separator);
      }
      break;
    }
  }
  return text.length();
}

}  // namespace qv::text
