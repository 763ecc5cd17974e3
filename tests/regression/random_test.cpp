#include "regression/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"

namespace qv::regression {
namespace {

using platform::dos::TimeOfDay;

constexpr TimeOfDay kMidnight{0, 0, 0, 0};

platform::dos::DosConfig FixedClock(TimeOfDay at) {
  platform::dos::DosConfig config;
  config.fixed_clock = at;
  return config;
}

class RandomTest : public ::testing::Test {
 protected:
  RandomTest() : dos_(machine_, catalog_, FixedClock(kMidnight)), space_(machine_, 0x2000, 0x100) {}

  void SetClock(TimeOfDay at) { dos_.clock().Set(at); }
  // A generator started with the clock at `at`.
  RANDOM StartedAt(TimeOfDay at) {
    SetClock(at);
    return RANDOM(space_);
  }

  platform::Machine machine_;
  platform::ImageCatalog catalog_;
  platform::dos::Dos dos_;
  platform::ImageSpace space_;
};

// The map worked in double precision, folding by powers of two rather than
// by bits: close to the single-precision state for the first few steps.
double Fold(double v) {
  while (v >= 2.0) v /= 2.0;
  return v;
}
double Map(double x, unsigned k) {
  return Fold(x * ((k * std::sqrt(2.0) + x) + std::sqrt(3.0)) + std::sqrt(3.0));
}

TEST_F(RandomTest, FollowsTheMapStirredWithTheTimeOfDay) {
  struct Case {
    TimeOfDay start, draw;
    unsigned start_k, draw_k;  // (minutes + milliseconds) AND 127
  };
  const Case cases[] = {
      {kMidnight, kMidnight, 0, 0},
      {kMidnight, {0, 0, 0, 5}, 0, 50},
      {{1, 2, 3, 4}, {23, 59, 59, 99}, (62 + 3040) % 128, (1439 + 59990) % 128},
      {{0, 2, 0, 0}, {2, 8, 12, 80}, 2, (128 + 12800) % 128},
  };
  for (const auto& c : cases) {
    RANDOM random = StartedAt(c.start);
    SetClock(c.draw);
    double x = Map(std::sqrt(3.0), c.start_k);
    for (int call = 0; call < 3; ++call) {
      x = Map(x, c.draw_k);
      EXPECT_NEAR(random.Random(), x - 1.0, 1e-5) << "k " << c.start_k << "/" << c.draw_k;
    }
  }
}

// Only the low seven bits of a + b count: 127 + 1 wraps to 0, as does a 16-bit
// overflow; clocks whose minutes + milliseconds agree in those bits stir alike.
TEST_F(RandomTest, OnlyTheLowSevenBitsOfTheSumStir) {
  const auto after_stir = [this](uint16_t a, uint16_t b) {
    RANDOM random = StartedAt(kMidnight);
    random.Stir(a, b);
    return random.Random();
  };
  const float zero = after_stir(0, 0);
  EXPECT_EQ(after_stir(127, 1), zero);
  EXPECT_EQ(after_stir(128, 0), zero);
  EXPECT_EQ(after_stir(65535, 1), zero);
  EXPECT_NE(after_stir(1, 0), zero);

  // Midnight, 02:08 (128 minutes) and 00:00:12.80 (12800 ms) all give k = 0;
  // 00:00:00.01 (10 ms) does not.
  const auto first_draw = [this](TimeOfDay at) {
    RANDOM random = StartedAt(at);
    return random.Random();
  };
  const float at_midnight = first_draw(kMidnight);
  EXPECT_EQ(first_draw({2, 8, 0, 0}), at_midnight);
  EXPECT_EQ(first_draw({0, 0, 12, 80}), at_midnight);
  EXPECT_NE(first_draw({0, 0, 0, 1}), at_midnight);
}

TEST_F(RandomTest, TwoCallsInOneTickDiffer) {
  for (const TimeOfDay at : {kMidnight, TimeOfDay{13, 37, 42, 17}, TimeOfDay{23, 59, 59, 99}}) {
    RANDOM random = StartedAt(at);
    float previous = random.Random();
    for (int call = 0; call < 100; ++call) {
      const float value = random.Random();
      EXPECT_NE(value, previous) << int{at.hour} << ":" << int{at.minute} << " call " << call;
      previous = value;
    }
  }
}

// [0, 1) always, so that truncating u*m gives 0..m-1; the values reach every
// tenth of the interval, with the clock standing still or moving on.
TEST_F(RandomTest, StaysInTheUnitIntervalAndSpreadsOverIt) {
  constexpr uint16_t kObservations = 16383;
  for (const uint32_t step : {0u, 1u, 7u, 6001u}) {
    SCOPED_TRACE(step);
    RANDOM random = StartedAt({11, 59, 58, 0});
    std::array<int, 10> tenths{};
    for (int call = 0; call < 20000; ++call) {
      dos_.clock().Advance(step);
      const float u = random.Random();
      ASSERT_GE(u, 0.0f);
      ASSERT_LT(u, 1.0f);
      const auto drawn = static_cast<uint16_t>(u * static_cast<float>(kObservations)) + 1u;
      ASSERT_LE(drawn, kObservations);
      ++tenths[static_cast<size_t>(u * 10.0f)];
    }
    for (int count : tenths) EXPECT_GT(count, 1000);
  }
}

}  // namespace
}  // namespace qv::regression
