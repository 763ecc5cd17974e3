// The time of day that 2Ch reports. By default it follows the host's local
// clock; a fixed clock stands still until a test moves it on.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::dos {

struct TimeOfDay {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
  friend constexpr bool operator==(TimeOfDay, TimeOfDay) = default;
};

class DosClock {
 public:
  static constexpr uint32_t kHundredthsPerDay = 24u * 60u * 60u * 100u;

  // No time given: the host's clock. Fields out of range are taken modulo
  // their range, so any value gives a valid time.
  explicit DosClock(std::optional<TimeOfDay> fixed = std::nullopt);

  TimeOfDay Now() const;
  // From now on the clock stands still at `time`.
  void Set(TimeOfDay time);
  // Moves the clock on, past midnight if need be (either kind of clock).
  void Advance(uint32_t hundredths);

 private:
  uint32_t HostHundredths() const;

  std::optional<uint32_t> fixed_;  // hundredths since midnight
  uint32_t offset_ = 0;            // added to the host's time, modulo a day
};

}  // namespace platform::dos
