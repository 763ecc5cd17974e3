// One fuzz input as a definition file of a chart run: Graphics.GRP,
// Chart.PRN, Chart.MSG or Chart.scr on the PATH of a whole run of the chart
// tests' program, which starts as the chart editor does (the chart library
// linked, InitChart loading the four files). When the start succeeds the
// program shows and prints a series chart of three series as lines, markers
// and bars (line styles, markers, shadings and colours drawn, the printer
// definition used), edits each screen the definitions made and shows the
// chart messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "charts/chart_program.h"
#include "definitions/chart_ini.h"
#include "definitions/de_fi_loader.h"
#include "quiet_environment.h"
#include "support/run_harness.h"
#include "text/message.h"

namespace qv::fuzz {

// The chart tests' program with the chart initialisation, in import order.
struct ChartIniProgram : charts::testing::ChartProgram {
  explicit ChartIniProgram(platform::ImageSpace& image)
      : charts::testing::ChartProgram(image),
        de_fi_loader(image, core.console, core.termination, core.storage, core.stream,
                     stores.escalier, screen_definition, ansm),
        chart_ini(image, core.console, core.termination, core.deceiver, core.message,
                  screen_definition, ansm, link_ansm, graphic_data, grp_def_loader, de_fi_loader,
                  chart_definition) {}

  definitions::DeFiLoader de_fi_loader;
  definitions::ChartIni chart_ini;
};

// The keys of the run: the first chart printed, the others left, then each
// edited screen left; message windows close with the key the script gives
// once it has run out.
inline constexpr const char* kChartFuzzKeys = "\"p\" Enter Esc Esc Esc Esc*11";
// The message windows shown; the texts of all messages are read.
inline constexpr uint16_t kShownChartMessages = 16;

inline void ShowSeriesCharts(ChartIniProgram& p) {
  modules::ChartLibraries& chart = p.chart_libraries;
  chart.Prepare(p.settings());
  chart.NewFormat(p.format_field());
  chart.DefaultFormat(p.format_field());
  chart.SetText(p.record_field(offsetof(interfaces::ChartRecord, title)), "Fuzzed");
  interfaces::ChartRecord& r = p.record();
  r.kind = interfaces::kSeriesChart;
  r.points = 4;
  r.series = 3;
  r.x = p.Reals({1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4});
  r.y = p.Reals({3, 1, 4, 1, -5, 9, 2, 6, 5, 3, 5, 8});
  chart.SetText(p.record_field(offsetof(interfaces::ChartRecord, series_names)), "A||B||C");
  for (const auto style :
       {interfaces::kMarkerStyle, interfaces::kLineStyle, interfaces::kHistogramStyle}) {
    p.record().style = style;
    chart.ShowChart();
  }
  p.ReleaseChart();
}

inline void EditScreens(ChartIniProgram& p) {
  for (uint16_t screen = 0; screen <= definitions::kSavedScreens; ++screen) {
    p.ansm.SelectScreen(screen);
    uint16_t changed = 0, first = 0, exit = 0;
    p.ansm.Edit(changed, first, exit);
  }
}

inline void ShowChartMessages(ChartIniProgram& p) {
  const platform::FarPtr messages =
      p.memory().At<interfaces::ChartSettings>(p.settings()).chart_messages;
  p.memory().At<interfaces::ScreenDefinitionRecord>(p.screen_definition.screen_record()).messages =
      messages;
  const uint16_t count = records::MessageCount(p.memory(), messages);
  for (uint16_t n = 1; n <= count; ++n) p.ansm.MessageText(n, "value");
  for (uint16_t n = 1; n <= std::min(count, kShownChartMessages); ++n)
    p.ansm.MessageWindow(n, "value");
}

// The chart editor's start, then the charts, screens and messages.
inline void ChartEditorRun(ChartIniProgram& p) {
  p.link_char.Link();
  p.core.deceiver.Block().ChartSettingsPointer = p.chart_definition.chart_settings();
  if (p.chart_ini.InitChart("Chart", "Chart")) return;
  ShowSeriesCharts(p);
  EditScreens(p);
  ShowChartMessages(p);
}

class ChartIniProgramImage : public platform::ProgramImage {
 public:
  explicit ChartIniProgramImage(platform::ImageSpace& space) : program_(space) {}
  void Enter(platform::Registers&) override { ChartEditorRun(program_); }

 private:
  ChartIniProgram program_;
};

class ChartFuzzRun {
 public:
  // `run_file`: the name of the fuzzed file in the program directory.
  explicit ChartFuzzRun(std::string run_file) : run_file_(std::move(run_file)) {
    charts::testing::AddChartRun(harness_);
    harness_.catalog().Add(
        {"ChartFuzz", "QVINITIA.EXE", 0x1000,
         [](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
           return std::make_unique<ChartIniProgramImage>(space);
         }});
  }

  void Run(const uint8_t* data, size_t size) {
    std::ofstream(harness_.program_directory() / run_file_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto printer = harness_.drive_c() / "printer.out";
    std::filesystem::remove(printer);
    const test_support::RunResult result =
        harness_.RunWithKeys({"--printer", printer.string(), "--xms", "1024", "--ems", "0"},
                             kChartFuzzKeys, QuietEnvironment({}));
    CheckRunStatus(result.status, result.report);
  }

 private:
  test_support::RunHarness harness_;
  std::string run_file_;
};

}  // namespace qv::fuzz
