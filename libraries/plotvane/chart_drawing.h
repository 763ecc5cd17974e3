// Draws a chart picture on the graphics screen through GRP: the title, the
// plot frame with the axes' numbers or category labels and titles, grid
// lines, the series (lines, markers or bars; bars over class bounds for a
// frequency chart, bars at category positions, a marker a point for a
// grouped scatter), a legend of the series names, and the keys on the last
// line. The layout on the 640 x 350 screen:
//   title on row 2; plot frame from (64, 22) to (624, 300), its right edge at
//   500 when there is a legend; x numbers below it, the x title on row 318,
//   the y title upward at column 2; the keys on row 336 (the screen's only:
//   DrawKeys, left out of files).
// The scales' ends lie kMarkRoom pixels inside the frame, so that a marker
// or a line's end at an extreme value is drawn whole; only bars standing on
// the start of the y scale reach the frame's bottom edge.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "libraries/plotvane/chart_picture.h"
#include "libraries/plotvane/grp_pen.h"

namespace libraries::plotvane {

inline constexpr int kPlotLeft = 64;
inline constexpr int kPlotTop = 22;
inline constexpr int kPlotBottom = 300;
inline constexpr int kPlotRight = 624;
inline constexpr int kPlotRightWithLegend = 500;
inline constexpr int kKeysRow = 336;
// Room between the frame and the scales' ends: half the tallest marker (16
// rows) and the clip's pixel.
inline constexpr int kMarkRoom = 9;
inline constexpr std::string_view kChartKeys = " Esc:leave  P:print  S:save as PBM, PNG or SVG";

// An axis number with the decimals given (the program's FormatReals).
using NumberText = std::function<std::string(float value, int decimals)>;

// Where a value lands on the screen: the frame, and the room inside it
// before the scales' ends.
struct PlotArea {
  int left, top, right, bottom;
  AxisScale x, y;
  int room_x = kMarkRoom, room_top = kMarkRoom, room_bottom = kMarkRoom;
  int X(float v) const;
  int Y(float v) const;
};

PlotArea PlotAreaOf(const ChartPicture& picture);

// The chart without the keys: what the screen, the chart log and the files
// show alike.
void DrawChart(const ChartPicture& picture, GrpPen& pen, const NumberText& number);
// The key line under the chart, on the screen only.
void DrawKeys(const ChartPicture& picture, GrpPen& pen);

}  // namespace libraries::plotvane
