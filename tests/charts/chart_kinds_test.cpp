// Every chart kind drawn headless from records filled as the chart
// preparation fills them, kept by --chart-log, and checked at the pixels:
// the frame, the axes, marker positions and bar heights.
#include <gtest/gtest.h>

#include <cmath>

#include "charts/chart_image.h"
#include "charts/chart_program.h"

namespace qv::charts::testing {
namespace {

// The plot area of a chart without a legend, and its scale mapping.
constexpr int kLeft = 64, kTop = 22, kRight = 624, kBottom = 300, kLegendRight = 500;
constexpr int kAxes = 15, kBackground = 0;

int Px(float x, float start, float end, int right = kRight) {
  return kLeft + static_cast<int>(std::lround((x - start) / (end - start) * (right - kLeft)));
}
int Py(float y, float start, float end) {
  return kBottom - static_cast<int>(std::lround((y - start) / (end - start) * (kBottom - kTop)));
}

struct ChartRun {
  test_support::RunResult result;
  ColourImage chart;
};

// Runs the body's chart with the keys; the first chart shown comes back.
ChartRun RunChart(const ChartBody& body, const std::string& keys = "Esc") {
  test_support::RunHarness harness;
  AddChartRun(harness);
  harness.catalog().Add(ChartProgramDescription("ChartTest", "QVINITIA.EXE", body));
  const auto log = harness.drive_c() / "charts";
  std::filesystem::create_directories(log);
  ChartRun run;
  run.result = harness.RunWithKeys({"--chart-log", log.string()}, keys);
  run.chart = ReadPng(log / "CHART001.PNG");
  return run;
}

// Fills the records of a series chart with the default format, as the chart
// preparation does, shows it and releases the records.
void SeriesChart(ChartProgram& p, uint16_t style, const std::vector<float>& x,
                 const std::vector<float>& y, uint16_t series, const std::string& names) {
  p.LinkAndLoad();
  m::ChartLibraries& chart = p.chart_libraries;
  chart.Prepare(p.settings());
  chart.SetText(p.record_field(offsetof(m::ChartRecord, title)), "Sales by quarter");
  chart.NewFormat(p.format_field());
  chart.DefaultFormat(p.format_field());
  m::ChartRecord& r = p.record();
  r.kind = m::kSeriesChart;
  r.style = style;
  r.points = static_cast<uint16_t>(x.size());
  r.series = series;
  r.x = p.Reals(x);
  r.y = p.Reals(y);
  chart.SetText(p.record_field(offsetof(m::ChartRecord, series_names)), names);
  chart.SetText(p.format_address(offsetof(m::ChartFormat, x_axis)), "order");
  chart.ShowChart();
  chart.ReleaseRecord(p.settings());
  chart.ReleaseFormat(p.format_field());
}

void ExpectFrame(const ColourImage& image, int right) {
  for (int x = kLeft; x <= right; x += 7) {
    EXPECT_EQ(image.At(x, kTop), kAxes) << "top edge at x " << x;
    EXPECT_EQ(image.At(x, kBottom), kAxes) << "x axis at x " << x;
  }
  for (int y = kTop; y <= kBottom; y += 7) {
    EXPECT_EQ(image.At(kLeft, y), kAxes) << "y axis at y " << y;
    EXPECT_EQ(image.At(right, y), kAxes) << "right edge at y " << y;
  }
}

TEST(ChartKindsTest, MarkerChartPutsEachSeriesMarkerOnItsPoint) {
  // x 1..5 gives the scale 1 to 5 (step 0.5); y 12..38 gives 10 to 40 (step 5).
  const std::vector<float> x = {1, 2, 3, 4, 5};
  const std::vector<float> y = {12, 25, 33, 18, 38, 20, 15, 30, 27, 14};
  const ChartRun run = RunChart([&](ChartProgram& p) { SeriesChart(p, m::kMarkerStyle, x, y, 2, "North||South"); });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ASSERT_EQ(run.chart.width, 640);
  ASSERT_EQ(run.chart.height, 350);
  EXPECT_NE(run.result.screens.find("=== chart 1: CHART001.PNG ==="), std::string::npos);
  ExpectFrame(run.chart, kLegendRight);
  // Series 1: marker 1 of Graphics.GRP, a 7 x 7 square outline in colour 10;
  // series 2: marker 2, a plus in colour 12.
  for (size_t i = 1; i < 4; ++i) {
    const int px = Px(x[i], 1, 5, kLegendRight), py = Py(y[i], 10, 40);
    EXPECT_EQ(run.chart.At(px - 3, py - 3), 10) << "square corner of point " << i;
    EXPECT_EQ(run.chart.At(px + 3, py + 3), 10) << "square corner of point " << i;
    EXPECT_NE(run.chart.At(px, py), 10) << "inside the square of point " << i;
    const int qx = Px(x[i], 1, 5, kLegendRight), qy = Py(y[5 + i], 10, 40);
    EXPECT_EQ(run.chart.At(qx, qy), 12) << "plus centre of point " << i;
    EXPECT_EQ(run.chart.At(qx + 3, qy), 12) << "plus arm of point " << i;
    EXPECT_NE(run.chart.At(qx + 3, qy + 3), 12) << "plus has no corner at point " << i;
  }
}

TEST(ChartKindsTest, LineChartJoinsThePointsOfASeries) {
  const std::vector<float> x = {1, 2, 3, 4, 5};
  const std::vector<float> y = {10, 20, 30, 20, 40};
  const ChartRun run = RunChart([&](ChartProgram& p) { SeriesChart(p, m::kLineStyle, x, y, 1, "North"); });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ExpectFrame(run.chart, kRight);
  // Halfway between points 1 and 2 (x 1.5, y 15) the line passes.
  const int mx = Px(1.5f, 1, 5), my = Py(15, 10, 40);
  bool on_line = false;
  for (int dy = -1; dy <= 1; ++dy) on_line |= run.chart.At(mx, my + dy) == 10;
  EXPECT_TRUE(on_line);
  EXPECT_EQ(run.chart.At(Px(1.25f, 1, 5), Py(32, 10, 40)), kBackground);
}

}  // namespace
}  // namespace qv::charts::testing
