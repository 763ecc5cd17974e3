#include "text/conver_token.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "text/text_machine.h"

namespace qv::text {
namespace {

using testing::Chars;
using testing::TextMachine;

class ConverTokenTest : public TextMachine {};

struct RealsCase {
  std::string text;
  std::size_t max;
  std::vector<float> values;
  std::string console;
};

TEST_F(ConverTokenTest, ScanRealsReadsSeparatorsExponentsAndEmptyFields) {
  Run([&] {
    const std::vector<RealsCase> cases = {
        {"3,25", 1, {3.25f}, ""},
        {"1.5E-3", 1, {0.0015f}, ""},
        {"1.5e-3", 1, {0.0015f}, ""},
        {"1.5-3", 1, {0.0015f}, ""},
        {"2+3", 1, {2000.0f}, ""},
        {",7", 2, {0.0f, 7.0f}, ""},
        {",7", 1, {0.0f}, ""},
        {"x1", 3, {}, ""},
        {"1E31", 1, {1e31f}, ""},
        {"1E32", 1, {}, "Overflow"},
        {"1E-32", 1, {}, "Undrflow"},
        {"123.456E30", 1, {1.23456e32f}, ""},
        {"1E-31 2", 2, {1e-31f, 2.0f}, ""},
        // Zeros ending the mantissa are no places of the number: within the
        // limit as the same number without them is.
        {"1.50e-30", 1, {1.5e-30f}, ""},
        {"1.000e-29", 1, {1e-29f}, ""},
        {"1.0000e-28", 1, {1e-28f}, ""},
        {"1.0e-31", 1, {1e-31f}, ""},
        {"10e-33", 1, {}, "Undrflow"},
        {"0.000e-40", 1, {0.0f}, ""},
        {"1E40 5", 2, {5.0f}, "Overflow"},
        // The exponent does not wrap around into a small one.
        {"1E65537", 1, {}, "Overflow"},
        // Forty digits exceed single precision although the exponent is 0.
        {"1" + std::string(39, '0'), 1, {}, "Overflow"},
        {" -4.5  +2 .5", 3, {-4.5f, 2.0f, 0.5f}, ""},
        {"1 2 3", 2, {1.0f, 2.0f}, ""},
        // A second separator restarts the decimal places.
        {"1.2.5", 1, {12.5f}, ""},
        // A letter ends the number and then the scan. TAB ends a number, and
        // the scan when it stands between numbers.
        {"12abc 4", 2, {12.0f}, ""},
        {"7\t8", 2, {7.0f, 8.0f}, ""},
        {"7 \t8", 2, {7.0f}, ""},
        // A character that is neither ends the scan and drops the number.
        {"5( 6", 2, {}, ""},
        {"9\r8", 2, {9.0f}, ""},
        {"6\x1A"
         "7",
         2,
         {6.0f},
         ""},
    };
    for (const auto& c : cases) {
      std::vector<float> out(c.max, -99.0f);
      const auto count = conver_token().ScanReals(Chars(c.text), out);
      ASSERT_EQ(count, c.values.size()) << c.text;
      for (std::size_t i = 0; i < count; ++i) EXPECT_FLOAT_EQ(out[i], c.values[i]) << c.text;
      for (std::size_t i = count; i < c.max; ++i) EXPECT_EQ(out[i], -99.0f) << c.text;
      EXPECT_EQ(TakeConsole(), c.console) << c.text;
    }
  });
}

TEST_F(ConverTokenTest, ScanRealsKeepsTheSeparatorLastReadAndStopsAtTheArrayEnd) {
  Run([&] {
    std::array<float, 2> out{};
    EXPECT_EQ(conver_token().decimal_separator(), '.');
    EXPECT_EQ(conver_token().ScanReals(Chars("1,5 2.5"), out), 2);
    EXPECT_EQ(conver_token().decimal_separator(), '.');
    EXPECT_EQ(conver_token().ScanReals(Chars("3,25"), out), 1);
    EXPECT_EQ(conver_token().decimal_separator(), ',');

    // A number running into the end of the array is completed there; nothing
    // beyond the array is read.
    const char text[] = "123456";
    EXPECT_EQ(conver_token().ScanReals(std::span<const char>(text, 3), out), 1);
    EXPECT_FLOAT_EQ(out[0], 123.0f);
  });
}

struct IntegersCase {
  std::string text;
  std::size_t max;
  std::vector<int16_t> values;
  std::string console;
};

TEST_F(ConverTokenTest, ScanIntegersKeepsToSixteenBitsWithoutTheLowestValue) {
  Run([&] {
    const std::vector<IntegersCase> cases = {
        {"-32767", 1, {-32767}, ""},
        {"32767", 1, {32767}, ""},
        {"32768", 1, {}, "Overflow"},
        {"-32768 4", 2, {4}, "Overflow"},
        {"99999999999999999999", 1, {}, "Overflow"},
        {"000000000032767", 1, {32767}, ""},
        {"12 34", 1, {12}, ""},
        {"1,,2", 3, {1, 0, 2}, ""},
        {"+7\t-8,9", 3, {7, -8, 9}, ""},
        {"5x 6", 2, {5}, ""},
        {"3.5", 1, {}, ""},
        {"abc", 1, {}, ""},
    };
    for (const auto& c : cases) {
      std::vector<int16_t> out(c.max, -99);
      const auto count = conver_token().ScanIntegers(Chars(c.text), out);
      ASSERT_EQ(count, c.values.size()) << c.text;
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(out[i], c.values[i]) << c.text;
      for (std::size_t i = count; i < c.max; ++i) EXPECT_EQ(out[i], -99) << c.text;
      EXPECT_EQ(TakeConsole(), c.console) << c.text;
    }
  });
}

// A token as the tests write it: a word, or a number.
struct Expected {
  bool number;
  std::string word;
  float value = 0.0f;
};
Expected W(std::string word) { return {false, std::move(word)}; }
Expected N(float value) { return {true, "", value}; }

struct TokensCase {
  std::string text;
  std::size_t max;
  std::vector<Expected> tokens;
};

TEST_F(ConverTokenTest, ScanTokensTellsWordsFromNumbers) {
  Run([&] {
    const std::vector<TokensCase> cases = {
        {"x1 -2.5 \"a b\"", 4, {W("x1"), N(-2.5f), W("a b")}},
        {"+a -b +3", 3, {W("+a"), W("-b"), N(3.0f)}},
        {"abcdefghijk", 1, {W("abcdefgh")}},
        {"'it is' x", 2, {W("it is"), W("x")}},
        {"12abc", 2, {N(12.0f), W("abc")}},
        {",5", 2, {N(0.0f), N(5.0f)}},
        // A comma ends a number in its exponent, inside the mantissa it is the
        // decimal separator.
        {"1E3,5 2,5", 3, {N(1000.0f), N(5.0f), N(2.5f)}},
        {"1E40 1E-40", 2, {W("Overflow"), W("Undrflow")}},
        // TAB and commas are part of a word; TAB also starts one.
        {"a\tb,c \td", 2, {W("a\tb,c"), W("\td")}},
        {"\"unterminated quote", 2, {W("untermin")}},
        {"a b c", 1, {W("a")}},
        {"w\rx", 2, {W("w")}},
        {"5( 6", 2, {}},
        // Numbers end at a blank or TAB and at the line's end; what else
        // follows a number's digits is read on as part of it.
        {"5\t-6 .5\r7", 4, {N(5.0f), N(-6.0f), N(0.5f)}},
        {"1.2.3 -0 8.", 3, {N(12.3f), N(-0.0f), N(8.0f)}},
    };
    for (const auto& c : cases) {
      std::vector<Token> out(c.max, records::TextCell("guard"));
      const auto count = conver_token().ScanTokens(Chars(c.text), out);
      ASSERT_EQ(count, c.tokens.size()) << c.text;
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(records::IsNumber(out[i]), c.tokens[i].number) << c.text << " token " << i;
        if (c.tokens[i].number) {
          EXPECT_FLOAT_EQ(records::RealOf(out[i]), c.tokens[i].value) << c.text;
        } else {
          EXPECT_EQ(records::TextOf(out[i]), c.tokens[i].word) << c.text;
        }
      }
      for (std::size_t i = count; i < c.max; ++i) EXPECT_EQ(records::TextOf(out[i]), "guard");
      // The out-of-range words are stored, not written to the screen.
      EXPECT_EQ(TakeConsole(), "") << c.text;
    }
  });
}

TEST_F(ConverTokenTest, ScanWordsSkipsControlCharactersAndKeepsEmptyFields) {
  Run([&] {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"alpha beta", {"alpha", "beta"}},
        {",x", {"", "x"}},
        {" \x01\t y", {"y"}},
        {"\"a b\" 'c,d'", {"a b", "c,d"}},
        {"abcdefghij", {"abcdefgh"}},
        {"a\rb", {"a"}},
        {"1 2", {"1", "2"}},
    };
    for (const auto& [text, words] : cases) {
      std::array<Word, 3> out;
      out.fill(Word{'g', 'u', 'a', 'r', 'd'});
      const auto count = conver_token().ScanWords(Chars(text), out);
      ASSERT_EQ(count, words.size()) << text;
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(out[i].data(), strnlen(out[i].data(), 8)), words[i]) << text;
        EXPECT_TRUE(std::all_of(out[i].begin() + static_cast<std::ptrdiff_t>(words[i].size()),
                                out[i].end(), [](char c) { return c == '\0'; }))
            << text << ": padded with NUL";
      }
      for (std::size_t i = count; i < out.size(); ++i) EXPECT_EQ(out[i][0], 'g');
    }
  });
}

// Formats the values into a text of `room` characters followed by guard
// bytes; the result is the count and the text up to its NUL (or its room).
struct Formatted {
  uint16_t count;
  std::string text;
  bool guards_intact;
};

constexpr char kGuard = '#';

template <class Format>
Formatted FormatInto(std::size_t room, Format format) {
  std::vector<char> buffer(room + 4, kGuard);
  const uint16_t count = format(std::span<char>(buffer.data(), room));
  const auto end =
      std::find(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(room), '\0');
  return {count, std::string(buffer.begin(), end),
          std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end(),
                      [](char c) { return c == kGuard; })};
}

struct RealFieldCase {
  float value;
  uint16_t width;
  uint16_t precision;
  std::string field;  // empty: the call fails
};

TEST_F(ConverTokenTest, FormatRealsChoosesFixedOrExponentFormPerField) {
  Run([&] {
    const std::vector<RealFieldCase> cases = {
        // Width 8, precision 4: room for two places before the first digit.
        {3.14159f, 8, 4, "  3.1416"},
        {123.456f, 8, 4, "  123.46"},
        {0.05f, 8, 4, " 0.05000"},
        {1234.5f, 8, 4, " 1.234e3"},
        {12345.6f, 8, 4, " 1.235e4"},
        {0.001234f, 8, 4, " 1.23E-3"},
        {-2.5f, 8, 4, " -2.5000"},
        {1e33f, 8, 4, "Overflow"},
        {-1e33f, 8, 4, "Overflow"},
        // Not-a-number and the infinities, sign kept, right-aligned; a field
        // too narrow for the text fails.
        {std::numeric_limits<float>::infinity(), 8, 4, "    +Inf"},
        {-std::numeric_limits<float>::infinity(), 10, 4, "      -Inf"},
        {std::numeric_limits<float>::quiet_NaN(), 8, 4, "     NaN"},
        {-std::numeric_limits<float>::infinity(), 3, 1, ""},
        {1e-33f, 8, 4, "Undrflow"},
        {1e-33f, 5, 2, "Undrf"},
        {1e-33f, 10, 4, "Undrflow  "},
        {0.0f, 8, 4, "  0.0   "},
        {-0.0f, 8, 4, "  0.0   "},
        {0.0f, 4, 0, "   0"},
        // 0.499 is added before truncating: a half rounds down.
        {1.5f, 3, 0, "  1"},
        {0.75f, 3, 0, "  1"},
        {2.5f, 4, 0, "   2"},
        {9.99996f, 8, 4, " 10.0000"},
        // The exponent forms keep what room the field leaves for decimals.
        {12345.0f, 6, 4, " 1.2e4"},
        {-12345.0f, 6, 4, "  -1e4"},
        {-0.000123f, 9, 4, " -1.23E-4"},
        {123456.0f, 12, 2, "      123456"},
        // A mantissa rounding up to 10 moves on to the next exponent, and to
        // the fixed form when that exponent allows it.
        {1e-5f, 9, 4, " 1.000E-5"},
        {-1e-5f, 8, 4, " -1.0E-5"},
        {99999.99f, 8, 4, " 1.000e5"},
        {0.00999999f, 8, 4, " 0.01000"},
        // No room left: the digits or the sign do not fit.
        {-5.0f, 3, 1, ""},
        {12345.0f, 2, 0, ""},
    };
    for (const auto& c : cases) {
      const auto result = FormatInto(c.width + 1, [&](std::span<char> text) {
        return conver_token().FormatReals(std::span<const float>(&c.value, 1), c.width, c.precision,
                                          text);
      });
      EXPECT_TRUE(result.guards_intact) << c.value;
      if (c.field.empty()) {
        EXPECT_EQ(result.count, 0) << c.value;
        EXPECT_EQ(result.text, "") << c.value;
      } else {
        EXPECT_EQ(result.count, 1) << c.value;
        EXPECT_EQ(result.text, c.field) << c.value << " width " << c.width;
      }
    }
  });
}

TEST_F(ConverTokenTest, FormatRealsFillsFieldsWhileTheTextHoldsThem) {
  Run([&] {
    const std::array<float, 3> values = {1.0f, -1.0f, 2.0f};
    // Two fields and their NUL fit, the third field does not.
    auto two = FormatInto(
        13, [&](std::span<char> text) { return conver_token().FormatReals(values, 6, 2, text); });
    EXPECT_EQ(two.count, 2);
    EXPECT_EQ(two.text, "  1.00 -1.00");
    EXPECT_TRUE(two.guards_intact);

    // A field that fails fails the whole call; the text ends before it.
    const std::array<float, 2> second_too_wide = {1.0f, -0.5f};
    auto failed = FormatInto(13, [&](std::span<char> text) {
      return conver_token().FormatReals(second_too_wide, 4, 2, text);
    });
    EXPECT_EQ(failed.count, 0);
    EXPECT_EQ(failed.text, "1.00");

    // A width below precision + 2 writes nothing at all.
    auto narrow = FormatInto(
        8, [&](std::span<char> text) { return conver_token().FormatReals(values, 5, 4, text); });
    EXPECT_EQ(narrow.count, 0);
    EXPECT_EQ(narrow.text, std::string(8, kGuard));
  });
}

TEST_F(ConverTokenTest, FormatRealsWritesTheSeparatorLastRead) {
  Run([&] {
    std::array<float, 1> read{};
    ASSERT_EQ(conver_token().ScanReals(Chars("3,25"), read), 1);
    const float value = 2.5f;
    auto result = FormatInto(9, [&](std::span<char> text) {
      return conver_token().FormatReals(std::span<const float>(&value, 1), 8, 4, text);
    });
    EXPECT_EQ(result.text, "  2,5000");
    const float zero = 0.0f;
    result = FormatInto(9, [&](std::span<char> text) {
      return conver_token().FormatReals(std::span<const float>(&zero, 1), 8, 4, text);
    });
    EXPECT_EQ(result.text, "  0,0   ");
  });
}

TEST_F(ConverTokenTest, FormatIntegersFillsFieldsOrStars) {
  Run([&] {
    const std::vector<std::pair<int16_t, std::string>> width_3 = {
        {999, "999"}, {-99, "-99"}, {-100, "***"}, {0, "  0"}, {1000, "***"}, {7, "  7"}};
    for (const auto& [value, field] : width_3) {
      const int16_t number = value;
      auto result = FormatInto(4, [&](std::span<char> text) {
        return conver_token().FormatIntegers(std::span<const int16_t>(&number, 1), 3, text);
      });
      EXPECT_EQ(result.count, 1);
      EXPECT_EQ(result.text, field) << value;
      EXPECT_TRUE(result.guards_intact);
    }

    const std::array<int16_t, 3> values = {1, -32768, 3};
    auto all = FormatInto(
        22, [&](std::span<char> text) { return conver_token().FormatIntegers(values, 7, text); });
    EXPECT_EQ(all.count, 3);
    EXPECT_EQ(all.text, "      1 -32768      3");

    // The text holds one field and no more; it still ends with NUL.
    auto one = FormatInto(
        8, [&](std::span<char> text) { return conver_token().FormatIntegers(values, 7, text); });
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.text, "      1");
    EXPECT_TRUE(one.guards_intact);

    auto none = FormatInto(
        8, [&](std::span<char> text) { return conver_token().FormatIntegers(values, 0, text); });
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.text, std::string(8, kGuard));
  });
}

}  // namespace
}  // namespace qv::text
