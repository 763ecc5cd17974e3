/*
 * Reads and switches the current DOS process, in the way the running DOS version needs. The
 * constructor has to ask for the version first and the busy flag next, because the place of the
 * critical-error flag depends on both. The process methods then rely on the stored version and
 * flag address.
 */
#include "storage/undoc.h"

#include "platform/machine/registers.h"

namespace qv::storage {

namespace {
constexpr uint8_t kCriticalErrorSet = 0xFF;
}  // namespace

UnDoc::UnDoc(platform::Machine& machine) : machine_(machine) {
  platform::Registers r;
  r.ax.set_hi(0x30);
  machine_.Interrupt(0x21, r);
  major_ = r.ax.lo();
  minor_ = r.ax.hi();

  r = {};
  r.ax.set_hi(0x34);
  machine_.Interrupt(0x21, r);
  busy_flag_ = platform::MakeFar(r.es, r.bx.x);

  // DOS 3.30 reports major 3 and minor 30, so it takes the last branch; only a minor of 0 takes
  // the middle one.
  if (major_ < 3) {
    critical_error_flag_ = busy_flag_.Plus(1);
  } else if (major_ == 3 && minor_ == 0) {
    critical_error_flag_ =
        platform::MakeFar(busy_flag_.segment, static_cast<uint16_t>(busy_flag_.offset - 1));
  } else {
    r = {};
    r.ax.x = 0x5D06;
    machine_.Interrupt(0x21, r);
    critical_error_flag_ = platform::MakeFar(r.ds, r.si);
  }
}

uint16_t UnDoc::GetCurrentProgram() {
  platform::Registers r;
  if (major_ < 3) {
    auto& memory = machine_.memory();
    memory.SetByte(critical_error_flag_, kCriticalErrorSet);
    r.ax.set_hi(0x51);
    machine_.Interrupt(0x21, r);
    memory.SetByte(critical_error_flag_, 0);
  } else {
    r.ax.set_hi(0x62);
    machine_.Interrupt(0x21, r);
  }
  return r.bx.x;
}

void UnDoc::SetCurrentProgram(uint16_t psp) {
  auto& memory = machine_.memory();
  memory.SetByte(critical_error_flag_, kCriticalErrorSet);
  platform::Registers r;
  r.ax.set_hi(0x50);
  r.bx.x = psp;
  machine_.Interrupt(0x21, r);
  // Left at FFh, the flag would send later DOS calls to the critical-error stack too.
  memory.SetByte(critical_error_flag_, 0);
}

}  // namespace qv::storage
