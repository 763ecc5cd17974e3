// The library links of a program that shows screens and charts, in import
// order: the screen library ANSM, the graphics library GRP and the chart
// library QvChart with the records and procedures they are handed. Linking
// the chart library (link_char.Link()) links the other two first. The
// program's path search is set for the module loader's files and the chart
// library's; the definition loaders the chart library imports are the
// program's to set.
#pragma once

#include "modules/ansm.h"
#include "modules/block_stores.h"
#include "modules/chart_libraries.h"
#include "modules/file_procedures.h"
#include "modules/graphic_data.h"
#include "modules/graphic_libraries.h"
#include "modules/link_ansm.h"
#include "modules/link_char.h"
#include "modules/link_grp.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/screen_definition.h"
#include "text/conver_token.h"

namespace qv::modules {

struct ChartLinks {
  // `chart_settings`: the program's pointer to the chart settings record.
  ChartLinks(platform::ImageSpace& space, ProgramCore& core, BlockStores& stores,
             ModuLoader& loader, ScreenDefinition& screen_definition,
             platform::FarPtr& chart_settings)
      : conver_token(core.console),
        ansm(space, screen_definition),
        link_ansm(space, loader, core.console, core.termination, core.storage, stores.escalier,
                  screen_definition, ansm),
        file_procedures(space, core.files),
        graphic_libraries(space.machine()),
        link_grp(space, loader, core.console, core.termination, core.storage, file_procedures,
                 screen_definition, ansm, link_ansm, graphic_data, graphic_libraries),
        chart_libraries(space),
        link_char(space, loader, core.console, core.termination, core.storage, file_procedures,
                  conver_token, screen_definition, ansm, link_ansm, graphic_data, graphic_libraries,
                  link_grp, chart_libraries, chart_settings) {
    const auto path = [&core](std::string_view name, std::string_view extension) {
      return core.deceiver.PathSearch(name, extension);
    };
    loader.SetGetPath(path);
    link_char.SetPathSearch(path);
  }

  text::ConverToken conver_token;
  ANSM ansm;
  LinkANSM link_ansm;
  FileProcedures file_procedures;
  GraphicData graphic_data;
  GraphicLibraries graphic_libraries;
  LinkGrp link_grp;
  ChartLibraries chart_libraries;
  LinkChar link_char;
};

}  // namespace qv::modules
