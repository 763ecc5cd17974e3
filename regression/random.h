// RANDOM: the uniformly spread numbers in [0, 1) with which the bootstrap
// draws observations. A SplitMix64 generator (a 64-bit counter stepped by the
// golden-ratio increment and mixed by two multiply-xorshift rounds; period
// 2^64), seeded at start-up from QVSEED in the program's environment when it
// holds a whole number (quorvex --seed N puts it there, for repeatable runs),
// else from the time of day of DOS (function 2Ch), so that runs differ.
#pragma once

#include <cstdint>

#include "platform/machine/image.h"

namespace qv::regression {

inline constexpr const char* kSeedVariable = "QVSEED";

class RANDOM {
 public:
  explicit RANDOM(platform::ImageSpace& space);

  // A REAL in [0, 1): the top 24 bits of the next output over 2^24, so every
  // value is exact in single precision and 1.0 is never returned.
  float Random();

 private:
  uint64_t Next();
  static uint64_t TimeOfDaySeed(platform::Machine& machine);

  uint64_t state_;
};

}  // namespace qv::regression
