// ConverToken: numbers and short words out of text lines, and numbers back
// into fixed-width fields. Every program carries it.
//
// Scanners read a character array; the text ends at its first NUL, CR, 1Ah
// or 1Eh or at the end of the array. Each scanner stores at most as many
// values as its output array holds and returns how many it stored; it never
// fails, unusable text just ends the scan. Inside a number both the comma and
// the point are decimal separators; the one read last is the one FormatReals
// writes. A minus inside a number starts a negative exponent (1.5-3 is
// 0.0015), and decimal exponents are limited to a magnitude of 31: a number
// beyond that is left out and "Overflow" or "Undrflow" is written at the
// cursor, without a line end. A number read is the REAL nearest to it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "records/data_cell.h"
#include "runtime/console.h"
#include "text/real_text.h"

namespace qv::text {

// 8 bytes: a number when the first four bytes are 0 (the REAL in bytes 4 to
// 7), otherwise a word of up to 8 characters, NUL-padded. Shared with the
// data cells and transform operands of the work area.
using Token = records::DataCell;

// A word of ScanWords: up to 8 characters, NUL-padded.
using Word = std::array<char, 8>;

inline constexpr std::string_view kOverflowText = "Overflow";
inline constexpr std::string_view kUnderflowText = "Undrflow";

// True for the characters that end a text: NUL, CR, 1Ah and 1Eh.
constexpr bool IsEndCharacter(char c) { return c == '\0' || c == '\r' || c == 0x1A || c == 0x1E; }

class ConverToken {
 public:
  explicit ConverToken(runtime::Console& console);

  // REALs; a comma between numbers stores 0.0 (an empty field).
  uint16_t ScanReals(std::span<const char> text, std::span<float> values);
  // Signed whole numbers from -32767 to 32767; blank, TAB and comma end a
  // number, a comma between numbers stores 0.
  uint16_t ScanIntegers(std::span<const char> text, std::span<int16_t> values);
  // Numbers and words; a sign makes a number only when a digit follows it,
  // quotes (double or single) keep blanks inside a word. An out-of-range
  // number is stored as the word "Overflow" or "Undrflow", and
  // out_of_range() tells it from a word of the text.
  uint16_t ScanTokens(std::span<const char> text, std::span<Token> tokens);
  // The last ScanTokens met a number out of range.
  bool out_of_range() const { return out_of_range_; }
  // Words only; a comma between words stores an empty word.
  uint16_t ScanWords(std::span<const char> text, std::span<Word> words);

  // Writes each value right-aligned into a field of `width` characters, from
  // the left of the text, with about `precision` + 1 significant digits, in
  // an exponent form only when the fixed form would be too wide. The text
  // ends with NUL after the last field when there is room. Finite magnitudes
  // above 10^32 show "Overflow", below 10^-31 "Undrflow"; not-a-number and
  // the infinities show "NaN", "+Inf" and "-Inf", right-aligned; a mantissa
  // that rounds up to 10 moves on to the next exponent. Returns the number
  // of values written; 0 when width < precision + 2 or when a value does not
  // fit its field (the text then ends where that field would start).
  uint16_t FormatReals(std::span<const float> values, uint16_t width, uint16_t precision,
                       std::span<char> text);
  // The field of `width` characters FormatReals writes for the value, told
  // from the one point of its grid that can read back where the fixed form
  // has at most six significant places: true with the field written (no NUL
  // after it) when it reads back as the value, false when it does not;
  // nothing where that cannot tell (zero, not finite, a power of ten, the
  // exponent form, more places), for FormatReals and a read-back to decide.
  std::optional<bool> FormatCoarseField(float value, uint16_t width, uint16_t precision,
                                        std::span<char> field) const;
  // The text of a number in files that must keep its value: the field of
  // `width` characters FormatReals writes when it reads back as the value,
  // else the value's shortest text that does (ExactText), right-aligned in
  // `width` characters when shorter. Gives its length; width must be below
  // kExactTextRoom.
  std::size_t FormatExactField(float value, uint16_t width, uint16_t precision,
                               std::span<char, kExactTextRoom> text);
  // Fields of `width` characters, values right-aligned; a value whose digits
  // do not fit fills its field with "*". Returns the number of fields
  // written; 0 for a width of 0.
  uint16_t FormatIntegers(std::span<const int16_t> values, uint16_t width, std::span<char> text);

  // "." until a number with a decimal comma has been read.
  char decimal_separator() const { return decimal_separator_; }

 private:
  struct Number;
  enum class Step;

  Step Feed(Number& number, char c, bool in_token);
  static void AddDigit(Number& number, char c);
  // The value of a finished number; false when it is out of range (then
  // `out_of_range` names the text to show).
  bool Finish(const Number& number, float& value, std::string_view& out_of_range) const;
  // Reads one number from text[i] on; i ends after the characters the
  // number consumed. Returns how the number ended.
  Step ReadNumber(std::span<const char> text, std::size_t& i, Number& number, bool in_token);
  // The commonest number of a data line, read in one pass: digits with at
  // most one ".", at most 7 significant digits and 10 decimals, ended by a
  // blank or a tab (consumed), an end character or the text's end (then
  // `ends_scan`). Sets the value as ReadNumber and Finish give it and moves
  // i past the number; false, with i unchanged, for any other text.
  bool ReadPlainNumber(std::span<const char> text, std::size_t& i, bool negative, float& value,
                       bool& ends_scan);
  // The loop of ScanReals and ScanIntegers: blanks are skipped, a comma
  // stores an empty field (a zero), anything else is read by ReadValue.
  template <typename Value>
  uint16_t ScanNumbers(std::span<const char> text, std::span<Value> values);
  // Reads one number of a scan from text[i] on into `value`, left empty
  // for a number out of range (its text written at the cursor). Returns how
  // the number ended; kDrop also for a character that starts no number.
  Step ReadValue(std::span<const char> text, std::size_t& i, std::optional<float>& value);
  Step ReadValue(std::span<const char> text, std::size_t& i, std::optional<int16_t>& value);
  bool FormatReal(float value, int precision, int room, std::span<char> field) const;

  runtime::Console& console_;
  // The formatter's decimal powers P0 = 10^32 and P1..P5 = 10^16 down to
  // 10, made by squaring 10 in double precision, with its small limits
  // S0..S5 = 10 / P0 .. 10 / P5.
  std::array<double, 6> wide_powers_{};
  std::array<double, 6> small_limits_{};
  char decimal_separator_ = '.';
  bool out_of_range_ = false;
};

}  // namespace qv::text
