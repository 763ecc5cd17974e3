#include "modules/tromper.h"

#include "platform/machine/registers.h"

namespace qv::modules {

namespace {
constexpr uint16_t kTerminateAddress = 0x0A;  // in the program segment prefix
}  // namespace

Tromper::Tromper(platform::ImageSpace& space)
    : machine_(space.machine()),
      // DOS continues here when a child ends; the child's entry call then
      // returns into StartChild, so the return point itself has nothing to do.
      return_point_(space.BindProcedure<platform::RegisterProcedure>([](platform::Registers&) {})) {
}

uint16_t Tromper::LoadChild(platform::FarPtr record, platform::FarPtr path) {
  platform::Registers r;
  r.ax.x = 0x4B01;
  r.ds = path.segment;
  r.dx.x = path.offset;
  r.es = record.segment;
  r.bx.x = record.offset;
  machine_.Interrupt(0x21, r);
  if (r.carry()) return r.ax.x;
  platform::Registers current;
  current.ax.set_hi(0x51);
  machine_.Interrupt(0x21, current);
  machine_.memory().At<ChildRecord>(record).psp = current.bx.x;
  return 0;
}

uint16_t Tromper::StartChild(platform::FarPtr record) {
  auto& memory = machine_.memory();
  const ChildRecord child = memory.At<ChildRecord>(record);
  memory.SetPointer(platform::MakeFar(child.psp, kTerminateAddress), return_point_);
  platform::Registers r;
  r.ds = child.psp;
  r.es = child.psp;
  machine_.FarCall<platform::RegisterProcedure>(child.entry, r);
  platform::Registers code;
  code.ax.set_hi(0x4D);
  machine_.Interrupt(0x21, code);
  return code.ax.x;
}

}  // namespace qv::modules
