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

}  // namespace
}  // namespace qv::text::testing
