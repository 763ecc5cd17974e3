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

// The decimal exponents found without the standard library, and the
// exponent E of a magnitude in their range: 10^E <= magnitude < 10^(E+1);
// kNoDecimalExponent beyond them.
inline constexpr int kLowestDecimalExponent = -14;
inline constexpr int kHighestDecimalExponent = 27;
inline constexpr int kNoDecimalExponent = kLowestDecimalExponent - 1;
int DecimalExponent(float magnitude);
// Whether the REAL nearest to 10^E or to 10^(E+1) is the magnitude.
bool IsPowerOfTen(float magnitude, int exponent);
// Whether whole x 10^exponent (|exponent| at most 22) reads back as the
// positive normal REAL `magnitude`, found in double precision; undecided
// when the double product lands halfway between two REALs, where its
// rounding to a REAL may differ from the exact decimal's.
enum class ReadBack : uint8_t { kNo, kYes, kUndecided };
ReadBack DecimalReadsBack(uint32_t whole, int exponent, float magnitude);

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
