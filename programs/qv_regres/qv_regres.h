// QvRegression: the regression program QVREGRES. The chart editor hands it
// the work area with the dependent variable (role X), the regressors (the
// variables selected, role Y) and an optional weight (role W); it estimates
// at once, then shows the variable panel with the results in column 6 and
// runs its commands: save with coefficients, back to the chart editor,
// chart the fit, look at the data or the bootstrap replications, run a
// bootstrap and chart a coefficient's distribution, the statistics of the
// fit, the program menu and the command shell.
//
// The modules are public, in import order, so that tests build them the way
// the program does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "charteditor/editor_modules.h"
#include "charteditor/panel_loop.h"
#include "platform/machine/image.h"
#include "regression/qv_reg_lib.h"
#include "regression/random.h"
#include "regression/result_table.h"
#include "regression/statistics_page.h"

namespace qv::programs {

struct QvRegression : charteditor::EditorModules, private charteditor::PanelProgram {
  explicit QvRegression(platform::ImageSpace& space);

  // The start, the estimation, then the panel until a command ends the
  // program.
  [[noreturn]] void Main();
  // The work area, the messages and the chart settings of the run; the
  // program ends with message 120 when the run has no chart settings (it
  // was not started from the chart editor).
  void TakeRun();
  // The checks the chart editor makes before it hands over, since the
  // program can be started without them (the program menu, --then): a
  // refusal is shown and the chart editor started again.
  void CheckRoles();

  regression::RANDOM random;
  regression::QvRegLib reglib;
  regression::ResultTable result_table;
  regression::StatisticsPage statistics;
  charteditor::PanelLoop panel;

 private:
  records::WorkArea& Area() { return definition.Get(); }
  modules::ANSM& Ansm() { return links.ansm; }

  void ShowOwnFields() override;
  void FillPanel() override;
  void TakeFields(uint16_t first_changed) override;
  bool OwnHelp(uint8_t& key) override;

  void Estimated();
  void EstimateAgain();
  void EditData();
  void DefineConstantFields();
  void ShowConstant();
  std::string Reals(std::span<const float> values, uint16_t width);
  void ShowResults();
  bool TakeOwnField(uint16_t field, std::string_view text);
  bool TakeBootstrapCount(std::string_view text);
  std::vector<uint16_t> Observations();
  void DrawChart(uint16_t kind, bool mode);
  void ChartDistribution(bool mode);
  void Save();
  void BackToEditor();
  void ShowTable();
  void Bootstrap();
  void ProgramMenu();
  void Quit();

  const std::vector<charteditor::PanelCommand> commands_;
  bool constant_asked_ = false;  // the constant's option as the fields leave it
  // The bootstrap count as the fields leave it; the work area's count is
  // that of the replications made, which the tables, charts and saves read.
  uint16_t bootstrap_asked_ = 0;
};

// The image "QvRegres" in the file QVREGRES.EXE.
platform::ImageDescription QvRegresImage();

}  // namespace qv::programs
