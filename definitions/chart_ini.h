// ChartIni: the chart initialisation. Before the chart editor shows
// anything it loads the files that configure it from the PATH (the graphic
// definitions Graphics.GRP, the printer definition Chart.PRN when there is
// one, the chart message file, the screen definition file with its ten
// saved screens),
// derives the data grid from the screen size and defines the fields of the
// list screens 4 to 7. What it builds hangs from the chart settings record.
// Lines and columns count from 1 (definitions/screen_lines.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "definitions/de_fi_loader.h"
#include "definitions/grp_def_loader.h"
#include "interfaces/chart_library.h"
#include "modules/ansm.h"
#include "modules/deceiver.h"
#include "modules/graphic_data.h"
#include "modules/link_ansm.h"
#include "modules/screen_definition.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/termination.h"
#include "text/message.h"
#include "workarea/chart_definition.h"

namespace qv::definitions {

inline constexpr uint8_t kNoChartSettingsExitCode = 7;
inline constexpr uint8_t kNoScreenTableExitCode = 1;
inline constexpr uint16_t kSavedScreens = 10;
// The field numbers the data grid may use: the frame's fields 250 to 255
// lie above them.
inline constexpr uint16_t kLastGridFieldNumber = 249;

// The data grid of a screen of `lines` x `columns`.
struct GridGeometry {
  uint16_t grid_lines;
  uint16_t grid_width;
  uint16_t grid_columns;
  uint16_t column_width;
  uint16_t first_grid_field;
  uint16_t last_grid_field;  // the last cell's field number
};
GridGeometry DataGrid(uint16_t lines, uint16_t columns);

class ChartIni {
 public:
  ChartIni(platform::ImageSpace& space, runtime::Console& console,
           runtime::Termination& termination, modules::Deceiver& deceiver, text::Message& message,
           modules::ScreenDefinition& screen_definition, modules::ANSM& ansm,
           modules::LinkANSM& link_ansm, modules::GraphicData& graphic_data,
           GrpDefLoader& grp_def_loader, DeFiLoader& de_fi_loader,
           workarea::ChartDefinition& chart_definition);

  // Names without extension ("Chart" for Chart.MSG and Chart.scr). The
  // graphics library must be linked (its record takes the definitions).
  // TRUE on failure, after its message; no chart settings, or no screen
  // table after loading, end the program.
  bool InitChart(std::string_view screen_name, std::string_view message_name);

 private:
  interfaces::ChartSettings& Settings();
  bool NotInPath(std::string_view name);
  void Define(uint16_t field, uint16_t line, uint16_t column, uint16_t width, uint16_t kind,
              uint16_t attribute);
  void DefineListScreens(const GridGeometry& grid);

  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  modules::Deceiver& deceiver_;
  text::Message& message_;
  modules::ScreenDefinition& screen_definition_;
  modules::ANSM& ansm_;
  modules::LinkANSM& link_ansm_;
  modules::GraphicData& graphic_data_;
  GrpDefLoader& grp_def_loader_;
  DeFiLoader& de_fi_loader_;
  workarea::ChartDefinition& chart_definition_;
};

}  // namespace qv::definitions
