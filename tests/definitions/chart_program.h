// Whole runs of a start-up program that links what the chart editor links
// for its screens: the screen library, the screen definition loader, the
// chart initialisation and settings, the work area and the panels. The run
// has the real definition files of files/ on its PATH; the test's body runs
// with ANSM linked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charteditor/panels.h"
#include "charts/chart_program.h"
#include "definitions/chart_ini.h"
#include "definitions/chart_set.h"
#include "definitions/de_fi_loader.h"
#include "interfaces/chart_library.h"
#include "libraries/kenstrel/kenstrel.h"
#include "libraries/plotvane/plotvane.h"
#include "libraries/tamsolin/screen_image.h"
#include "libraries/tamsolin/tamsolin.h"
#include "modules/ansm.h"
#include "modules/block_stores.h"
#include "modules/chart_links.h"
#include "modules/link_ansm.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/screen_definition.h"
#include "programs/qv_termination/qv_termination.h"
#include "support/machine_probes.h"
#include "support/run_harness.h"
#include "tamsolin/screen_program.h"
#include "workarea/chart_definition.h"
#include "workarea/qv_definition.h"

namespace qv::testing {

// The chart program of the chart tests with what the chart editor adds for
// its screens, in import order.
struct ChartProgram : charts::testing::ChartProgram {
  explicit ChartProgram(platform::ImageSpace& image)
      : charts::testing::ChartProgram(image),
        link(link_ansm),
        de_fi_loader(image, core.console, core.termination, core.storage, core.stream,
                     stores.escalier, screen_definition, ansm),
        chart_ini(image, core.console, core.termination, core.deceiver, core.message,
                  screen_definition, ansm, link_ansm, graphic_data, grp_def_loader, de_fi_loader,
                  chart_definition),
        chart_set(image, screen_definition, ansm, graphic_data, link_char, de_fi_loader,
                  chart_definition),
        definition(image.machine(), core.storage),
        panels(image, core.console, ansm, link_ansm, definition) {}

  interfaces::ScreenDefinitionRecord& screen_record() {
    return memory().At<interfaces::ScreenDefinitionRecord>(screen_definition.screen_record());
  }
  interfaces::ChartSettings& chart_settings() {
    return memory().At<interfaces::ChartSettings>(chart_definition.chart_settings());
  }
  // The chart editor's first start: the chart library linked (which makes
  // the chart settings record), the record's pointer kept in the
  // LoaderBlock.
  void StartChart() {
    link_char.Link();
    core.deceiver.Block().ChartSettingsPointer = chart_definition.chart_settings();
  }
  // A work area, as the start-up program leaves it.
  void CreateWorkArea(const char* title) {
    ASSERT_FALSE(definition.CreateWorkArea(title).IsNil());
    core.deceiver.Block().work_area = definition.work_area();
  }

  // The screen library's link, under the name the linked program image uses.
  modules::LinkANSM& link;
  definitions::DeFiLoader de_fi_loader;
  definitions::ChartIni chart_ini;
  definitions::ChartSet chart_set;
  workarea::QvDefinition definition;
  charteditor::Panels panels;
};

using ChartBody = std::function<void(ChartProgram&)>;

// A run of the screen library, the termination program and a start-up
// program with the body; the run files of files/ (and the test's own,
// under C:) are on its PATH.
class ChartRun {
 public:
  ChartRun() { charts::testing::AddChartRun(harness_); }

  test_support::RunHarness& harness() { return harness_; }
  void Remove(const std::string& program_file) {
    std::filesystem::remove(harness_.program_directory() / program_file);
  }

  test_support::RunResult Run(ChartBody body, const std::string& keys = "",
                              std::vector<std::string> options = {}) {
    harness_.catalog().Add(
        {"QvInitiate", "QVINITIA.EXE", 0x1000,
         [body](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
           return std::make_unique<libraries::tamsolin::testing::LinkedProgramImage<ChartProgram>>(
               space, body);
         }});
    return harness_.RunWithKeys(std::move(options), keys);
  }

  uint32_t ExtendedMemoryInUse() {
    return test_support::ExtendedMemoryInUse(harness_.loader(), 15360);
  }

 private:
  test_support::RunHarness harness_;
};

// What the programs wrote on the console: the run's errors without the
// libraries' loading lines and the termination program's line.
inline std::string ProgramErrors(const test_support::RunResult& result) {
  std::string text = result.errors;
  const std::string terminating = "\r\n Terminating Quorvex\r\n";
  const size_t end = text.find(terminating);
  if (end != std::string::npos) text.erase(end, terminating.size());
  for (size_t at = text.find("Loading "); at != std::string::npos; at = text.find("Loading ", at))
    text.erase(at, text.find("\r\n", at) + 2 - at);
  return text;
}

// Every field of the current screen filled with "#", then the screen edited
// until the next key of the script ends the edit, so that the screen log
// shows it. The cells the fields cover, as the library keeps them.
inline uint32_t FillFieldsAndShow(ChartProgram& p) {
  libraries::tamsolin::ScreenImage image(p.memory(), p.screen_record().screen_image);
  uint32_t cells = 0;
  for (uint16_t n = 1; n <= interfaces::kLastField; ++n) {
    const libraries::tamsolin::Field field = image.GetField(n);
    if (!field.defined()) continue;
    cells += field.capacity();
    p.ansm.SetFieldText(n, std::string(field.capacity(), '#'));
  }
  uint16_t changed = 0, first = 0, exit = 0;
  p.ansm.Edit(changed, first, exit);
  return cells;
}

// The "#" cells of a logged screen.
inline uint32_t FilledCells(const std::vector<std::string>& screen) {
  uint32_t cells = 0;
  for (const std::string& row : screen) cells += std::count(row.begin(), row.end(), '#');
  return cells;
}

// Run options for a screen size.
inline std::vector<std::string> ScreenSize(uint16_t lines, uint16_t columns) {
  return {"--lines", std::to_string(lines), "--columns", std::to_string(columns)};
}

}  // namespace qv::testing
