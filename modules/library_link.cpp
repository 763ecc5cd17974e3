/*
 * Carries out the link steps on one library's table, addressed from the entry that Load fills in,
 * so Load must come first. A cell takes one step more than a slot: the slot gives an address, and
 * the value lies there. Imports and cells belong before WriteDataSegment, which may call into the
 * library.
 */
#include "modules/library_link.h"

#include "interfaces/link_module.h"
#include "platform/machine/registers.h"

namespace qv::modules {

LibraryLink::LibraryLink(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
                         runtime::Termination& termination, std::string_view name)
    : machine_(space.machine()),
      memory_(space.machine().memory()),
      loader_(loader),
      console_(console),
      termination_(termination),
      name_(name),
      // The program's data opens its image.
      data_segment_(static_cast<uint16_t>(space.psp() + 0x10)) {}

bool LibraryLink::Load() { return loader_.LoadModule(name_, entry_); }

platform::FarPtr LibraryLink::Slot(uint16_t slot) {
  return memory_.Pointer(interfaces::SlotAddress(entry_, slot));
}

void LibraryLink::Import(uint16_t slot, platform::FarPtr procedure) {
  memory_.SetPointer(interfaces::SlotAddress(entry_, slot), procedure);
}

platform::FarPtr LibraryLink::CellValue(uint16_t slot) { return memory_.Pointer(Slot(slot)); }

void LibraryLink::SetCellValue(uint16_t slot, platform::FarPtr record) {
  memory_.SetPointer(Slot(slot), record);
}

void LibraryLink::RequireRecord(uint16_t slot, platform::FarPtr record, std::string_view illegal) {
  if (CellValue(slot) == record) return;
  console_.WriteLine(illegal);
  termination_.Halt(kIllegalLibraryExitCode);
}

void LibraryLink::WriteDataSegment(bool before_image_too) {
  const platform::FarPtr word2 = entry_.Plus(interfaces::kCallerSegmentOffset);
  // Must be read before the next line overwrites it: this old value alone tells whether the set-up
  // call is due.
  const uint16_t previous = memory_.Word(word2);
  memory_.SetWord(word2, data_segment_);
  if (before_image_too) memory_.SetWord(entry_.Plus(static_cast<uint16_t>(-2)), data_segment_);
  if (previous != kSetUpRequest) return;
  platform::Registers r;
  // The library runs on the segment named by its image's first word, not on the program's.
  r.ds = memory_.Word(entry_);
  machine_.FarCall<interfaces::ReleaseProcedure>(
      memory_.Pointer(platform::MakeFar(entry_.segment, interfaces::kReleaseOffset)), r);
}

}  // namespace qv::modules
