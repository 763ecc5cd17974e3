// ChartSet: reconnects a program to the chart settings the run keeps
// (AttachChart, at the start of the chart editor and the regression
// program) and closes them at the end of the run (EndChart, in the
// termination program).
#pragma once

#include "definitions/de_fi_loader.h"
#include "modules/ansm.h"
#include "modules/graphic_data.h"
#include "modules/link_char.h"
#include "modules/screen_definition.h"
#include "platform/machine/image.h"
#include "workarea/chart_definition.h"

namespace qv::definitions {

class ChartSet {
 public:
  ChartSet(platform::ImageSpace& space, modules::ScreenDefinition& screen_definition,
           modules::ANSM& ansm, modules::GraphicData& graphic_data, modules::LinkChar& link_char,
           DeFiLoader& de_fi_loader, workarea::ChartDefinition& chart_definition);

  // The program's screen definition and graphic data pointers := the
  // settings' records; then the chart library is linked (with the graphics
  // and screen libraries).
  void AttachChart();
  // With chart settings: AttachChart, then the settings' screen table is
  // given to the screen definition record and released (NIL in both
  // afterwards). Then, when the screen library is linked, its display goes
  // back to console output (library operation 8).
  void EndChart();

 private:
  platform::Memory& memory_;
  modules::ScreenDefinition& screen_definition_;
  modules::ANSM& ansm_;
  modules::GraphicData& graphic_data_;
  modules::LinkChar& link_char_;
  DeFiLoader& de_fi_loader_;
  workarea::ChartDefinition& chart_definition_;
};

}  // namespace qv::definitions
