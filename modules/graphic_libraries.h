// GraphicLibraries: the program's stubs for the graphics library "GRP".
// The programs call only its set-up (slot 6); slot 4 is read, not called.
// Slot numbers and records: interfaces/grp_library.h. The entry is set by
// LinkGrp; a stub called before that is a machine fault.
#pragma once

#include <cstdint>

#include "platform/machine/machine.h"

namespace qv::modules {

class GraphicLibraries {
 public:
  explicit GraphicLibraries(platform::Machine& machine) : machine_(machine) {}

  platform::FarPtr entry() const { return entry_; }
  bool linked() const { return !entry_.IsNil(); }
  void set_entry(platform::FarPtr entry) { entry_ = entry; }

  void SetUp(uint16_t value);  // 6

 private:
  platform::Machine& machine_;
  platform::FarPtr entry_;
};

}  // namespace qv::modules
