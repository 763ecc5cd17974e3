#include "regression/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"

namespace qv::regression {
namespace {

using platform::dos::TimeOfDay;

constexpr uint16_t kPsp = 0x2000;
constexpr uint16_t kEnvironmentSegment = 0x3000;
constexpr int kDraws = 1000000;
constexpr int kBins = 100;
// The chi-square of 99 degrees of freedom exceeded with probability 0.001.
constexpr double kChiSquareLimit = 148.23;

class RandomTest : public ::testing::Test {
 protected:
  RandomTest() : dos_(machine_, catalog_, Config()), space_(machine_, kPsp, 0x100) {}

  static platform::dos::DosConfig Config() {
    platform::dos::DosConfig config;
    config.fixed_clock = TimeOfDay{0, 0, 0, 0};
    return config;
  }
  // A generator started with the clock at `at` and, when given, the
  // environment string `entry` ("QVSEED=...").
  RANDOM Started(TimeOfDay at, std::optional<std::string> entry = std::nullopt) {
    dos_.clock().Set(at);
    platform::Memory& memory = machine_.memory();
    memory.SetWord(platform::MakeFar(kPsp, 0x2C), entry ? kEnvironmentSegment : 0);
    if (entry) memory.SetString(platform::MakeFar(kEnvironmentSegment, 0), *entry + '\0', 64);
    return RANDOM(space_);
  }
  static std::vector<float> Draw(RANDOM& random, int count) {
    std::vector<float> values(count);
    for (float& u : values) u = random.Random();
    return values;
  }

  platform::Machine machine_;
  platform::ImageCatalog catalog_;
  platform::dos::Dos dos_;
  platform::ImageSpace space_;
};

// 10^6 draws from several starts fall evenly into 100 bins of [0, 1): the
// chi-square stays below its 0.1% point, the mean at 1/2 and the first and
// last tenths at a tenth of the draws; no value leaves [0, 1).
TEST_F(RandomTest, UniformOverOneHundredBins) {
  struct Start {
    TimeOfDay at;
    std::optional<std::string> seed;
  };
  const Start starts[] = {{{8, 15, 0, 0}, std::nullopt},
                          {{13, 37, 42, 17}, std::nullopt},
                          {{0, 0, 0, 0}, "QVSEED=0"},
                          {{0, 0, 0, 0}, "QVSEED=18446744073709551615"}};
  for (const Start& start : starts) {
    SCOPED_TRACE(start.seed.value_or("time of day"));
    RANDOM random = Started(start.at, start.seed);
    std::array<int, kBins> bins{};
    double sum = 0.0;
    for (int i = 0; i < kDraws; ++i) {
      const float u = random.Random();
      ASSERT_GE(u, 0.0f);
      ASSERT_LT(u, 1.0f);
      sum += u;
      ++bins[static_cast<size_t>(u * kBins)];
    }
    const double expected = static_cast<double>(kDraws) / kBins;
    double chi_square = 0.0;
    int first_tenth = 0, last_tenth = 0;
    for (int b = 0; b < kBins; ++b) {
      chi_square += (bins[b] - expected) * (bins[b] - expected) / expected;
      if (b < kBins / 10) first_tenth += bins[b];
      if (b >= kBins - kBins / 10) last_tenth += bins[b];
    }
    std::printf(
        "uniformity (%s): chi-square %.1f, mean %.5f, first tenth %.3f%%, last tenth %.3f%%\n",
        start.seed.value_or("time of day").c_str(), chi_square, sum / kDraws,
        100.0 * first_tenth / kDraws, 100.0 * last_tenth / kDraws);
    EXPECT_LT(chi_square, kChiSquareLimit);
    EXPECT_NEAR(sum / kDraws, 0.5, 0.002);
    EXPECT_NEAR(static_cast<double>(first_tenth) / kDraws, 0.1, 0.002);
    EXPECT_NEAR(static_cast<double>(last_tenth) / kDraws, 0.1, 0.002);
  }
}

// Draws inside one clock tick do not cycle: the first eight values never
// come again in a row within 10^6 draws, and a value drawn twice in a row is
// as rare as chance makes it (24-bit values).
TEST_F(RandomTest, NoShortCycles) {
  RANDOM random = Started({12, 0, 0, 0});
  const std::vector<float> values = Draw(random, kDraws);
  constexpr size_t kWindow = 8;
  int repeats = 0;
  for (size_t i = 1; i + kWindow <= values.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < kWindow && same; ++k) same = values[i + k] == values[k];
    if (same) ADD_FAILURE() << "the start comes again after " << i << " draws";
    if (values[i] == values[i - 1]) ++repeats;
  }
  EXPECT_LT(repeats, 5);
}

// QVSEED makes the sequence repeatable; a value that is not a whole number is
// ignored for the time of day, and different times give different sequences.
TEST_F(RandomTest, SeededFromTheEnvironmentElseFromTheTimeOfDay) {
  const auto first = [this](TimeOfDay at, std::optional<std::string> entry) {
    RANDOM random = Started(at, std::move(entry));
    return Draw(random, 16);
  };
  const TimeOfDay noon{12, 0, 0, 0}, later{12, 0, 0, 1};
  EXPECT_EQ(first(noon, "QVSEED=42"), first(later, "QVSEED=42"));
  EXPECT_EQ(first(noon, "qvseed=42"), first(noon, "QVSEED=42"));  // names are without case
  EXPECT_NE(first(noon, "QVSEED=42"), first(noon, "QVSEED=43"));
  EXPECT_EQ(first(noon, std::nullopt), first(noon, std::nullopt));
  EXPECT_NE(first(noon, std::nullopt), first(later, std::nullopt));
  EXPECT_EQ(first(later, "QVSEED=4x2"), first(later, std::nullopt));
  EXPECT_EQ(first(later, "QVSEED="), first(later, std::nullopt));
}

}  // namespace
}  // namespace qv::regression
