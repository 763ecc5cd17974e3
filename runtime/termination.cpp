/*
 * Ends the program: Halt empties the procedure list from the back and then calls DOS, and
 * RuntimeError reports its reason before taking the same way out.
 */
#include "runtime/termination.h"

#include <utility>

#include "platform/machine/registers.h"

namespace qv::runtime {

Termination::Termination(platform::ImageSpace& space, Console& console)
    : space_(space), console_(console) {}

void Termination::Add(std::function<void()> procedure) {
  procedures_.push_back(std::move(procedure));
}

void Termination::Halt(uint8_t exit_code) {
  while (!procedures_.empty()) {
    std::function<void()> procedure = std::move(procedures_.back());
    procedures_.pop_back();
    // A procedure added during this call is the next to run.
    procedure();
  }
  platform::Registers r;
  r.ax.set_hi(0x4C);
  r.ax.set_lo(exit_code);
  space_.machine().Interrupt(0x21, r);
  // Halt must not return, so an interrupt that comes back ends in this throw.
  throw platform::MachineFault("DOS returned from function 4Ch");
}

void Termination::RuntimeError(std::string_view reason) {
  console_.WriteLn();
  console_.Write(" Run-time error: ");
  console_.WriteLine(reason);
  Halt(kRuntimeErrorExitCode);
}

}  // namespace qv::runtime
