// Each chart kind of 1,000 and 8,000 points drawn headless from records
// filled as the chart preparation fills them: a whole run of a chart
// program (start-up, drawing through Kenstrel into the adapter and its
// drawing record, leaving), with nothing saved, and saved by the chart
// screen's S key as a PNG and as an SVG file; beside it,
// gnuplot (when installed) drawing the same points to PNG and to SVG at 640
// x 350, a process a chart as a user runs it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "charts/chart_run.h"

namespace {

namespace m = qv::modules;
using qv::charts::testing::ChartProgram;

enum Kind { kLine, kMarker, kHistogram, kFrequency, kCategory, kGrouped };
const char* const kKindNames[] = {"line",      "marker",   "histogram",
                                  "frequency", "category", "grouped"};

// The points: a wave with noise, x 1, 2, ...
std::vector<float> Xs(int n) {
  std::vector<float> x;
  for (int i = 1; i <= n; ++i) x.push_back(static_cast<float>(i));
  return x;
}
std::vector<float> Ys(int n) {
  std::vector<float> y;
  for (int i = 0; i < n; ++i)
    y.push_back(static_cast<float>(400 + 100 * std::sin(i * 0.01) + (i * 37 % 23)));
  return y;
}

void Fill(ChartProgram& p, Kind kind, int n) {
  p.PrepareDefaultChart();
  m::ChartLibraries& chart = p.chart_libraries;
  qv::interfaces::ChartRecord& r = p.record();
  r.kind = kind == kCategory ? qv::interfaces::kCategoryChart : qv::interfaces::kSeriesChart;
  r.style = kind == kLine        ? qv::interfaces::kLineStyle
            : kind == kHistogram ? qv::interfaces::kHistogramStyle
                                 : qv::interfaces::kMarkerStyle;
  r.points = static_cast<uint16_t>(n);
  r.series = 1;
  const std::vector<float> x = Xs(n), y = Ys(n);
  r.x = p.Reals(x);
  r.y = p.Reals(y);
  if (kind == kFrequency) {
    p.format().bar_layout = 2;
    p.format().bars = 1;
  }
  if (kind == kCategory) {
    const platform::FarPtr x_axis = p.format_address(offsetof(qv::interfaces::ChartFormat, x_axis));
    p.memory().At<qv::interfaces::AxisRecord>(x_axis).label_mode = qv::interfaces::kCategoryLabels;
    chart.SetText(x_axis.Plus(offsetof(qv::interfaces::AxisRecord, labels)), "    ||A||B||C||D||E");
  }
  if (kind == kGrouped) {
    r.grouped = 1;
    r.series = 4;
    r.series_per_class2 = 4;
    std::vector<uint16_t> counts(4, static_cast<uint16_t>(n / 4));
    counts[3] = static_cast<uint16_t>(n - 3 * (n / 4));
    r.counts = p.Counts(counts);
    chart.SetText(p.record_field(offsetof(qv::interfaces::ChartRecord, series_names)),
                  "A||B||C||D");
  }
  chart.ShowChart();
  p.ReleaseChart();
}

enum Output { kNone, kPng, kSvg };
const char* const kOutputKeys[] = {"Esc", "\"s\" \"C.PNG\" Enter Enter Esc",
                                   "\"s\" \"C.SVG\" Enter Enter Esc"};
const char* const kOutputNames[] = {" drawn", " to PNG", " to SVG"};

void BM_ChartRun(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const auto output = static_cast<Output>(state.range(2));
  for (auto _ : state) {
    test_support::RunHarness harness;
    qv::charts::testing::AddChartRun(harness);
    harness.catalog().Add(qv::charts::testing::ChartProgramDescription(
        "ChartTest", "QVINITIA.EXE", [&](ChartProgram& p) { Fill(p, kind, n); }));
    const auto result = harness.RunWithKeys({}, kOutputKeys[output]);
    if (result.status != 0) state.SkipWithError("the chart run failed");
  }
  state.SetLabel(std::string(kKindNames[kind]) + kOutputNames[output]);
}
BENCHMARK(BM_ChartRun)
    ->ArgsProduct({{kLine, kMarker, kHistogram, kFrequency, kCategory, kGrouped},
                   {1000, 8000},
                   {kNone, kPng, kSvg}})
    ->Unit(benchmark::kMillisecond);

// gnuplot on the same points: lines, points or boxes to a PNG or an SVG.
void BM_Gnuplot(benchmark::State& state) {
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) {
    state.SkipWithError("gnuplot is not installed");
    return;
  }
  const auto kind = static_cast<Kind>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const bool svg = state.range(2) != 0;
  const auto directory = std::filesystem::temp_directory_path() / "quorvex-bench-gnuplot";
  std::filesystem::create_directories(directory);
  {
    std::ofstream data(directory / "data");
    const std::vector<float> x = Xs(n), y = Ys(n);
    for (int i = 0; i < n; ++i)
      data << x[static_cast<size_t>(i)] << " " << y[static_cast<size_t>(i)] << "\n";
  }
  const std::string style = kind == kLine ? "lines" : kind == kMarker ? "points" : "boxes";
  const std::string command = "gnuplot -e \"set terminal " + std::string(svg ? "svg" : "png") +
                              " size 640,350; set output '" +
                              (directory / (svg ? "out.svg" : "out.png")).string() + "'; plot '" +
                              (directory / "data").string() + "' with " + style + "\" 2>/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("gnuplot failed");
  std::filesystem::remove_all(directory);
  state.SetLabel(std::string(kKindNames[kind]) + (svg ? " SVG" : " PNG"));
}
BENCHMARK(BM_Gnuplot)
    ->ArgsProduct({{kLine, kMarker, kHistogram}, {1000, 8000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
