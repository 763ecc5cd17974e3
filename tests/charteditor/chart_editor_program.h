// Whole runs of a test program over the chart editor's modules: the real
// start-up program reads a data set, then the test program (started as the
// start-up's successor) starts as the chart editor does (the screen,
// graphics and chart libraries linked, the chart settings initialised, the
// derived variables compiled and computed) and runs the test's body with
// the chart preparation. Charts are drawn headless and kept by --chart-log.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charteditor/chart_preparation.h"
#include "charts/chart_image.h"
#include "libraries/tamsolin/tamsolin.h"
#include "platform/rootloader/root_heap.h"
#include "programs/qv_graph/qv_graph.h"
#include "records/record_text.h"
#include "support/run_harness.h"
#include "tamsolin/screen_program.h"

namespace qv::charteditor::testing {

// The chart editor's own module set (programs/qv_graph), under the names
// the tests use, with helpers that give roles and classes as the main
// screen would.
struct ChartEditorProgram {
  explicit ChartEditorProgram(platform::ImageSpace& image)
      : graph(image),
        core(graph.core),
        stores(graph.stores),
        link(graph.links.link_ansm),
        chart_libraries(graph.links.chart_libraries),
        access(graph.access),
        preparation(graph.preparation) {}

  // The chart editor's start-up: the work area and messages of the run,
  // the libraries and chart settings, the derived variables.
  void Start() { graph.Start(); }

  platform::Memory& memory() { return graph.memory; }
  platform::FarPtr settings() const { return graph.chart_definition.chart_settings(); }
  interfaces::ChartSettings& chart_settings() {
    return memory().At<interfaces::ChartSettings>(settings());
  }
  interfaces::ChartFormat& format() {
    return memory().At<interfaces::ChartFormat>(chart_settings().chart_format);
  }
  platform::FarPtr format_field() {
    return settings().Plus(offsetof(interfaces::ChartSettings, chart_format));
  }
  void ReleaseChart() {
    chart_libraries.ReleaseRecord(settings());
    chart_libraries.ReleaseFormat(format_field());
  }

  records::WorkArea& area() { return graph.definition.Get(); }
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
    // Only the grouping variables have a label flag; the histogram's classes are bounds alone.
    if (g < 2) area().label_classes[g] = 0;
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
    const interfaces::ChartSettings& s = chart_settings();
    return s.chart_record.IsNil() && s.chart_format.IsNil();
  }

  // The root heap's free bytes, and the heap itself, of the run.
  std::function<platform::rootloader::RootHeap&()> heap;

  programs::QvGraph graph;
  modules::ProgramCore& core;
  modules::BlockStores& stores;
  // The screen library's link, under the name the linked program image uses.
  modules::LinkANSM& link;
  modules::ChartLibraries& chart_libraries;
  workarea::WorkAreaAccess& access;
  ChartPreparation& preparation;
};

using EditorBody = std::function<void(ChartEditorProgram&)>;

struct EditorRun {
  test_support::RunResult result;
  std::vector<charts::testing::ColourImage> charts;  // CHART001.PNG, ...
  std::vector<std::string> svgs;                     // CHART001.SVG, ...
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
  run.charts = charts::testing::ReadChartLog(log);
  for (size_t n = 1; n <= run.charts.size(); ++n) {
    char name[24];
    std::snprintf(name, sizeof name, "CHART%03zu.SVG", n);
    run.svgs.push_back(charts::testing::ReadBytes(log / name));
  }
  return run;
}

}  // namespace qv::charteditor::testing
