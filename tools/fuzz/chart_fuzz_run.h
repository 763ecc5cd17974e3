// One fuzz input as a run file of a chart run: the graphic definition file
// Graphics.GRP or the printer definition file Chart.PRN on the PATH of a
// whole run of the chart tests' program (the three libraries linked, both
// definition files loaded as the chart editor's start-up loads them). The
// program then shows a series chart of three series in each of the given
// styles, so that line styles, markers, shadings and colours are drawn,
// under the given keys ("p" prints through the printer definition).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "charts/chart_program.h"
#include "quiet_environment.h"
#include "support/run_harness.h"

namespace qv::fuzz {

// Shows the chart once per style.
inline void ShowSeriesCharts(charts::testing::ChartProgram& p,
                             const std::vector<modules::ChartStyle>& styles) {
  p.PrepareDefaultChart();
  p.chart_libraries.SetText(p.record_field(offsetof(modules::ChartRecord, title)), "Fuzzed");
  modules::ChartRecord& r = p.record();
  r.kind = modules::kSeriesChart;
  r.points = 4;
  r.series = 3;
  r.x = p.Reals({1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4});
  r.y = p.Reals({3, 1, 4, 1, -5, 9, 2, 6, 5, 3, 5, 8});
  p.chart_libraries.SetText(p.record_field(offsetof(modules::ChartRecord, series_names)),
                            "A||B||C");
  for (const modules::ChartStyle style : styles) {
    p.record().style = style;
    p.chart_libraries.ShowChart();
  }
  p.ReleaseChart();
}

class ChartFuzzRun {
 public:
  // `run_file`: the name of the fuzzed file in the program directory.
  ChartFuzzRun(std::string run_file, std::vector<modules::ChartStyle> styles, std::string keys)
      : run_file_(std::move(run_file)), keys_(std::move(keys)) {
    charts::testing::AddChartRun(harness_);
    harness_.catalog().Add(charts::testing::ChartProgramDescription(
        "ChartFuzz", "QVINITIA.EXE",
        [styles](charts::testing::ChartProgram& p) { ShowSeriesCharts(p, styles); }));
  }

  void Run(const uint8_t* data, size_t size) {
    std::ofstream(harness_.program_directory() / run_file_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto printer = harness_.drive_c() / "printer.out";
    std::filesystem::remove(printer);
    const test_support::RunResult result = harness_.RunWithKeys(
        {"--printer", printer.string(), "--xms", "1024", "--ems", "0"}, keys_,
        QuietEnvironment({}));
    CheckRunStatus(result.status, result.report);
  }

 private:
  test_support::RunHarness harness_;
  std::string run_file_;
  std::string keys_;
};

}  // namespace qv::fuzz
