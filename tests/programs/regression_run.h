// Whole runs of the regression program QVREGRES on a data set: the start-up
// program reads it, a stand-in chart editor (the image "QvGraph") makes the
// chart settings and gives the roles as the chart editor's regression
// command finds them, then hands over to the real QVREGRES; when QVREGRES
// hands back, the stand-in takes a snapshot of the work area it is given
// and ends the run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charteditor/chart_editor_program.h"
#include "charts/chart_image.h"
#include "records/record_text.h"
#include "support/run_harness.h"

namespace qv::programs::testing {

// The roles of the chart editor's regression command.
struct RegressionRoles {
  std::string dependent;                // role X
  std::vector<std::string> regressors;  // role Y, selected
  std::string weight;                   // role W; empty: none
  bool chart_settings = true;           // false: QVREGRES started without them
  bool observations = true;             // false: none in use
};

// What the chart editor is given back.
struct EditorSnapshot {
  bool returned = false;
  uint16_t list_length = 0, variable_count = 0, selected_count = 0, regressor_count = 0;
  std::string dependent, weight, format_name;
  std::vector<std::string> list;      // names in list order
  std::vector<std::string> selected;  // names of the selected variables
  platform::FarPtr coefficients, bootstrap;
  uint32_t heap_free = 0;
};

struct RegressionRunResult {
  test_support::RunResult result;
  EditorSnapshot before, after;  // the chart editor's view before and after
  std::vector<charts::testing::ColourImage> charts;
  uint32_t heap_before = 0;
};

// The stand-in's image: its body runs with the chart editor's modules,
// the screen library linked only by the body.
class EditorImage : public platform::ProgramImage {
 public:
  EditorImage(platform::ImageSpace& space,
              std::function<void(charteditor::testing::ChartEditorProgram&)> body)
      : program_(space), body_(std::move(body)) {}
  void Enter(platform::Registers&) override { body_(program_); }

 private:
  charteditor::testing::ChartEditorProgram program_;
  std::function<void(charteditor::testing::ChartEditorProgram&)> body_;
};

class RegressionRun {
 public:
  RegressionRun() { harness_.AddPackage(); }
  test_support::RunHarness& harness() { return harness_; }

  // quorvex --keys on the data set (a sample's name, or a file written
  // under C:) with the roles given.
  RegressionRunResult Run(const std::string& data_set, const RegressionRoles& roles,
                          const std::string& keys, std::vector<std::string> options = {}) {
    if (!std::filesystem::exists(harness_.drive_c() / data_set))
      harness_.WriteFile(data_set, test_support::SampleText(data_set));
    RegressionRunResult run;
    harness_.catalog().Add(
        {"QvGraph", "QVGRAPH.EXE", 0x1000,
         [&](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
           return std::make_unique<EditorImage>(
               space, [&](charteditor::testing::ChartEditorProgram& p) { Editor(p, roles, run); });
         }});
    const auto log = harness_.drive_c() / "charts";
    std::filesystem::create_directories(log);
    options.insert(options.end(), {"--seed", "7", "--chart-log", log.string(), data_set});
    run.result = harness_.RunWithKeys(options, keys);
    run.charts = charts::testing::ReadChartLog(log);
    return run;
  }

 private:
  static EditorSnapshot Snapshot(charteditor::testing::ChartEditorProgram& p) {
    records::WorkArea& area = p.area();
    EditorSnapshot s;
    const auto name = [&](uint16_t entry) {
      if (entry == 0) return std::string();
      p.access.SelectVariable(entry);
      return records::FieldText(area.DescriptorWindow.name);
    };
    s.list_length = area.ListLength;
    s.variable_count = area.VariableCount;
    s.selected_count = area.SelectedCount;
    s.regressor_count = area.RegressorCount;
    s.dependent = name(area.DependentVariable);
    s.weight = name(area.WeightVariable);
    s.format_name = records::FieldText(area.chart_format_name);
    for (uint16_t k = 0; k < area.ListLength; ++k) {
      const uint16_t entry = p.memory().Word(area.VariableList.Plus(static_cast<uint16_t>(2 * k)));
      s.list.push_back(name(entry));
      if (area.DescriptorWindow.selected != 0) s.selected.push_back(s.list.back());
    }
    s.coefficients = area.Coefficients;
    s.bootstrap = area.BootstrapStore;
    return s;
  }

  void Editor(charteditor::testing::ChartEditorProgram& p, const RegressionRoles& roles,
              RegressionRunResult& run) {
    records::LoaderBlock& block = p.core.deceiver.Block();
    if (!block.ChartSettingsPointer.IsNil()) {
      // Handed back: what the chart editor finds.
      p.core.message.set_table(block.message_table);
      p.graph.definition.set_work_area(block.work_area);
      run.after = Snapshot(p);
      run.after.returned = true;
      run.after.heap_free = harness_.loader().heap().FreeBytes();
      p.core.termination.Halt(0);
    }
    p.Start();
    if (!roles.chart_settings) {
      // As if the chart editor had never made its settings.
      block.ChartSettingsPointer = platform::kNil;
    }
    records::WorkArea& area = p.area();
    area.DependentVariable = roles.dependent.empty() ? 0 : p.Entry(roles.dependent);
    for (const std::string& name : roles.regressors) p.Select(name);
    area.WeightVariable = roles.weight.empty() ? 0 : p.Entry(roles.weight);
    p.access.SelectObservations();
    if (!roles.observations) area.UsedObservations = 0;
    run.before = Snapshot(p);
    run.heap_before = harness_.loader().heap().FreeBytes();
    p.core.deceiver.ChainProgram("QVREGRES");
  }

  test_support::RunHarness harness_;
};

}  // namespace qv::programs::testing
