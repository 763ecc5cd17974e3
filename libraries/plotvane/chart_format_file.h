// Chart format files (.CFM), Plotvane's own text format. One setting a line,
// a keyword (any case) and its value; "*" lines and empty lines are skipped:
//   TITLE text             the chart's title (over the program's)
//   XTITLE text, YTITLE text
//   XSCALE start step end  a fixed scale for the axis (step above 0,
//   YSCALE start step end  start below end); a decimal comma is allowed
//   TYPE LINE | MARKER | HISTOGRAM
//   GRID ON | OFF, LEGEND ON | OFF
//   SERIES n [LINE l] [MARKER m] [SHADING s] [COLOUR c]
//                          series n (1 to 16): line style 1-6, marker 1-15,
//                          shading 1-15, colour 1-15
// A line that does not read is kept in `bad_lines` and the rest is read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/chart_library.h"
#include "libraries/plotvane/axis_scale.h"

namespace libraries::plotvane {

struct ChartFormatFile {
  std::optional<std::string> title, x_title, y_title;
  std::optional<AxisScale> x_scale, y_scale;
  std::optional<uint8_t> style;  // a qv::interfaces::ChartStyle
  std::optional<bool> grid, legend;
  std::array<qv::interfaces::SeriesStyle, qv::interfaces::kStyledSeries> series{};
};

ChartFormatFile ParseChartFormat(std::string_view text, std::vector<std::string>& bad_lines);

}  // namespace libraries::plotvane
