/*
 * Implements the module side of run-time linking: lays out the table in the image, checks how the
 * program was started and ends resident. The constructor reserves the table and binds the release
 * procedures, but StartWith is what writes the exports and the release address where other
 * programs look for them. After that the module is entered through those addresses, and Release
 * undoes its work when called.
 */
#include "interfaces/link_module.h"

#include "platform/machine/registers.h"

namespace qv::interfaces {
namespace {

constexpr std::string_view kRefusal =
    "This module is overlay module. Don't execute stand alone.\r\n$";

}  // namespace

LinkModule::LinkModule(platform::ImageSpace& space, uint16_t slots,
                       std::function<void()> on_release)
    : space_(space),
      memory_(space.machine().memory()),
      slots_(slots),
      on_release_(std::move(on_release)),
      image_(space.Reserve(4u + 4u * slots)) {
  // Slot addresses can be worked out from the prefix alone, so a table anywhere but at prefix +
  // 100h would be misread.
  if (image_.Linear() != ModuleImage(space.psp()).Linear())
    throw platform::MachineFault("a link module's table must open its image");
  refusal_ = space.Reserve(static_cast<uint32_t>(kRefusal.size()));
  for (size_t i = 0; i < kRefusal.size(); ++i)
    memory_.SetByte(refusal_.Plus(static_cast<uint16_t>(i)), static_cast<uint8_t>(kRefusal[i]));
  release_ = space.BindProcedure<ReleaseProcedure>([this](platform::Registers&) { Release(); });
  bare_return_ = space.BindProcedure<ReleaseProcedure>([](platform::Registers&) {});
}

void LinkModule::SetDataSegment(uint16_t segment) { memory_.SetWord(image_, segment); }

bool LinkModule::StartedByLoader() {
  // Both sides are folded, so case does not matter: 'v' (76h) and 'V' (56h) both compare as 56h.
  const platform::FarPtr text = platform::MakeFar(space_.psp(), kLinkMarkerOffset);
  for (uint16_t i = 0; i < kLinkMarker.size(); ++i) {
    const uint8_t own = MarkerUpperCase(static_cast<uint8_t>(kLinkMarker[i]));
    if (MarkerUpperCase(memory_.Byte(text.Plus(i))) != own) return false;
  }
  return true;
}

void LinkModule::StartWith(runtime::Termination& termination,
                           std::span<const std::pair<uint16_t, platform::FarPtr>> exports,
                           uint16_t keep_paragraphs) {
  platform::Machine& machine = space_.machine();
  if (!StartedByLoader()) {
    platform::Registers r;
    r.ax.set_hi(0x09);
    r.ds = refusal_.segment;
    r.dx.x = refusal_.offset;
    machine.Interrupt(0x21, r);
    termination.Halt(kStartedByHandExitCode);
  }
  memory_.SetWord(image_.Plus(kCallerSegmentOffset), 0);
  for (const auto& [slot, procedure] : exports) {
    // Slot 0 would overwrite the two header words; slot 1 starts behind them at offset 4.
    if (slot == 0 || slot > slots_)
      throw platform::MachineFault("export outside the procedure table");
    memory_.SetPointer(SlotAddress(image_, slot), procedure);
  }
  memory_.SetPointer(platform::MakeFar(space_.psp(), kReleaseOffset), release_);
  // DOS takes back what lies beyond the kept paragraphs.
  if (space_.EndSegment() - space_.psp() > keep_paragraphs)
    throw platform::MachineFault("a link module would not keep its own code resident");
  platform::Registers r;
  r.ax.set_hi(0x31);
  r.ax.set_lo(kResidentReturnCode);
  r.dx.x = keep_paragraphs;
  machine.Interrupt(0x21, r);
  throw platform::MachineFault("DOS returned from function 31h");
}

void LinkModule::Release() {
  if (on_release_) on_release_();
  // A later call through prefix 7Ch then does nothing instead of undoing the work twice.
  memory_.SetPointer(platform::MakeFar(space_.psp(), kReleaseOffset), bare_return_);
}

}  // namespace qv::interfaces
