// The steps that every program's link with a run-time link module shares:
// loading the library (or finding it resident), filling the slots it imports
// from the program, handing the program's records to its pointer cells and
// checking, for a library found resident, that a cell holds this run's
// record, and finally writing the program's data segment into image word 2
// (and for some libraries into the word before the image), with the
// library's set-up call when word 2 held ABCDh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/modu_loader.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/termination.h"

namespace qv::modules {

inline constexpr uint16_t kSetUpRequest = 0xABCD;
inline constexpr uint8_t kIllegalLibraryExitCode = 7;

class LibraryLink {
 public:
  LibraryLink(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
              runtime::Termination& termination, std::string_view name);

  // NIL until the library is linked.
  platform::FarPtr entry() const { return entry_; }
  bool linked() const { return !entry_.IsNil(); }

  // Loads the library or finds it resident; TRUE when this call loaded it.
  bool Load();

  // What slot n of the library's table holds.
  platform::FarPtr Slot(uint16_t slot);
  // Fills an imported slot with one of the program's procedures.
  void Import(uint16_t slot, platform::FarPtr procedure);

  // Pointer cells: the slot holds the address of one of the library's
  // variables, here a far pointer to a record.
  platform::FarPtr CellValue(uint16_t slot);
  void SetCellValue(uint16_t slot, platform::FarPtr record);
  // For a library found resident: when its cell does not hold the program's
  // record (it was left by another run), writes `illegal` and ends the
  // program with exit code 7.
  void RequireRecord(uint16_t slot, platform::FarPtr record, std::string_view illegal);

  // The program's data segment into image word 2, and into the word before
  // the image when `before_image_too`; the set-up call when word 2 held ABCDh.
  void WriteDataSegment(bool before_image_too);

 private:
  platform::Machine& machine_;
  platform::Memory& memory_;
  ModuLoader& loader_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  std::string name_;
  uint16_t data_segment_;
  platform::FarPtr entry_;
};

}  // namespace qv::modules
