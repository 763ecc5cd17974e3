// Chart runs for the tests: a chart body run headless with --chart-log, the
// first chart shown read back, and the records of a series chart filled as
// the chart preparation fills them.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "charts/chart_image.h"
#include "charts/chart_program.h"

namespace qv::charts::testing {

// The frame of a chart without a legend, and its scale mapping: the
// scales end kRoom pixels inside the frame (at the bottom edge itself for
// bars standing on the scale's start, room_bottom 0).
constexpr int kLeft = 64, kTop = 22, kRight = 624, kBottom = 300, kLegendRight = 500;
constexpr int kRoom = 9;
constexpr int kAxes = 15, kBackground = 0;

inline int Px(float x, float start, float end, int right = kRight, int room = kRoom) {
  return kLeft + room +
         static_cast<int>(std::lround((x - start) / (end - start) * (right - kLeft - 2 * room)));
}
// The room of series bars on a numeric axis: half a slot (0.8 of the
// smallest gap between X values) at each end.
inline int BarRoom(float gap, float start, float end, int right = kRight) {
  const double half = 0.4 * gap / (end - start);
  return std::max(kRoom,
                  static_cast<int>(std::ceil((half * (right - kLeft) + 1) / (1 + 2 * half))));
}
inline int Py(float y, float start, float end, int room_bottom = kRoom) {
  return kBottom - room_bottom -
         static_cast<int>(
             std::lround((y - start) / (end - start) * (kBottom - kTop - kRoom - room_bottom)));
}

struct ChartRun {
  test_support::RunResult result;
  ColourImage chart;
  std::string svg;  // the same chart's drawing record
};

// Runs the body's chart with the keys; the first chart shown comes back.
inline ChartRun RunChart(const ChartBody& body, const std::string& keys = "Esc",
                         test_support::RunHarness* given = nullptr,
                         std::vector<std::string> options = {},
                         platform::rootloader::RunEnvironment environment = {}) {
  test_support::RunHarness own;
  test_support::RunHarness& harness = given != nullptr ? *given : own;
  AddChartRun(harness);
  harness.catalog().Add(ChartProgramDescription("ChartTest", "QVINITIA.EXE", body));
  const auto log = harness.drive_c() / "charts";
  std::filesystem::create_directories(log);
  ChartRun run;
  options.insert(options.end(), {"--chart-log", log.string()});
  run.result = harness.RunWithKeys(options, keys, environment);
  run.chart = ReadPng(log / "CHART001.PNG");
  run.svg = ReadBytes(log / "CHART001.SVG");
  return run;
}

// Fills the records of a series chart with the default format, as the chart
// preparation does, shows it and releases the records.
inline void SeriesChart(ChartProgram& p, uint16_t style, const std::vector<float>& x,
                        const std::vector<float>& y, uint16_t series, const std::string& names) {
  p.PrepareDefaultChart();
  m::ChartLibraries& chart = p.chart_libraries;
  chart.SetText(p.record_field(offsetof(qv::interfaces::ChartRecord, title)), "Sales by quarter");
  qv::interfaces::ChartRecord& r = p.record();
  r.kind = qv::interfaces::kSeriesChart;
  r.style = style;
  r.points = static_cast<uint16_t>(x.size());
  r.series = series;
  r.x = p.Reals(x);
  r.y = p.Reals(y);
  chart.SetText(p.record_field(offsetof(qv::interfaces::ChartRecord, series_names)), names);
  chart.SetText(p.format_address(offsetof(qv::interfaces::ChartFormat, x_axis)), "order");
  chart.ShowChart();
  p.ReleaseChart();
}

}  // namespace qv::charts::testing
