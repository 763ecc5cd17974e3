#include "regression/random.h"

#include <bit>
#include <cmath>

#include "platform/machine/registers.h"

namespace qv::regression {

RANDOM::RANDOM(platform::ImageSpace& space)
    : machine_(space.machine()), root_two_(std::sqrt(2.0f)), root_three_(std::sqrt(3.0f)) {
  x_ = root_three_;
  const TimeOfDay now = ReadTime();
  Stir(now.minutes, now.milliseconds);
}

float RANDOM::Random() {
  const TimeOfDay now = ReadTime();
  Stir(now.milliseconds, now.minutes);
  return x_ - 1.0f;
}

void RANDOM::Stir(uint16_t a, uint16_t b) {
  const uint16_t k = static_cast<uint16_t>(a + b) & 127u;
  const float kr = static_cast<float>(k) * root_two_;
  const float inner = (kr + x_) + root_three_;
  const float v = x_ * inner + root_three_;
  // Keep the 23 fraction bits; sign 0 and biased exponent 127 put the value in [1, 2).
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  const uint32_t high = ((bits >> 16) & 0x007Fu) | 0x3F80u;
  x_ = std::bit_cast<float>((high << 16) | (bits & 0xFFFFu));
}

RANDOM::TimeOfDay RANDOM::ReadTime() {
  platform::Registers r;
  r.ax.set_hi(0x2C);
  machine_.Interrupt(0x21, r);
  // CH hours, CL minutes, DH seconds, DL hundredths.
  return TimeOfDay{static_cast<uint16_t>(r.cx.hi() * 60u + r.cx.lo()),
                   static_cast<uint16_t>(r.dx.hi() * 1000u + r.dx.lo() * 10u)};
}

}  // namespace qv::regression
