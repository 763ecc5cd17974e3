/*
 * Keeps the time of day as hundredths of a second since midnight, below 8,640,000, and splits it
 * into fields only when asked. A fixed value, once given or set, takes precedence over the host's
 * clock and its offset.
 */
#include "platform/dos/dos_clock.h"

#include <chrono>
#include <ctime>

namespace platform::dos {
namespace {

uint32_t Hundredths(TimeOfDay time) {
  return ((time.hour % 24u) * 3600u + (time.minute % 60u) * 60u + time.second % 60u) * 100u +
         time.hundredths % 100u;
}

}  // namespace

DosClock::DosClock(std::optional<TimeOfDay> fixed) {
  if (fixed) fixed_ = Hundredths(*fixed);
}

uint32_t DosClock::HostHundredths() const {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // The whole seconds and the fraction below both come from the one reading in now, so they cannot
  // straddle a second boundary.
  localtime_r(&seconds, &local);
  const auto since_second =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return (static_cast<uint32_t>(local.tm_hour) * 3600u + static_cast<uint32_t>(local.tm_min) * 60u +
          static_cast<uint32_t>(local.tm_sec % 60)) *
             100u +
         static_cast<uint32_t>(since_second / 10);
}

TimeOfDay DosClock::Now() const {
  const uint32_t now = fixed_ ? *fixed_ : (HostHundredths() + offset_) % kHundredthsPerDay;
  // For example, 4,512,345 is 45,123 seconds and 45 hundredths, giving 12:32:03.45.
  const uint32_t seconds = now / 100u;
  return TimeOfDay{static_cast<uint8_t>(seconds / 3600u), static_cast<uint8_t>(seconds / 60u % 60u),
                   static_cast<uint8_t>(seconds % 60u), static_cast<uint8_t>(now % 100u)};
}

void DosClock::Set(TimeOfDay time) { fixed_ = Hundredths(time); }

void DosClock::Advance(uint32_t hundredths) {
  // Reducing the step first keeps the sums below from overflowing 32 bits.
  const uint32_t step = hundredths % kHundredthsPerDay;
  if (fixed_)
    fixed_ = (*fixed_ + step) % kHundredthsPerDay;
  else
    offset_ = (offset_ + step) % kHundredthsPerDay;
}

}  // namespace platform::dos
