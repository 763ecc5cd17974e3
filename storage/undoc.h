// The DOS version and the undocumented DOS services the overlay loader uses
// to change the current program: the busy (InDOS) flag from function 34h,
// the critical-error flag (the byte after the busy flag under DOS 2, the
// byte before it under DOS 3.0, function 5D06h's DS:SI under 3.1 and later),
// and get and set current process (50h, 51h, 62h). Functions 50h and 51h
// are called with the critical-error flag set to FFh, so that DOS 2 and 3
// run them on their critical-error stack; under DOS 3 and later the current
// process is read with 62h.
#pragma once

#include <cstdint>

#include "platform/machine/machine.h"

namespace qv::storage {

class UnDoc {
 public:
  // Asks DOS for its version and the flag addresses.
  explicit UnDoc(platform::Machine& machine);

  uint8_t dos_major_version() const { return major_; }
  uint8_t dos_minor_version() const { return minor_; }
  platform::FarPtr busy_flag() const { return busy_flag_; }
  platform::FarPtr critical_error_flag() const { return critical_error_flag_; }

  // Segment of the current program's prefix.
  uint16_t GetCurrentProgram();
  void SetCurrentProgram(uint16_t psp);

 private:
  platform::Machine& machine_;
  uint8_t major_ = 0;
  uint8_t minor_ = 0;
  platform::FarPtr busy_flag_;
  platform::FarPtr critical_error_flag_;
};

}  // namespace qv::storage
