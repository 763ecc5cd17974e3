// Whole runs of a test program that stands in for the chart editor: the
// real start-up program reads a data set, then the test program (started
// as the start-up's successor) links the screen, graphics and chart
// libraries, initialises the chart settings, compiles and computes the
// derived variables and runs the test's body with the chart preparation.
// Charts are drawn headless and kept by --chart-log.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charteditor/chart_preparation.h"
#include "charteditor/variable_transforms.h"
#include "charts/chart_image.h"
#include "definitions/chart_program.h"
#include "modules/qv_link.h"
#include "platform/rootloader/root_heap.h"
#include "records/record_text.h"
#include "support/run_harness.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor::testing {

struct ChartEditorProgram : qv::testing::ChartProgram {
  explicit ChartEditorProgram(platform::ImageSpace& image)
      : qv::testing::ChartProgram(image),
        access(memory(), stores.escalier, definition, core.termination,
               [this](uint16_t n, std::string_view text) { ansm.MessageWindow(n, text); }),
        qv_link(image, loader, core.console, core.termination),
        transforms(memory(), stores.escalier, stores.chaine, core.storage, core.console,
                   core.termination, definition, access, qv_link,
                   [this](uint16_t n, std::string_view text) { ansm.MessageWindow(n, text); }),
        preparation(memory(), core.console, core.storage, conver_token, ansm, chart_libraries,
                    chart_definition, definition, access, panels) {}

  // The chart editor's start: the work area and messages of the run, the
  // libraries and chart settings, the derived variables.
  void Start() {
    core.message.set_table(core.deceiver.Block().message_table);
    definition.set_work_area(core.deceiver.Block().work_area);
    core.deceiver.SwitchToRoot();
    StartChart();
    ASSERT_FALSE(chart_ini.InitChart("Chart", "Chart"));
    screen_record().messages = core.message.table();
    transforms.CompileVariables();
    transforms.ComputeVariables();
  }

  records::WorkArea& area() { return definition.Get(); }
  // The list entry of the variable with this name.
  uint16_t Entry(const std::string& name) {
    for (uint16_t p = 0; p < area().VariableCount; ++p) {
      const uint16_t entry = memory().Word(area().VariableList.Plus(static_cast<uint16_t>(2 * p)));
      access.SelectVariable(entry);
      if (records::FieldText(area().DescriptorWindow.name) == name) return entry;
    }
    ADD_FAILURE() << "no variable " << name;
    return 0;
  }
  void Select(const std::string& name) {
    access.SelectVariable(Entry(name));
    area().DescriptorWindow.selected = 1;
    ++area().SelectedCount;
  }
  // Observations in use: those whose variable lies within [low, high].
  void Range(const std::string& name, float low, float high) {
    access.SelectVariable(Entry(name));
    records::VariableDescriptor& d = area().DescriptorWindow;
    d.alternative_range = 1;
    d.alternative_minimum = low;
    d.alternative_maximum = high;
    access.SelectObservations();
  }
  // Class array g (0, 1 grouping variables, 2 the histogram) of REAL bounds.
  void Bounds(uint16_t g, const std::vector<float>& bounds) {
    platform::FarPtr at = platform::kNil;
    core.storage.Allocate(at, static_cast<uint16_t>(4 * bounds.size()));
    for (size_t i = 0; i < bounds.size(); ++i)
      memory().SetDoubleWord(at.Plus(static_cast<uint16_t>(4 * i)),
                             std::bit_cast<uint32_t>(bounds[i]));
    area().class_arrays[g] = at;
    area().class_counts[g] = static_cast<uint16_t>(bounds.size());
    area().label_classes[g] = 0;
  }
  void Labels(uint16_t g, const std::vector<std::string>& labels) {
    platform::FarPtr at = platform::kNil;
    core.storage.Allocate(at, static_cast<uint16_t>(8 * labels.size()));
    for (size_t i = 0; i < labels.size(); ++i) {
      text::Token token{};
      records::SetFieldText(token.bytes, labels[i]);
      memory().At<text::Token>(at.Plus(static_cast<uint16_t>(8 * i))) = token;
    }
    area().class_arrays[g] = at;
    area().class_counts[g] = static_cast<uint16_t>(labels.size());
    area().label_classes[g] = 1;
  }
  // What the builders make of the settings, on records prepared with the
  // default format (or the format file named) and released afterwards.
  std::optional<ChartContent> Content(uint16_t kind = 0, const std::string& format = "") {
    chart_libraries.Prepare(settings());
    if (!format.empty()) {
      chart_libraries.NameFormat(format, ".CFM");
      EXPECT_FALSE(chart_libraries.LoadFormat(format_field()));
    } else {
      chart_libraries.NewFormat(format_field());
      chart_libraries.DefaultFormat(format_field());
    }
    std::optional<ChartContent> content = preparation.BuildContent(kind);
    ReleaseChart();
    return content;
  }
  // Both chart records are gone.
  bool Released() {
    const modules::ChartSettings& s = chart_settings();
    return s.chart_record.IsNil() && s.chart_format.IsNil();
  }

  // The root heap's free bytes, and the heap itself, of the run.
  std::function<platform::rootloader::RootHeap&()> heap;

  workarea::WorkAreaAccess access;
  modules::QvLink qv_link;
  VariableTransforms transforms;
  ChartPreparation preparation;
};

using EditorBody = std::function<void(ChartEditorProgram&)>;

struct EditorRun {
  test_support::RunResult result;
  std::vector<charts::testing::ColourImage> charts;  // CHART001.PNG, ...
};

// Runs the start-up on the data set (a sample's name, or a file the test
// wrote under C:) and then the body, with the key script.
inline EditorRun RunEditor(const std::string& data_set, const EditorBody& body,
                           const std::string& keys = "Esc",
                           const std::vector<std::pair<std::string, std::string>>& files = {}) {
  test_support::RunHarness harness;
  harness.AddPackage();
  for (const auto& [name, content] : files) harness.WriteFile(name, content);
  if (!std::filesystem::exists(harness.drive_c() / data_set))
    harness.WriteFile(data_set, test_support::SampleText(data_set));
  harness.catalog().Add(
      {"QvChartTest", "QVCTEST.EXE", 0x1000,
       [body, &harness](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
         return std::make_unique<
             libraries::tamsolin::testing::LinkedProgramImage<ChartEditorProgram>>(
             space, [body, &harness](ChartEditorProgram& p) {
               p.heap = [&harness]() -> platform::rootloader::RootHeap& {
                 return harness.loader().heap();
               };
               p.Start();
               body(p);
             });
       }});
  const auto log = harness.drive_c() / "charts";
  std::filesystem::create_directories(log);
  EditorRun run;
  run.result =
      harness.RunWithKeys({"--then", "QVCTEST", "--chart-log", log.string(), data_set}, keys);
  for (int n = 1;; ++n) {
    char name[24];
    std::snprintf(name, sizeof name, "CHART%03d.PNG", n);
    if (!std::filesystem::exists(log / name)) break;
    run.charts.push_back(charts::testing::ReadPng(log / name));
  }
  return run;
}

}  // namespace qv::charteditor::testing
