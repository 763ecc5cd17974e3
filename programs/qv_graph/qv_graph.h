// QvGraph: the chart editor, the program the start-up hands the loaded data
// set to and the regression program returns to. It links the screen, graphics
// and chart libraries, initialises the chart settings on its first start (or
// takes them back when it is returned to), compiles and computes the derived
// variables, and runs the main screen: the table of the data set's variables
// in which the user gives roles, with the chart title, type, classes and
// format below it. From there the user draws charts, edits the data and the
// transform table, saves, shows correlations, runs the regression program,
// another program or the command shell, or leaves.
//
// The modules are public, in import order, so that tests build them the way
// the program does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "charteditor/correlations.h"
#include "charteditor/editor_modules.h"
#include "charteditor/panel_loop.h"
#include "charteditor/transform_screen.h"
#include "definitions/chart_ini.h"
#include "platform/machine/image.h"

namespace qv::programs {

inline constexpr std::string_view kChartEditorName = "QVGRAPH";
inline constexpr std::string_view kRegressionProgram = "QVREGRES";
inline constexpr std::string_view kChartInitFailed = "fail of chart initiation";
inline constexpr uint8_t kChartInitExitCode = 7;
inline constexpr uint8_t kNoWorkAreaExitCode = 1;

inline constexpr uint16_t kLeaveQuestion = 10;

struct QvGraph : charteditor::EditorModules, private charteditor::PanelProgram {
  explicit QvGraph(platform::ImageSpace& space);

  // The start-up, the main screen, then the end with exit status 0.
  [[noreturn]] void Main();
  // Work area and messages from the LoaderBlock; the chart settings taken
  // back, or made (libraries linked, InitChart, the pointer into the
  // LoaderBlock, the messages into the screen record) with the derived
  // variables compiled and computed. Ends the program with exit status 7
  // when the chart settings cannot be initialised.
  void Start();

  definitions::ChartIni chart_ini;
  charteditor::Correlations correlations;
  charteditor::TransformScreen transform_screen;
  charteditor::PanelLoop panel;

 private:
  void ShowOwnFields() override;
  void FillPanel() override;
  void TakeFields(uint16_t first_changed) override;
  bool OwnHelp(uint8_t&) override { return false; }
  void DrawChart(uint16_t code);
  // Code 3: message 10, or message 117 when edits are unsaved; the main
  // screen is left when the answer lets the user leave.
  void Leave();
  // Codes 13 and 23: the end of the program, asked first when edited
  // values are not saved.
  void Quit();
  void ProgramMenu();
  void Regression();
  void AfterTransforms();
  // The transform rows as the data set file writes them.
  std::vector<std::string> TransformLines();

  // The main screen's commands: exit code and what it does.
  const std::vector<charteditor::PanelCommand> commands_;
  // Column 6 keeps showing the statistics after code 8, over the refills.
  bool correlations_shown_ = false;
};

// The image "QvGraph" in the file QVGRAPH.EXE.
platform::ImageDescription QvGraphImage();

}  // namespace qv::programs
