// Every chart kind drawn headless from records filled as the chart
// preparation fills them, kept by --chart-log, and checked at the pixels:
// the frame, the axes, marker positions and bar heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "charts/chart_run.h"

namespace qv::charts::testing {
namespace {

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
  const ChartRun run = RunChart([&](ChartProgram& p) {
    SeriesChart(p, qv::interfaces::kMarkerStyle, x, y, 2, "North||South");
  });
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
  const ChartRun run = RunChart(
      [&](ChartProgram& p) { SeriesChart(p, qv::interfaces::kLineStyle, x, y, 1, "North"); });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ExpectFrame(run.chart, kRight);
  // Halfway between points 1 and 2 (x 1.5, y 15) the line passes.
  const int mx = Px(1.5f, 1, 5), my = Py(15, 10, 40);
  bool on_line = false;
  for (int dy = -1; dy <= 1; ++dy) on_line |= run.chart.At(mx, my + dy) == 10;
  EXPECT_TRUE(on_line);
  EXPECT_EQ(run.chart.At(Px(1.25f, 1, 5), Py(32, 10, 40)), kBackground);
}

// A frequency chart as the chart preparation builds it: upper class bounds
// 10, 20, 30 with their counts and the class above the last bound.
void FrequencyChart(ChartProgram& p) {
  p.PrepareDefaultChart();
  m::ChartLibraries& chart = p.chart_libraries;
  qv::interfaces::ChartFormat& format = p.format();
  format.bar_layout = 2;
  format.bars = 1;
  chart.SetText(p.format_address(offsetof(qv::interfaces::ChartFormat, y_axis)), "Frequency");
  qv::interfaces::ChartRecord& r = p.record();
  r.kind = qv::interfaces::kSeriesChart;
  r.points = 4;
  r.series = 1;
  r.x = p.Reals({10, 20, 30, 40});
  r.y = p.Reals({2, 3, 1, 1});
  chart.SetText(p.record_field(offsetof(qv::interfaces::ChartRecord, series_names)), "Price");
  chart.ShowChart();
  p.ReleaseChart();
}

TEST(ChartKindsTest, FrequencyBarsStandOnTheirClassesAtTheirCounts) {
  const ChartRun run = RunChart(FrequencyChart);
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ExpectFrame(run.chart, kRight);
  // x: 0 (the bound before 10) to 40; y: 0 to 3. Class j spans its bounds,
  // filled in colour 10 (shading 1, solid), outlined in the axes' colour.
  struct Bar {
    float low, high, count;
  };
  for (const Bar bar : {Bar{0, 10, 2}, Bar{10, 20, 3}, Bar{20, 30, 1}, Bar{30, 40, 1}}) {
    const int middle = Px((bar.low + bar.high) / 2, 0, 40);
    const int top = Py(bar.count, 0, 3, 0);
    EXPECT_EQ(run.chart.At(middle, top), kAxes) << "top of the bar over " << bar.high;
    EXPECT_EQ(run.chart.At(middle, top + 3), 10) << "inside the bar over " << bar.high;
    EXPECT_EQ(run.chart.At(middle, kBottom - 3), 10) << "foot of the bar over " << bar.high;
    if (top - 4 > kTop) {
      EXPECT_NE(run.chart.At(middle, top - 4), 10) << "above the bar over " << bar.high;
    }
    EXPECT_EQ(run.chart.At(Px(bar.high, 0, 40), top + 2), kAxes) << "right side of " << bar.high;
  }
}

TEST(ChartKindsTest, CategoryBarsStandAtTheirLabels) {
  const ChartRun run = RunChart([](ChartProgram& p) {
    p.PrepareDefaultChart();
    m::ChartLibraries& chart = p.chart_libraries;
    p.format().x_numbers = 0;
    qv::interfaces::ChartRecord& r = p.record();
    r.kind = qv::interfaces::kCategoryChart;
    r.points = 3;
    r.series = 1;
    r.x = p.Reals({0, 1, 2});
    r.y = p.Reals({0, 2, 1});
    const FarPtr x_axis = p.format_address(offsetof(qv::interfaces::ChartFormat, x_axis));
    p.memory().At<qv::interfaces::AxisRecord>(x_axis).label_mode = qv::interfaces::kCategoryLabels;
    chart.SetText(x_axis.Plus(offsetof(qv::interfaces::AxisRecord, labels)), "    ||A||B");
    chart.SetText(p.record_field(offsetof(qv::interfaces::ChartRecord, series_names)), "SHOP");
    chart.ShowChart();
    p.ReleaseChart();
  });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ExpectFrame(run.chart, kRight);
  // Positions 1 and 2 on an axis from 0.5 to 2.5; counts 2 and 1 on 0 to 2.
  EXPECT_EQ(run.chart.At(Px(1, 0.5f, 2.5f), Py(2, 0, 2, 0) + 4), 10);
  EXPECT_EQ(run.chart.At(Px(2, 0.5f, 2.5f), Py(1, 0, 2, 0) + 4), 10);
  EXPECT_NE(run.chart.At(Px(2, 0.5f, 2.5f), Py(1, 0, 2, 0) - 4), 10);
  // The labels sit under their bars: some text pixels below the axis there.
  for (float position : {1.0f, 2.0f}) {
    int text = 0;
    for (int y = kBottom + 4; y < kBottom + 18; ++y)
      for (int dx = -4; dx <= 4; ++dx) text += run.chart.At(Px(position, 0.5f, 2.5f) + dx, y) == 14;
    EXPECT_GT(text, 4) << "label under position " << position;
  }
}

TEST(ChartKindsTest, GroupedScatterDrawsEachClassWithItsMarkerAndALegend) {
  const ChartRun run = RunChart([](ChartProgram& p) {
    p.PrepareDefaultChart();
    m::ChartLibraries& chart = p.chart_libraries;
    qv::interfaces::ChartRecord& r = p.record();
    r.kind = qv::interfaces::kSeriesChart;
    r.grouped = 1;
    r.points = 5;
    r.series = 2;
    r.series_per_class2 = 2;
    r.counts = p.Counts({2, 3});
    r.x = p.Reals({1.5f, 2.5f, 3.5f, 4.5f, 4.2f});
    r.y = p.Reals({12, 17, 23, 28, 26});
    chart.SetText(p.record_field(offsetof(qv::interfaces::ChartRecord, series_names)),
                  "<  10.00||  10.00<");
    chart.ShowChart();
    p.ReleaseChart();
  });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ExpectFrame(run.chart, kLegendRight);
  // x 1.5..4.5: scale 1.5 to 4.5 (step 0.5); y 12..28: 12 to 28 (step 2).
  const auto expect_marker = [&](float x, float y, int colour) {
    EXPECT_EQ(run.chart.At(Px(x, 1.5f, 4.5f, kLegendRight) - 3, Py(y, 12, 28) - 3), colour)
        << "marker at " << x << ", " << y;
  };
  expect_marker(2.5f, 17, 10);
  // The second class: marker 2, a plus without corners.
  EXPECT_EQ(run.chart.At(Px(3.5f, 1.5f, 4.5f, kLegendRight) + 3, Py(23, 12, 28)), 12);
  EXPECT_NE(run.chart.At(Px(3.5f, 1.5f, 4.5f, kLegendRight) - 3, Py(23, 12, 28) - 3), 12);
  // The legend names both classes: text in the legend column on two rows.
  for (int row : {kTop, kTop + 16}) {
    int text = 0;
    for (int y = row; y < row + 14; ++y)
      for (int x = kLegendRight + 30; x < 636; ++x) text += run.chart.At(x, y) == 14;
    EXPECT_GT(text, 10) << "legend row at " << row;
  }
}

TEST(ChartKindsTest, HistogramSeriesPutsBarsSideBySide) {
  const std::vector<float> x = {1, 2, 3};
  const std::vector<float> y = {10, 20, 30, 30, 20, 10};
  const ChartRun run = RunChart(
      [&](ChartProgram& p) { SeriesChart(p, qv::interfaces::kHistogramStyle, x, y, 2, "A||B"); });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  // y from 0: the first series' bar left of each position, the second right.
  const int room = BarRoom(1, 1, 3, kLegendRight);
  const int slot =
      static_cast<int>((Px(2, 1, 3, kLegendRight, room) - Px(1, 1, 3, kLegendRight, room)) * 0.8f);
  const int at2 = Px(2, 1, 3, kLegendRight, room);
  EXPECT_EQ(run.chart.At(at2 - slot / 4, kBottom - 5), 10);
  // The second series' shading 2 is a checkerboard: one of two pixels.
  const int right = at2 + slot / 4;
  EXPECT_TRUE(run.chart.At(right, kBottom - 5) == 12 || run.chart.At(right + 1, kBottom - 5) == 12);
}

TEST(ChartKindsTest, HistogramBarsOfOneXStandSideBySideOrTheChartSaysTheyOverlap) {
  // Two observations at each X (as four shops a month): y 10 and 20 at 1,
  // 30 and 40 at 2; the y scale runs from 0 to 40.
  const ChartRun run = RunChart([](ChartProgram& p) {
    SeriesChart(p, qv::interfaces::kHistogramStyle, {1, 1, 2, 2}, {10, 20, 30, 40}, 1, "U");
  });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  const int room = BarRoom(1, 1, 2);
  const int slot = static_cast<int>((Px(2, 1, 2, kRight, room) - Px(1, 1, 2, kRight, room)) * 0.8f);
  for (const auto& [x, left, right] :
       {std::tuple{1.0f, 10.0f, 20.0f}, std::tuple{2.0f, 30.0f, 40.0f}}) {
    const int at = Px(x, 1, 2, kRight, room);
    // The slot lies whole inside the frame.
    EXPECT_GT(at - slot / 2, kLeft);
    EXPECT_LT(at + slot / 2, kRight);
    // The left bar is the lower: above it, below the right one's top.
    const int between = Py((left + right) / 2, 0, 40, 0);
    EXPECT_EQ(run.chart.At(at - slot / 4, Py(left, 0, 40, 0) + 3), 10) << "left bar at " << x;
    EXPECT_NE(run.chart.At(at - slot / 4, between), 10) << "above the left bar at " << x;
    EXPECT_EQ(run.chart.At(at + slot / 4, between), 10) << "right bar at " << x;
  }
  EXPECT_EQ(run.svg.find("overlap"), std::string::npos);

  // 400 values at two X leave 2 pixels a bar: drawn over each other, noted.
  std::vector<float> many_x, many_y;
  for (int i = 0; i < 400; ++i) {
    many_x.push_back(static_cast<float>(1 + i % 2));
    many_y.push_back(static_cast<float>(i % 7 + 1));
  }
  const ChartRun crowded = RunChart([&](ChartProgram& p) {
    SeriesChart(p, qv::interfaces::kHistogramStyle, many_x, many_y, 1, "U");
  });
  ASSERT_EQ(crowded.result.status, 0) << crowded.result.errors << crowded.result.report;
  EXPECT_NE(crowded.svg.find("Bars of one X overlap"), std::string::npos);
}

TEST(ChartKindsTest, AxisNumbersThatWouldTouchAreThinned) {
  // x 1,000,000 to 9,000,000 by 1,000,000 beside a legend: "1000000" is 56
  // pixels wide, the ticks 52 apart; every second number is written.
  const ChartRun run = RunChart([](ChartProgram& p) {
    SeriesChart(p, qv::interfaces::kMarkerStyle, {1e6f, 3e6f, 5e6f, 7e6f, 9e6f},
                {1, 2, 3, 4, 5, 5, 4, 3, 2, 1}, 2, "A||B");
  });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  std::vector<std::pair<int, int>> numbers;  // x, width of the texts under the axis
  const std::string row = "y=\"" + std::to_string(kBottom + 4 + 11) + "\"";
  for (size_t at = run.svg.find("<text "); at != std::string::npos;
       at = run.svg.find("<text ", at + 1)) {
    const std::string text = run.svg.substr(at, run.svg.find("</text>", at) - at);
    if (text.find(row) == std::string::npos) continue;
    const size_t x = text.find("x=\"") + 3, width = text.find("textLength=\"") + 12;
    numbers.emplace_back(std::stoi(text.substr(x)), std::stoi(text.substr(width)));
  }
  ASSERT_GE(numbers.size(), 3u);
  EXPECT_LT(numbers.size(), 9u);
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 1; i < numbers.size(); ++i)
    EXPECT_LT(numbers[i - 1].first + numbers[i - 1].second, numbers[i].first) << i;
}

}  // namespace
}  // namespace qv::charts::testing
