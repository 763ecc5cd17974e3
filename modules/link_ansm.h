// LinkANSM: the program's link with the screen and keyboard library "ANSM".
// Linking loads the library (or finds it resident) and sets the ANSM
// module's entry; keeps the library's screen-definition cell (slot 65), its
// screen state record (slot 66), the address of the cells it shows (found
// through slot 67) and its key-code procedure (slot 68); hands the
// program's screen definition record to the library, creating it when the
// library was loaded now and the program has none (84 bytes: the
// library's geometry, the colours 7, 17h, 71h and 71h, the maker's
// identification, the program's hook procedure); refuses, with "Illegal
// ANSM.  execute sweepRLM" and exit code 7, a resident library that holds
// another record; fills the imported slots 72 to 89 with the program's
// procedures; writes the program's data segment into image word 2 and the
// word before the image; and, for a record created now, makes the
// library's set-up call (slot 63) once all of that is in place.
#pragma once

#include <array>
#include <cstdint>

#include "interfaces/ansm_library.h"
#include "modules/ansm.h"
#include "modules/library_link.h"
#include "modules/modu_loader.h"
#include "modules/screen_definition.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/escalier.h"

namespace qv::modules {

// The maker's identification line copied into a new record: 33 characters.
inline constexpr std::string_view kScreenIdentification = "Quorvex - statistics and charting";
static_assert(kScreenIdentification.size() == 33);
inline constexpr uint8_t kNoScreenRecordExitCode = 7;

class LinkANSM {
 public:
  // Binds the program's procedures that the library imports.
  LinkANSM(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
           runtime::Termination& termination, runtime::StorageSelector& storage,
           storage::ESCALIER& escalier, modules::ScreenDefinition& screen_definition, ANSM& ansm);

  bool linked() const { return link_.linked(); }
  void Link();

  // Kept from the library's table by the last Link.
  platform::FarPtr screen_definition_cell() const { return screen_definition_cell_; }
  platform::FarPtr screen_state() const { return screen_state_; }
  platform::FarPtr video() const { return video_; }
  platform::FarPtr key_code_procedure() const { return key_code_procedure_; }
  // The program's procedure this link puts into imported slot n (72 to 89):
  // the other libraries import the same services.
  platform::FarPtr import(uint16_t slot) const {
    return imports_[slot - interfaces::kAllocateSlot];
  }

 private:
  platform::FarPtr CreateRecord();
  void BindImports(platform::ImageSpace& space);
  std::string Text(platform::FarPtr text, uint16_t high);
  platform::FarPtr Vector(uint16_t number);
  void SetVector(uint16_t number, platform::FarPtr vector);

  platform::Machine& machine_;
  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  runtime::StorageSelector& storage_;
  storage::ESCALIER& escalier_;
  modules::ScreenDefinition& screen_definition_;
  ANSM& ansm_;
  LibraryLink link_;
  std::array<platform::FarPtr, interfaces::kTextToNumberSlot - interfaces::kAllocateSlot + 1>
      imports_{};  // 72 to 89
  platform::FarPtr screen_definition_cell_;
  platform::FarPtr screen_state_;
  platform::FarPtr video_;
  platform::FarPtr key_code_procedure_;
};

}  // namespace qv::modules
