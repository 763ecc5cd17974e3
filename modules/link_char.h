// LinkChar: the program's link with the chart library "QvChart". Linking
// first links GRP when it is not linked (which links ANSM); loads the
// library (or finds it resident) and sets the ChartLibraries entry; hands
// the library the ANSM entry (slot 16), the screen definition record (17),
// the ANSM screen state (18), the GRP entry (19) and the graphics data
// record (through the cell of slot 20); when the library was loaded now,
// creates the chart settings record where the program has none (198 bytes,
// zero-filled, its screen definition and graphic data fields set; no memory
// for it writes " insufficient memory for chart data " and ends the program
// with exit code 7) and hands it over (slot 21); refuses, with "Illegal
// QvChart. execute sweepRLM" and exit code 7, a resident library that holds
// another record; fills the imported slots; and writes the program's data
// segment into image word 2.
//
// Imported slots filled: 22 to 27 (halt, vectors, console), 28 to 33 (files),
// 34 and 35 (heap), 38 to 40 (parts of a file name), 41 (path search), 42 to
// 46 (FormatReals, FormatIntegers, ScanReals, ScanIntegers, ScanTokens), 47
// and 48 (the graphic and printer definition loaders the program sets), 49 to
// 56 (the REAL functions and conversions), 57 to 63 (the screen library's
// string procedures), 64 (upper case), 65 and 66 (number and text). The two
// directory search slots, 36 and 37, are left empty: the library does not
// search directories.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/ansm.h"
#include "modules/chart_libraries.h"
#include "modules/file_procedures.h"
#include "modules/graphic_data.h"
#include "modules/library_link.h"
#include "modules/link_ansm.h"
#include "modules/link_grp.h"
#include "modules/modu_loader.h"
#include "modules/screen_definition.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "text/conver_token.h"

namespace qv::modules {

// What the library's definition imports run: LoadGraphicPatterns and
// LoadPrinterDefinition of the program's definition loader.
using DefinitionLoader = std::function<void(const std::string& name)>;

class LinkChar {
 public:
  // `chart_settings`: the program's pointer to the chart settings record.
  LinkChar(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
           runtime::Termination& termination, runtime::StorageSelector& storage,
           FileProcedures& files, text::ConverToken& conver_token,
           modules::ScreenDefinition& screen_definition, ANSM& ansm, LinkANSM& link_ansm,
           GraphicData& graphic_data, GraphicLibraries& graphic_libraries, LinkGrp& link_grp,
           ChartLibraries& chart_libraries, platform::FarPtr& chart_settings);

  // The program's path search (for slot 41) and definition loaders (47, 48);
  // until they are set those imports find nothing and load nothing.
  void SetPathSearch(GetPathProcedure path_search) { path_search_ = std::move(path_search); }
  void SetDefinitionLoaders(DefinitionLoader patterns, DefinitionLoader printer) {
    load_patterns_ = std::move(patterns);
    load_printer_ = std::move(printer);
  }

  bool linked() const { return link_.linked(); }
  void Link();

  platform::FarPtr data_cell() const { return data_cell_; }
  platform::FarPtr settings_cell() const { return settings_cell_; }

 private:
  platform::FarPtr CreateSettings();
  void BindImports(platform::ImageSpace& space);

  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  runtime::StorageSelector& storage_;
  FileProcedures& files_;
  text::ConverToken& conver_token_;
  modules::ScreenDefinition& screen_definition_;
  ANSM& ansm_;
  LinkANSM& link_ansm_;
  GraphicData& graphic_data_;
  GraphicLibraries& graphic_libraries_;
  LinkGrp& link_grp_;
  ChartLibraries& chart_libraries_;
  platform::FarPtr& chart_settings_;
  LibraryLink link_;
  GetPathProcedure path_search_;
  DefinitionLoader load_patterns_;
  DefinitionLoader load_printer_;
  // The program's own procedures for the imported slots, by slot.
  std::vector<std::pair<uint16_t, platform::FarPtr>> own_imports_;
  platform::FarPtr data_cell_;
  platform::FarPtr settings_cell_;
};

}  // namespace qv::modules
