// How a DOS process ends on the host: 4Ch, 31h and INT 20h do DOS's
// bookkeeping and then throw ProcessTermination, which unwinds the host stack
// to the entry wrapper of the ending process. That wrapper catches it, so the
// far call that entered the program simply returns to whoever entered it.
// Nothing else catches it; it deliberately does not derive from
// std::exception so that a handler for ordinary errors cannot swallow it.
#pragma once

#include <cstdint>

namespace platform::dos {

// The high byte of what 4Dh returns.
enum class TerminationType : uint8_t {
  kNormal = 0,
  kResident = 3,
};

class ProcessTermination {
 public:
  ProcessTermination(uint16_t psp, TerminationType type, uint8_t code)
      : psp_(psp), type_(type), code_(code) {}

  uint16_t psp() const { return psp_; }  // the process that ended
  TerminationType type() const { return type_; }
  uint8_t code() const { return code_; }

 private:
  uint16_t psp_;
  TerminationType type_;
  uint8_t code_;
};

}  // namespace platform::dos
