#include "text/real_text.h"

#include <algorithm>
#include <array>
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

// whole x 10^exponent, |exponent| at most 10: both are exact REALs, so one
// multiplication or division rounds correctly.
float ExactScaled(uint32_t whole, int exponent) {
  const float power = kExactPowers[static_cast<std::size_t>(std::abs(exponent))];
  return exponent >= 0 ? static_cast<float>(whole) * power : static_cast<float>(whole) / power;
}

// Up to six significant digits, found without the standard library where
// they suffice. With E the decimal exponent of |v|, decimals of six places
// lie 10^(E-5) > |v| x 10^-6 apart, while the decimals that read back as v
// lie within |v| x 2^-24 of it: at most one six-place decimal reads back,
// the one nearest to v, N x 10^(E-5) with N = round(|v| x 10^(5-E)). When
// it does, the shortest digits are N's without its trailing zeros (a
// shorter decimal that reads back is a six-place one too, so it is N), as
// std::to_chars would give them; when it does not, v needs seven or more.
// N below 2^24 and 10^|5-E| up to 10^9 are exact REALs, so one
// multiplication or division rounds N x 10^(E-5) correctly: the REAL it
// reads back as.
constexpr int kSixPlaceLowest = -4;  // the exponents E handled: -4 to 9
constexpr std::array<double, 15> kSixPlacePowers = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3,
                                                    1e4,  1e5,  1e6,  1e7,  1e8, 1e9, 1e10};

bool SixPlaces(float value, ShortestDigits& shortest) {
  const float magnitude = std::fabs(value);
  const double wide = magnitude;
  if (!(wide >= kSixPlacePowers.front() && wide < kSixPlacePowers.back())) return false;
  int exponent = kSixPlaceLowest;
  while (wide >= kSixPlacePowers[static_cast<std::size_t>(exponent - kSixPlaceLowest + 1)])
    ++exponent;
  const int scale = 5 - exponent;  // N = |v| x 10^scale
  const double scaled =
      scale >= 0 ? wide * kSixPlacePowers[static_cast<std::size_t>(scale - kSixPlaceLowest)]
                 : wide / kSixPlacePowers[static_cast<std::size_t>(-scale - kSixPlaceLowest)];
  auto whole = static_cast<uint32_t>(std::nearbyint(scaled));
  if (whole < 100000 || whole > 999999) return false;  // rounded up to 10^6
  if (ExactScaled(whole, -scale) != magnitude) return false;
  int length = 6;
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

}  // namespace

ShortestDigits Shortest(float value) {
  ShortestDigits shortest;
  if (!std::isfinite(value)) return shortest;
  if (SixPlaces(value, shortest)) return shortest;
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

// A text under construction.
class Text {
 public:
  void Add(char c) { chars_[length_++] = c; }
  void Add(std::string_view s) {
    for (char c : s) Add(c);
  }
  void Zeros(int n) {
    for (int k = 0; k < n; ++k) Add('0');
  }
  void Integer(int n) {
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    Add(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
  }
  std::size_t length() const { return length_; }
  std::string_view view() const { return {chars_.data(), length_}; }

 private:
  std::array<char, kExactTextRoom> chars_{};
  std::size_t length_ = 0;
};

// Fixed form: the digits with the separator where the exponent puts it.
Text FixedText(std::string_view digits, int exponent, char separator) {
  Text text;
  const int length = static_cast<int>(digits.size());
  if (exponent >= 0) {
    text.Add(digits);
    text.Zeros(exponent);
    return text;
  }
  const int before = length + exponent;  // digits before the separator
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
  return text;
}

// Exponent form: one digit, the separator and the others, then "e" and the
// exponent of the first digit.
Text ExponentText(std::string_view digits, int exponent, char separator) {
  Text text;
  text.Add(digits[0]);
  if (digits.size() > 1) {
    text.Add(separator);
    text.Add(digits.substr(1));
  }
  text.Add('e');
  text.Integer(exponent + static_cast<int>(digits.size()) - 1);
  return text;
}

}  // namespace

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

std::size_t ExactText(float value, const ShortestDigits& found, char separator,
                      std::span<char, kExactTextRoom> out) {
  Text text;
  if (const std::string_view word = NonFiniteText(value); !word.empty()) {
    text.Add(word);
  } else if (value == 0.0f) {
    text.Add('0');
  } else {
    if (std::signbit(value)) text.Add('-');
    const float magnitude = std::fabs(value);
    const ShortestDigits& shortest = found;
    const std::string_view digits = shortest.view();
    const int exponent = shortest.exponent;
    std::optional<Text> best;
    const auto consider = [&](const Text& candidate) {
      if (!best || candidate.length() < best->length()) best = candidate;
    };
    if (exponent >= -kMaxDecimalExponent) consider(FixedText(digits, exponent, separator));
    if (std::abs(exponent) <= kMaxDecimalExponent) {
      consider(ExponentText(digits, exponent, separator));
    } else if (exponent > kMaxDecimalExponent) {
      // The mantissa takes the zeros beyond the largest exponent.
      Text large;
      large.Add(digits);
      large.Zeros(exponent - kMaxDecimalExponent);
      large.Add('e');
      large.Integer(kMaxDecimalExponent);
      consider(large);
    }
    if (!best) {
      // Below the smallest exponent: the nearest decimal of 31 places.
      std::array<char, 64> fixed{};
      const auto end = std::to_chars(fixed.data(), fixed.data() + fixed.size(), magnitude,
                                     std::chars_format::fixed, kMaxDecimalExponent)
                           .ptr;
      const std::string_view rounded(fixed.data(), static_cast<std::size_t>(end - fixed.data()));
      const std::size_t first = rounded.find_first_not_of("0.");
      if (first == std::string_view::npos) {
        best = Text{};
        best->Add('0');
      } else {
        best = FixedText(rounded.substr(first), -kMaxDecimalExponent, separator);
      }
    }
    text.Add(best->view());
  }
  std::copy_n(text.view().begin(), text.length(), out.begin());
  return text.length();
}

}  // namespace qv::text
