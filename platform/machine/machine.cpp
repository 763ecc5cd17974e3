/*
 * Keeps the interrupt vectors in emulated memory, where programs can change them too, and the code
 * in a host table keyed by linear address; Interrupt joins the two by a vector read and a FarCall.
 * Failures leave as MachineFault.
 */
#include "platform/machine/machine.h"

#include <cstdio>

namespace platform {

void Machine::UnbindRange(LinearAddress begin, uint32_t length) {
  const uint32_t end = begin.value + length;
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    if (it->first >= begin.value && it->first < end)
      it = bindings_.erase(it);
    else
      ++it;
  }
}

// Each entry is a four-byte far pointer, so INT 21h is read at 0000:0084.
FarPtr Machine::Vector(uint8_t number) { return memory_.Pointer(MakeFar(0, number * 4)); }

void Machine::SetVector(uint8_t number, FarPtr handler) {
  memory_.SetPointer(MakeFar(0, number * 4), handler);
}

void Machine::Interrupt(uint8_t number, Registers& registers) {
  FarPtr handler = Vector(number);
  if (!IsBound(handler)) {
    char text[64];
    std::snprintf(text, sizeof text, "interrupt %02Xh has no handler", number);
    Fault(text, handler);
  }
  FarCall<RegisterProcedure>(handler, registers);
}

void Machine::Fault(const char* what, FarPtr at) {
  char text[128];
  std::snprintf(text, sizeof text, "%s at %04X:%04X", what, at.segment, at.offset);
  throw MachineFault(text);
}

}  // namespace platform
