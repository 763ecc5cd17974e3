// A chart as Plotvane draws it, read from the chart records a program filled
// (interfaces/chart_library.h) and from the graphics data record's colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/chart_library.h"
#include "libraries/plotvane/axis_scale.h"
#include "platform/machine/memory.h"

namespace libraries::plotvane {

struct ChartSeries {
  std::string name;
  std::vector<float> x, y;
  qv::interfaces::SeriesStyle style{};  // every field set
};

struct ChartAxis {
  std::string title;
  AxisScale scale;
  bool fixed = false;               // the format file gave the scale
  int decimals = -1;                // -1: from the step
  std::vector<std::string> labels;  // category labels
};

struct ChartColours {
  uint8_t background = 0, axes = 15, text = 14, grid = 8;
};

struct ChartPicture {
  std::string title;
  ChartAxis x, y;
  std::vector<ChartSeries> series;
  uint16_t style = qv::interfaces::kLineStyle;  // series charts
  bool frequency = false;                       // bars over class bounds
  bool category = false;                        // bars at the category positions
  bool grouped = false;                         // a marker a point, a series a class
  bool equality_line = false;                   // the line y = x under the points
  bool grid = true, legend = true;
  ChartColours colours;
};

// The points of the records: X, Y (series after series, or a grouped
// scatter's series one after the other) and the grouped scatter's counts,
// at the sizes interfaces/chart_library.h gives; empty where the record has no
// array.
struct ChartPoints {
  std::vector<float> x, y;
  std::vector<uint16_t> counts;
};

// The points of the record's arrays in conventional memory.
ChartPoints ReadChartPoints(platform::Memory& memory, const qv::interfaces::ChartRecord& record);
// Points of the sizes of the record from the bytes of a points block.
ChartPoints PointsOfBlock(const qv::interfaces::ChartRecord& record,
                          const std::vector<uint8_t>& bytes);
// The bytes of the record's points block.
uint32_t PointsBlockSize(const qv::interfaces::ChartRecord& record);

// Texts of a "||"-separated list.
std::vector<std::string> SplitList(std::string_view text);
std::string ReadChartText(platform::Memory& memory, const qv::interfaces::ChartText& text);

// The picture of the records; `colours` from the "GR" line (all four 0:
// the defaults). Scales not fixed by the format are computed from the data.
ChartPicture ReadChartPicture(platform::Memory& memory, const qv::interfaces::ChartRecord& record,
                              const ChartPoints& points, const qv::interfaces::ChartFormat& format,
                              const uint16_t colours[4]);

}  // namespace libraries::plotvane
