/*
 * Produces a stream of pseudorandom fractions: the constructor sets the 64-bit state once and each
 * Random call advances it through Next, so a draw depends only on the seed and the number of draws
 * before it.
 */
#include "regression/random.h"

#include <charconv>
#include <string>

#include "platform/machine/registers.h"
#include "storage/environment.h"

namespace qv::regression {
namespace {

constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;
constexpr int kFractionBits = 24;
constexpr float kUnit = 1.0f / static_cast<float>(1u << kFractionBits);

}  // namespace

RANDOM::RANDOM(platform::ImageSpace& space) {
  const std::string text =
      storage::EnvironmentValue(space.machine().memory(), space.psp(), kSeedVariable);
  uint64_t seed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
  // The whole text must parse: "12" is taken, while "12a", "-1" or a number beyond 64 bits falls
  // back to the clock.
  const bool given = !text.empty() && error == std::errc() && end == text.data() + text.size();
  state_ = given ? seed : TimeOfDaySeed(space.machine());
}

// Shifting by 40 leaves 24 bits, so the largest result is 16777215 / 16777216.
float RANDOM::Random() { return static_cast<float>(Next() >> (64 - kFractionBits)) * kUnit; }

uint64_t RANDOM::Next() {
  uint64_t z = (state_ += kGoldenGamma);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t RANDOM::TimeOfDaySeed(platform::Machine& machine) {
  platform::Registers r;
  r.ax.set_hi(0x2C);
  machine.Interrupt(0x21, r);
  // CH hours, CL minutes, DH seconds, DL hundredths: hundredths since midnight.
  return ((r.cx.hi() * 60ull + r.cx.lo()) * 60ull + r.dx.hi()) * 100ull + r.dx.lo();
}

}  // namespace qv::regression
