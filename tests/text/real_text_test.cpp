// Exact numbers: the scanners give the REAL nearest to the decimal they read
// (as strtof), and ExactText gives the shortest text that reads back as the
// same REAL in the package's syntax.
#include "text/real_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "text_machine.h"

namespace qv::text::testing {
namespace {

class RealTextTest : public TextMachine {
 protected:
  float ScanOne(const std::string& text) {
    std::array<float, 2> out{};
    EXPECT_EQ(conver_token().ScanReals(Chars(text), out), 1) << text;
    return out[0];
  }
  // The token ScanTokens reads from the text; must be one number.
  float TokenOf(std::string_view text) {
    std::array<Token, 2> out{};
    EXPECT_EQ(conver_token().ScanTokens(Chars(text), out), 1) << text;
    EXPECT_FALSE(conver_token().out_of_range()) << text;
    EXPECT_TRUE(records::IsNumber(out[0])) << text;
    return records::RealOf(out[0]);
  }
  std::string Exact(float value, char separator = '.') {
    std::array<char, kExactTextRoom> text{};
    return std::string(text.data(), ExactText(value, Shortest(value), separator, text));
  }
};

TEST_F(RealTextTest, ScannedNumbersAreTheNearestReal) {
  Run([&] {
    // The package's own syntax against strtof on the same number.
    const struct {
      const char* package;
      const char* standard;
    } cases[] = {
        {"0.001234", "0.001234"},
        {"0,001234", "0.001234"},
        {"1.5-3", "1.5e-3"},
        {"+7", "7"},
        {"-2.5e+4", "-2.5e4"},
        {"123456.7", "123456.7"},
        {"16777217", "16777217"},
        {"3.4028235e38", "3.4028235e38"},
        {"1e-31", "1e-31"},
        {".1", "0.1"},
        {"0.30000001", "0.30000001"},
        // The most digits a number in range has: 39 whole ones, 31 decimals.
        {"340282346638528859811704183484516925440.0000000000000000000000000000001",
         "340282346638528859811704183484516925440.0000000000000000000000000000001"},
    };
    for (const auto& c : cases)
      EXPECT_EQ(std::bit_cast<uint32_t>(ScanOne(c.package)),
                std::bit_cast<uint32_t>(std::strtof(c.standard, nullptr)))
          << c.package;

    // Values of up to six significant digits, as data sets hold them.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> mantissa(1, 999999), exponent(-12, 6);
    for (int k = 0; k < 20000; ++k) {
      const std::string text =
          std::to_string(mantissa(random)) + "e" + std::to_string(exponent(random));
      ASSERT_EQ(std::bit_cast<uint32_t>(ScanOne(text)),
                std::bit_cast<uint32_t>(std::strtof(text.c_str(), nullptr)))
          << text;
    }
  });
}

// Lines of numbers as data set files hold them, with up to seventeen
// digits and twenty-four decimals, either sign, blanks or TABs between:
// each token is the REAL strtof gives for its text.
TEST_F(RealTextTest, NumbersOfADataLineAreTheNearestReal) {
  Run([&] {
    std::mt19937 random(777);
    std::uniform_int_distribution<int> digits_of(1, 17), point_of(0, 24), digit(0, 9), sign(0, 3);
    for (int line = 0; line < 8000; ++line) {
      std::vector<std::string> texts;
      std::string text;
      for (int k = 0; k < 10; ++k) {
        std::string number = sign(random) == 0 ? "-" : sign(random) == 0 ? "+" : "";
        const int digits = digits_of(random), point = point_of(random);
        if (point >= digits) number += "0";  // a leading zero before the point
        for (int d = 0; d < std::max(digits, point); ++d) {
          if (d == std::max(digits, point) - point) number += '.';
          number +=
              static_cast<char>('0' + (d < std::max(digits, point) - digits ? 0 : digit(random)));
        }
        texts.push_back(number);
        text += number + (k == 9 ? "" : random() % 2 ? " " : "\t ");
      }
      if (line % 2) text += "\r";
      std::array<Token, 12> out{};
      ASSERT_EQ(conver_token().ScanTokens(Chars(text), out), texts.size()) << text;
      for (std::size_t k = 0; k < texts.size(); ++k) {
        ASSERT_TRUE(records::IsNumber(out[k])) << texts[k];
        ASSERT_EQ(std::bit_cast<uint32_t>(records::RealOf(out[k])),
                  std::bit_cast<uint32_t>(std::strtof(texts[k].c_str(), nullptr)))
            << texts[k] << " in " << text;
      }
    }
  });
}

TEST_F(RealTextTest, ExactTextIsTheShortestThatReadsBack) {
  Run([&] {
    const struct {
      float value;
      const char* text;
    } cases[] = {
        {0.001234f, "0.001234"},
        {-2.5f, "-2.5"},
        {1e35f, "10000e31"},
        {3.0f, "3"},
        {1e-31f, "1e-31"},
        {123456.7f, "123456.7"},
        {0.0f, "0"},
        {1.5e20f, "1.5e20"},
        {std::numeric_limits<float>::max(), "3.4028235e38"},
    };
    for (const auto& c : cases) EXPECT_EQ(Exact(c.value), c.text) << c.value;
    EXPECT_EQ(Exact(1.5f, ','), "1,5");

    // Every REAL a data line can give (up to the largest, down to 10^-23),
    // drawn over the whole bit range, reads back the same, never longer than
    // the shortest text of the standard library by more than its "e+".
    std::mt19937 random(777);
    int checked = 0;
    while (checked < 50000) {
      const float value = std::bit_cast<float>(static_cast<uint32_t>(random()));
      if (!std::isfinite(value) || std::fabs(value) < 1e-23f) continue;
      ++checked;
      const std::string text = Exact(value);
      ASSERT_EQ(std::bit_cast<uint32_t>(TokenOf(text)),
                std::bit_cast<uint32_t>(value == 0 ? 0.0f : value))
          << text;
      std::array<char, 32> standard{};
      const auto end = std::to_chars(standard.data(), standard.data() + standard.size(), value).ptr;
      ASSERT_LE(text.size(), static_cast<std::size_t>(end - standard.data()) + 2) << text;
    }
  });
}

TEST_F(RealTextTest, PackageRangeIsWhatThePackageShowsAndWrites) {
  Run([&] {
    EXPECT_TRUE(InPackageRange(9.9e31f));
    EXPECT_FALSE(InPackageRange(1e32f));  // a little above 10^32 as a REAL
    EXPECT_TRUE(InPackageRange(-2e-31f));
    EXPECT_FALSE(InPackageRange(1e35f));  // shown as "Overflow"; a data line's 1e35 is refused too
    EXPECT_TRUE(InPackageRange(0.0f));
    EXPECT_FALSE(InPackageRange(2.5e-35f));
    EXPECT_FALSE(InPackageRange(1.5e-31f));  // 15 x 10^-32
    EXPECT_FALSE(InPackageRange(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(InPackageRange(std::numeric_limits<float>::quiet_NaN()));
    // What has no text in range is written as the nearest in range: never a word.
    EXPECT_EQ(Exact(2.5e-35f), "0");
    EXPECT_EQ(Exact(1.5e-31f), "0.0000000000000000000000000000002");
  });
}

TEST_F(RealTextTest, OutOfRangeNumbersAreToldFromWords) {
  Run([&] {
    std::array<Token, 3> out{};
    EXPECT_EQ(conver_token().ScanTokens(Chars("1 1e39 x"), out), 3);
    EXPECT_TRUE(conver_token().out_of_range());
    EXPECT_EQ(records::TextOf(out[1]), "Overflow");
    EXPECT_EQ(conver_token().ScanTokens(Chars("Overflow 2"), out), 2);
    EXPECT_FALSE(conver_token().out_of_range());
    EXPECT_EQ(conver_token().ScanTokens(Chars("1e-50"), out), 1);
    EXPECT_TRUE(conver_token().out_of_range());
  });
}

TEST_F(RealTextTest, FieldsReadBackAsTheValueOrNot) {
  Run([&] {
    const struct {
      const char* field;
      float value;
      bool reads_back;
    } cases[] = {
        {"  1.5000", 1.5f, true},      {"  0.0   ", 0.0f, true},   {" -0.2500", -0.25f, true},
        {"  1.0E-20", 1e-20f, true},   {"1.50e20", 1.5e20f, true}, {"  3,2500", 3.25f, true},
        {"  1.2346", 1.23456f, false}, {"Overflow", 1e35f, false}, {"   12346", 12345.67f, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadsBack(c.field, c.value), c.reads_back) << c.field;
  });
}

TEST_F(RealTextTest, ShortestDigitsAreTheStandardLibrarys) {
  Run([&] {
    const auto standard = [](float value) {
      std::array<char, 32> text{};
      const auto end = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value),
                                     std::chars_format::scientific)
                           .ptr;
      std::string digits;
      const char* c = text.data();
      for (; c < end && *c != 'e'; ++c)
        if (*c != '.') digits += *c;
      return std::make_pair(digits, std::atoi(c + 1) - static_cast<int>(digits.size()) + 1);
    };
    const auto check = [&](float value) {
      const ShortestDigits shortest = Shortest(value);
      ASSERT_EQ(std::make_pair(std::string(shortest.view()), shortest.exponent), standard(value))
          << value;
    };
    // Where six places stop and start to suffice, and at the powers of ten
    // that bound the exponents handled without the standard library.
    for (const float edge : {1e-4f, 1e-5f, 1e10f, 1e9f, 999999.5f, 99999.95f, 0.1f, 1.0f, 9.999995f,
                             123456.0f, 1234567.0f, 16777216.0f, 3.4028235e38f}) {
      float value = edge;
      for (int ulp = 0; ulp < 4; ++ulp) value = std::nextafter(value, 0.0f);
      for (int ulp = 0; ulp < 9;
           ++ulp, value = std::nextafter(value, std::numeric_limits<float>::infinity())) {
        if (std::isfinite(value)) check(value);
      }
    }
    // Decimals of up to seven digits and of eight or nine, as data sets
    // hold them, over the exponents found without the standard library and
    // beyond, and REALs of any bits.
    std::mt19937 random(31337);
    std::uniform_int_distribution<int> mantissa(1, 9999999), long_mantissa(10000000, 999999999),
        exponent(-14, 10), long_exponent(-30, 28);
    for (int k = 0; k < 100000; ++k) {
      const std::string text =
          std::to_string(mantissa(random)) + "e" + std::to_string(exponent(random));
      check(std::strtof(text.c_str(), nullptr));
      const std::string long_text =
          std::to_string(long_mantissa(random)) + "e" + std::to_string(long_exponent(random));
      check(std::strtof(long_text.c_str(), nullptr));
      const float any = std::bit_cast<float>(static_cast<uint32_t>(random()));
      if (std::isfinite(any) && any != 0.0f) check(any);
    }
  });
}

// Whether a decimal whole x 10^exponent reads back as a REAL, decided
// without reading it, against strtof on the decimal's text: for decimals
// that are near a REAL's rounding bounds and exactly on them (where the
// decision is left to the reader), at every exponent the formatters use.
TEST(DecimalReadsBackTest, DecisionsAreStrtofs) {
  std::mt19937 random(2027);
  std::uniform_int_distribution<uint32_t> whole_of(1, 4294967295u);
  int undecided = 0;
  const auto check = [&](uint32_t whole, int exponent, float magnitude) {
    const ReadBack decision = DecimalReadsBack(whole, exponent, magnitude);
    if (decision == ReadBack::kUndecided) {
      ++undecided;
      return;
    }
    const std::string text = std::to_string(whole) + "e" + std::to_string(exponent);
    ASSERT_EQ(decision == ReadBack::kYes, std::strtof(text.c_str(), nullptr) == magnitude)
        << text << " against " << magnitude;
  };
  for (int exponent = -22; exponent <= 10; ++exponent) {
    for (int k = 0; k < 4000; ++k) {
      const uint32_t whole = whole_of(random) >> (random() % 32);
      if (whole == 0) continue;
      const float nearest =
          std::strtof((std::to_string(whole) + "e" + std::to_string(exponent)).c_str(), nullptr);
      if (!std::isnormal(nearest)) continue;
      float value = std::nextafter(std::nextafter(nearest, 0.0f), 0.0f);
      for (int ulp = 0; ulp < 5; ++ulp, value = std::nextafter(value, 1e30f))
        check(whole, exponent, value);
    }
  }
  // Decimals exactly halfway between two REALs: 2^-k (m + 1/2) x 10^d with
  // five-multiples making the decimal whole.
  for (int k = 0; k < 2000; ++k) {
    const uint32_t odd = 2 * (static_cast<uint32_t>(random()) % (1u << 23) + (1u << 23)) + 1;
    // odd / 2^25 x 2^p is halfway between REALs of [2^(p-1), 2^p); times
    // 10^25 it is the whole odd x 5^25 x 2^p, too large: take p = 25 - d
    // with d decimals, the whole odd x 5^d.
    for (int decimals = 1; decimals <= 4; ++decimals) {
      uint64_t whole = odd;
      for (int d = 0; d < decimals; ++d) whole *= 5;
      if (whole > 4294967295u) continue;
      const double halfway = static_cast<double>(whole) / std::pow(10.0, decimals);
      const float below = static_cast<float>(std::nextafter(halfway, 0.0));
      check(static_cast<uint32_t>(whole), -decimals, below);
      check(static_cast<uint32_t>(whole), -decimals, std::nextafter(below, 1e30f));
    }
  }
  EXPECT_GT(undecided, 0);
}

TEST_F(RealTextTest, CoarseGridsSettleTheFieldAsFormattingAndReadingBackDo) {
  Run([&] {
    struct Field {
      bool exact;
      std::string text;
    };
    // The 8-character field of precision 4 and whether it reads back.
    const auto formatted = [&](float value) {
      std::array<char, 9> field{};
      conver_token().FormatReals(std::span<const float>(&value, 1), 8, 4, field);
      const std::string text(field.data(), 8);
      return Field{ReadsBack(text, value), text};
    };
    const auto settled = [&](float value) -> std::optional<Field> {
      std::array<char, 8> field{};
      field.fill('#');
      const std::optional<bool> exact = conver_token().FormatCoarseField(value, 8, 4, field);
      if (!exact) return std::nullopt;
      return Field{*exact, *exact ? std::string(field.data(), 8) : std::string()};
    };
    // Settled fields are the formatted ones; returns whether it was settled.
    const auto agrees = [&](float value) {
      const std::optional<Field> fast = settled(value);
      if (!fast) return false;
      const Field slow = formatted(value);
      EXPECT_EQ(fast->exact, slow.exact) << value << " \"" << slow.text << "\"";
      if (fast->exact && slow.exact) {
        EXPECT_EQ(fast->text, slow.text) << value;
      }
      return true;
    };

    const struct {
      float value;
      std::optional<bool> exact;
      const char* text;
    } cases[] = {
        {123.45f, true, "  123.45"},   {-123.45f, true, " -123.45"},  {123.456f, false, ""},
        {-0.01234f, true, "-0.01234"}, {0.5f, true, "  0.5000"},      {7.0f, true, "  7.0000"},
        {20.0f, true, "  20.000"},     {0.012345f, false, ""},        {9.999999f, false, ""},
        {0.1f, std::nullopt, ""},      {100.0f, std::nullopt, ""},    {1234.5f, std::nullopt, ""},
        {0.0f, std::nullopt, ""},      {0.001234f, std::nullopt, ""},
    };
    for (const auto& c : cases) {
      const std::optional<Field> fast = settled(c.value);
      ASSERT_EQ(fast.has_value(), c.exact.has_value()) << c.value;
      if (!fast) continue;
      EXPECT_EQ(fast->exact, *c.exact) << c.value;
      if (fast->exact) {
        EXPECT_EQ(fast->text, c.text) << c.value;
      }
      EXPECT_EQ(fast->exact, formatted(c.value).exact) << c.value;
    }

    // Rounding edges on every grid of the fixed form: the REALs nearest to
    // grid points and to the points halfway between (where FormatReals
    // rounds up only from .501), and their neighbours.
    std::mt19937 random(4242);
    for (int exponent = -2; exponent <= 2; ++exponent) {
      const int decimals = exponent >= 0 ? 4 - exponent : 3 - exponent;
      const double step = std::pow(10.0, -decimals);
      std::uniform_int_distribution<int> grid(
          static_cast<int>(std::pow(10.0, exponent) / step),
          static_cast<int>(std::pow(10.0, exponent + 1) / step));
      for (int k = 0; k < 4000; ++k) {
        const double point = grid(random) * step;
        for (const double offset : {0.0, 0.499, 0.5, 0.501}) {
          float value = static_cast<float>(point + offset * step);
          for (int ulp = 0; ulp < 3; ++ulp) value = std::nextafter(value, 0.0f);
          for (int ulp = 0; ulp < 5; ++ulp, value = std::nextafter(value, 1e9f)) {
            agrees(value);
            agrees(-value);
          }
        }
      }
    }

    // A sweep over the REALs from 5 x 10^-4 to 5000, either sign: the
    // grids settle every one of 10^-2 to 1000 but powers of ten.
    const uint32_t low = std::bit_cast<uint32_t>(5e-4f), high = std::bit_cast<uint32_t>(5000.0f);
    for (uint32_t bits = low; bits < high; bits += 251) {
      const float value = std::bit_cast<float>(bits);
      const bool expected = value >= 0.01f && value < 1000.0f && Shortest(value).view() != "1";
      ASSERT_EQ(agrees(value), expected) << value;
      ASSERT_EQ(agrees(-value), expected) << value;
    }

    // With a decimal comma.
    std::array<float, 1> read{};
    conver_token().ScanReals(Chars("1,5"), read);
    ASSERT_EQ(conver_token().decimal_separator(), ',');
    EXPECT_TRUE(agrees(-3.25f));
    EXPECT_EQ(settled(-3.25f)->text, " -3,2500");
  });
}

}  // namespace
}  // namespace qv::text::testing
