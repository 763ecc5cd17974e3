// LinkGrp: the program's link with the graphics library "GRP". Linking
// first links ANSM when it is not linked; loads the library (or finds it
// resident) and sets the GraphicLibraries entry; hands the library the ANSM
// entry (slot 38), the screen definition record (39) and the ANSM screen
// state (40); when the library was loaded now, keeps its driver (slot 4) and
// creates the program's graphics data record where the program has none
// (51 bytes, zero-filled: highest column 639, highest row 349, 16 colours,
// 16 shadings, font width 8, the driver) and hands it over (slot 37); refuses,
// with "Illegal GRP. execute sweepRLM" and exit code 7, a resident library
// that holds another record; fills the imported slots 31 to 35 and 42 to 48;
// writes the program's data segment into image word 2; and after a load
// calls the library's set-up (slot 6) with 7, once its imports are in place.
#pragma once

#include "modules/ansm.h"
#include "modules/file_procedures.h"
#include "modules/graphic_data.h"
#include "modules/graphic_libraries.h"
#include "modules/library_link.h"
#include "modules/link_ansm.h"
#include "modules/modu_loader.h"
#include "modules/screen_definition.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"

namespace qv::modules {

inline constexpr uint8_t kNoGraphicMemoryExitCode = 7;

class LinkGrp {
 public:
  LinkGrp(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
          runtime::Termination& termination, runtime::StorageSelector& storage,
          FileProcedures& files, modules::ScreenDefinition& screen_definition, ANSM& ansm,
          LinkANSM& link_ansm, GraphicData& graphic_data, GraphicLibraries& graphic_libraries);

  bool linked() const { return link_.linked(); }
  void Link();

  // Kept from the library's table by the last Link.
  platform::FarPtr data_cell() const { return data_cell_; }
  platform::FarPtr driver() const { return driver_; }

 private:
  platform::FarPtr CreateRecord();

  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  runtime::StorageSelector& storage_;
  FileProcedures& files_;
  modules::ScreenDefinition& screen_definition_;
  ANSM& ansm_;
  LinkANSM& link_ansm_;
  GraphicData& graphic_data_;
  GraphicLibraries& graphic_libraries_;
  LibraryLink link_;
  platform::FarPtr data_cell_;
  platform::FarPtr driver_;
};

}  // namespace qv::modules
