// RANDOM: the uniformly spread numbers in [0, 1) with which the bootstrap
// draws observations. A chaotic map on one REAL, stirred at every call with
// the time of day from DOS (function 2Ch), so that no two runs repeat; there
// is no seed to set from outside.
#pragma once

#include <cstdint>

#include "platform/machine/image.h"

namespace qv::regression {

class RANDOM {
 public:
  // Starts the state at the square root of 3 and stirs it once with the time.
  explicit RANDOM(platform::ImageSpace& space);

  // A REAL in [0, 1): stirs the state with the time of day and gives state - 1.
  float Random();
  // Advances the state by the map, with k the low seven bits of a + b.
  void Stir(uint16_t a, uint16_t b);

 private:
  struct TimeOfDay {
    uint16_t minutes;       // since midnight
    uint16_t milliseconds;  // within the minute, a multiple of 10
  };
  TimeOfDay ReadTime();

  platform::Machine& machine_;
  float root_two_;
  float root_three_;
  float x_;  // always in [1, 2) between calls
};

}  // namespace qv::regression
