// Real text: REALs to and from decimal text exactly. Reading gives the REAL
// nearest to the decimal number (as strtof does); writing gives the shortest
// decimal that reads back as the same REAL (as std::to_chars does), in the
// package's own number syntax, whose decimal exponents stay within 31: the
// exponent applied to the whole mantissa (1.5-3 is 15 x 10^-4) runs from -31
// to 31. A REAL whose shortest digits need an exponent below -31 has no such
// text; the importers refuse it, and any magnitude the package cannot show,
// as they refuse values beyond the single range.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::text {

// The largest decimal exponent the package's numbers take, either way.
inline constexpr int kMaxDecimalExponent = 31;
// Room for the longest text ExactText writes.
inline constexpr std::size_t kExactTextRoom = 48;

// Sets `value` to the REAL nearest to digits x 10^exponent (digits: decimal
// digits, the first not 0, or none for zero); false when that is beyond the
// single range.
bool NearestReal(std::string_view digits, int exponent, bool negative, float& value);
// The REAL nearest to whole x 10^exponent for a whole below 10^7 and
// |exponent| at most 10 (what NearestReal gives for those).
float ExactScaled(uint32_t whole, int exponent);

// The magnitudes the package shows as numbers (FormatReals gives words
// beyond them).
inline constexpr double kLargestMagnitude = 1e32;
inline constexpr double kSmallestMagnitude = 1e-31;

// 0, or a magnitude the package shows as a number whose shortest digits need
// no exponent below -31. The importers refuse other values.
bool InPackageRange(float value);

// The texts of the values that are not numbers, on screens and in files:
// not-a-number and the two infinities, the sign kept.
inline constexpr std::string_view kNotANumberText = "NaN";
inline constexpr std::string_view kPlusInfinityText = "+Inf";
inline constexpr std::string_view kMinusInfinityText = "-Inf";
// The text of a value that is not finite; empty for a finite value.
std::string_view NonFiniteText(float value);
// The value one of those texts stands for; nothing for any other text.
std::optional<float> NonFiniteValue(std::string_view text);

// 10^0 to 10^22, each an exact double.
inline constexpr std::array<double, 23> kExactDoublePowers = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// x 10^exponent in double precision, |exponent| at most 22, rounded once.
inline double ScaledByPower(double x, int exponent) {
  return exponent >= 0 ? x * kExactDoublePowers[static_cast<std::size_t>(exponent)]
                       : x / kExactDoublePowers[static_cast<std::size_t>(-exponent)];
}

// The decimal exponents found without the standard library, and the
// exponent E of a magnitude in their range: 10^E <= magnitude < 10^(E+1);
// kNoDecimalExponent beyond them. Defined here, as the helpers below, so
// that the formatters' inner loops take them in line.
inline constexpr int kLowestDecimalExponent = -14;
inline constexpr int kHighestDecimalExponent = 27;
inline constexpr int kNoDecimalExponent = kLowestDecimalExponent - 1;
// 10^-14 to 10^28 in double. No REAL lies between one of them and the power
// of ten it stands for.
inline constexpr std::array<double, 43> kExponentBounds = {
    1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
    1e1,   1e2,   1e3,   1e4,   1e5,   1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    1e16,  1e17,  1e18,  1e19,  1e20,  1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};
inline double ExponentBound(int exponent) {
  return kExponentBounds[static_cast<std::size_t>(exponent - kLowestDecimalExponent)];
}
inline int DecimalExponent(float magnitude) {
  // With 2^b <= magnitude < 2^(b+1), E is floor(log10(2^b)) (the same as
  // (b x 1233) >> 12 for every exponent a REAL has) or one more: 2^(b+1)
  // stays below 10^(that + 2).
  const int binary = static_cast<int>(std::bit_cast<uint32_t>(magnitude) >> 23) - 127;
  const int low = (binary * 1233) >> 12;
  if (low < kLowestDecimalExponent || low > kHighestDecimalExponent) return kNoDecimalExponent;
  const int exponent = low + (static_cast<double>(magnitude) >= ExponentBound(low + 1) ? 1 : 0);
  return exponent <= kHighestDecimalExponent ? exponent : kNoDecimalExponent;
}

// Whether the REAL nearest to 10^E or to 10^(E+1) is the magnitude.
inline bool IsPowerOfTen(float magnitude, int exponent) {
  return magnitude == static_cast<float>(ExponentBound(exponent)) ||
         magnitude == static_cast<float>(ExponentBound(exponent + 1));
}

// The REAL nearest to whole x 10^exponent (whole below 2^53, |exponent| at
// most 22, the decimal a normal REAL), found in double precision; none when
// the double lands halfway between two REALs (its 29 bits below a REAL's
// precision are 1 and zeros), where its rounding to a REAL may differ from
// the exact decimal's. Elsewhere it is the exact decimal's: the double is
// the decimal rounded once, and a halfway point is a double.
inline std::optional<float> NearestRealInDouble(uint64_t whole, int exponent) {
  const double product = ScaledByPower(static_cast<double>(whole), exponent);
  constexpr uint64_t kBelowSingle = (uint64_t{1} << 29) - 1;
  constexpr uint64_t kHalfway = uint64_t{1} << 28;
  if ((std::bit_cast<uint64_t>(product) & kBelowSingle) == kHalfway) return std::nullopt;
  return static_cast<float>(product);
}

// Whether whole x 10^exponent (|exponent| at most 22) reads back as the
// positive normal REAL `magnitude`; undecided where NearestRealInDouble
// finds none.
enum class ReadBack : uint8_t { kNo, kYes, kUndecided };
inline ReadBack DecimalReadsBack(uint32_t whole, int exponent, float magnitude) {
  const std::optional<float> nearest = NearestRealInDouble(whole, exponent);
  if (!nearest) return ReadBack::kUndecided;
  return *nearest == magnitude ? ReadBack::kYes : ReadBack::kNo;
}

// The shortest decimal digits that read back as a finite REAL, as
// std::to_chars finds them: |value| = digits x 10^exponent ("0" for zero).
struct ShortestDigits {
  std::array<char, 12> digits{};
  int length = 0;
  int exponent = 0;
  std::string_view view() const { return {digits.data(), static_cast<std::size_t>(length)}; }
};
ShortestDigits Shortest(float value);

// The number of a field as FormatReals writes it (blanks, sign, digits with
// "." or ",", an exponent after "e" or "E") reads back as the value; false
// for any other text.
bool ReadsBack(std::string_view field, float value);

// Writes the shortest text that reads back as the value, with `separator` as
// the decimal separator, and gives its length; `shortest` is the value's. A
// value that is not finite gets its text of NonFiniteText; a finite value
// out of the package's range gets the nearest text in range.
std::size_t ExactText(float value, const ShortestDigits& shortest, char separator,
                      std::span<char, kExactTextRoom> text);

}  // namespace qv::text
