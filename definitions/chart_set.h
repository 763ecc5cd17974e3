// ChartSet: reconnects a program to the chart settings the run keeps
// (AttachChart, at the start of the chart editor and the regression
// program) and closes them at the end of the run (EndChart, in the
// termination program).
#pragma once

#include "definitions/de_fi_loader.h"
#include "modules/ansm.h"
#include "modules/screen_definition.h"
#include "platform/machine/image.h"
#include "workarea/chart_definition.h"

namespace qv::definitions {

class ChartSet {
 public:
  ChartSet(platform::ImageSpace& space, modules::ScreenDefinition& screen_definition,
           modules::ANSM& ansm, DeFiLoader& de_fi_loader,
           workarea::ChartDefinition& chart_definition);

  // The program's screen definition pointer := the settings' record.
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
  DeFiLoader& de_fi_loader_;
  workarea::ChartDefinition& chart_definition_;
};

}  // namespace qv::definitions
