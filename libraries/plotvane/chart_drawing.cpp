/*
 * Turns a ChartPicture into pen calls. DrawChart takes one PlotArea from the picture and hands it
 * to the axes and series stages, whose values become pixels through its X and Y. The axes, grid
 * and frame are drawn first, then the series, clipped to the inside of the frame, then the legend
 * beside it. The clip is state kept in the pen, so DrawSeries has to put it back to the whole
 * screen before the legend and the key line are drawn.
 */
#include "libraries/plotvane/chart_drawing.h"

#include <algorithm>
#include <cmath>

namespace libraries::plotvane {
namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 14;
constexpr uint8_t kGridStyle = 2;
constexpr size_t kLegendNameRoom = 14;

// Frequency and category charts are bars whatever the style says; a grouped chart is not made into
// bars by its style. DrawSeries and DrawLegend both ask here, so the legend's samples match what
// is plotted.
bool Bars(const ChartPicture& picture) {
  return picture.frequency || picture.category ||
         (!picture.grouped && picture.style == qv::modules::kHistogramStyle);
}

int TextWidth(std::string_view text) { return static_cast<int>(text.size()) * kGlyphWidth; }

// Tick values from start to end by step.
std::vector<float> Ticks(const AxisScale& scale) {
  std::vector<float> ticks;
  // Rounded, because the REAL bounds and step seldom divide exactly. Start 0, step 0.2, end 1
  // gives 5 intervals and 6 ticks, and multiplying by i keeps rounding errors from adding up.
  const double intervals = std::round((double{scale.end} - scale.start) / scale.step);
  // The negated test also catches NaN. A fixed scale may have any step: 0 to 100 by 1 would be 100
  // intervals, so just the two ends are numbered.
  if (!(intervals >= 0) || intervals > 50) return {scale.start, scale.end};
  for (int i = 0; i <= static_cast<int>(intervals); ++i)
    ticks.push_back(static_cast<float>(scale.start + i * double{scale.step}));
  return ticks;
}

void DrawAxes(const ChartPicture& picture, const PlotArea& area, GrpPen& pen,
              const NumberText& number) {
  const ChartColours& c = picture.colours;
  // Negative decimals mean that the step decides how many digits are shown.
  const int decimals_y = picture.y.decimals >= 0 ? picture.y.decimals : DecimalsOfStep(area.y.step);
  for (float tick : Ticks(area.y)) {
    const int y = area.Y(tick);
    // Ticks on the frame's own rows get no grid line.
    if (picture.grid && y > area.top && y < area.bottom)
      pen.Line(area.left + 1, y, area.right - 1, y, c.grid, kGridStyle);
    pen.Line(area.left - 3, y, area.left, y, c.axes, 0);
    const std::string text = number(tick, decimals_y);
    // Right-aligned to end 5 pixels left of the frame: "12.5" is 32 pixels wide and starts at 64 -
    // 5 - 32 = 27.
    pen.Text(area.left - 5 - TextWidth(text), y - kGlyphHeight / 2, c.text, text);
  }
  if (!picture.x.labels.empty() || picture.category) {
    // Category positions 1, 2, ...; the category chart's labels start with
    // the text of its empty point 0.
    const size_t first = picture.category ? 1 : 0;
    for (size_t i = first; i < picture.x.labels.size(); ++i) {
      // Label 0 of a category chart is skipped, so label i belongs to position i; elsewhere label
      // 0 belongs to position 1.
      const float position = static_cast<float>(picture.category ? i : i + 1);
      // Positions only grow, so the first one past the scale ends the labels.
      if (position > area.x.end) break;
      const int x = area.X(position);
      pen.Line(x, area.bottom, x, area.bottom + 3, c.axes, 0);
      std::string label = picture.x.labels[i];
      // Trailing blanks would shift the centring. For an all-blank label the search gives npos,
      // npos + 1 is 0, and the whole label is erased.
      label.erase(label.find_last_not_of(' ') + 1);
      pen.Text(x - TextWidth(label) / 2, area.bottom + 4, c.text, label);
    }
  } else {
    const int decimals_x =
        picture.x.decimals >= 0 ? picture.x.decimals : DecimalsOfStep(area.x.step);
    for (float tick : Ticks(area.x)) {
      const int x = area.X(tick);
      if (picture.grid && x > area.left && x < area.right)
        pen.Line(x, area.top + 1, x, area.bottom - 1, c.grid, kGridStyle);
      pen.Line(x, area.bottom, x, area.bottom + 3, c.axes, 0);
      const std::string text = number(tick, decimals_x);
      pen.Text(x - TextWidth(text) / 2, area.bottom + 4, c.text, text);
    }
  }
  // The frame last, over the grid.
  pen.Line(area.left, area.top, area.right, area.top, c.axes, 0);
  pen.Line(area.right, area.top, area.right, area.bottom, c.axes, 0);
  pen.Line(area.left, area.bottom, area.right, area.bottom, c.axes, 0);
  pen.Line(area.left, area.top, area.left, area.bottom, c.axes, 0);
  pen.Text((area.left + area.right - TextWidth(picture.x.title)) / 2, 318, c.text, picture.x.title);
  // Upward text starts at its lower end, so half its length is added to the middle row: 10
  // characters start at (22 + 300 + 80) / 2 = 201 and end near 121.
  pen.Text(2, (area.top + area.bottom + TextWidth(picture.y.title)) / 2, c.text, picture.y.title,
           true);
}

void Bar(const PlotArea& area, GrpPen& pen, int x0, int x1, float value, float base,
         const qv::modules::SeriesStyle& style, uint8_t outline) {
  // A value below the base puts y1 under y0. The fill needs its rows ordered; the three outline
  // strokes work either way and leave the base side open.
  const int y0 = area.Y(base), y1 = area.Y(value);
  if (x1 < x0) std::swap(x0, x1);
  pen.Fill(x0, std::min(y0, y1), x1, std::max(y0, y1), style.colour, style.shading);
  pen.Line(x0, y0, x0, y1, outline, 0);
  pen.Line(x0, y1, x1, y1, outline, 0);
  pen.Line(x1, y1, x1, y0, outline, 0);
}

void DrawBars(const ChartPicture& picture, const PlotArea& area, GrpPen& pen) {
  // Bars stand on zero, or on the scale's nearest bound when zero is outside it: a scale of 10 to
  // 50 gives base 10.
  const float base = std::clamp(0.0f, area.y.start, area.y.end);
  const uint8_t outline = picture.colours.axes;
  if (picture.frequency) {
    if (picture.series.empty()) return;
    const ChartSeries& s = picture.series[0];
    for (size_t j = 0; j < s.x.size(); ++j) {
      // Each X is the upper bound of its class and the previous X the lower one. The first class
      // borrows the width of the second: bounds 10 and 20 make it start at 0. A single class is 1
      // wide.
      const float left = j > 0 ? s.x[j - 1] : (s.x.size() >= 2 ? 2 * s.x[0] - s.x[1] : s.x[0] - 1);
      Bar(area, pen, area.X(left), area.X(s.x[j]), s.y[j], base, s.style, outline);
    }
    return;
  }
  // Side by side, a slot per position: the smallest gap between X values.
  float gap = 0;
  for (const ChartSeries& s : picture.series) {
    std::vector<float> xs = s.x;
    std::sort(xs.begin(), xs.end());
    for (size_t i = 1; i < xs.size(); ++i)
      if (xs[i] > xs[i - 1] && (gap == 0 || xs[i] - xs[i - 1] < gap)) gap = xs[i] - xs[i - 1];
  }
  // No series has two different X values, so one axis step serves as the gap.
  if (gap == 0) gap = area.x.step;
  // A fifth of the distance stays free between groups. With 4 category positions on 560 pixels the
  // gap is 140 and the slot 112; two series then get 56 each.
  const float slot = std::fabs(area.X(gap) - area.X(0.0f)) * 0.8f;
  const int count = static_cast<int>(picture.series.size());
  const float width = std::max(slot / static_cast<float>(count), 1.0f);
  for (int k = 0; k < count; ++k) {
    const ChartSeries& s = picture.series[static_cast<size_t>(k)];
    for (size_t i = 0; i < s.x.size(); ++i) {
      if (picture.category && s.x[i] == 0.0f && s.y[i] == 0.0f) continue;  // the empty point 0
      // The group is centred on the position, and series k starts k widths into it. The right edge
      // is one pixel short so that neighbours do not share a column.
      const float left = static_cast<float>(area.X(s.x[i])) - slot / 2 + k * width;
      Bar(area, pen, static_cast<int>(left), static_cast<int>(left + width) - 1, s.y[i], base,
          s.style, outline);
    }
  }
}

void DrawSeries(const ChartPicture& picture, const PlotArea& area, GrpPen& pen) {
  // One pixel inside the frame, so that series cannot paint over it. Points off the scale keep
  // coordinates outside the plot, and the clip cuts their lines.
  pen.Clip(area.left + 1, area.top + 1, area.right - 1, area.bottom - 1);
  if (Bars(picture)) {
    DrawBars(picture, area, pen);
  } else {
    const bool lines = !picture.grouped && picture.style == qv::modules::kLineStyle;
    for (const ChartSeries& s : picture.series) {
      for (size_t i = 0; i < s.x.size(); ++i) {
        const int x = area.X(s.x[i]), y = area.Y(s.y[i]);
        if (lines && i > 0)
          pen.Line(area.X(s.x[i - 1]), area.Y(s.y[i - 1]), x, y, s.style.colour,
                   s.style.line_style);
        else if (!lines)
          pen.Marker(x, y, s.style.colour, s.style.marker);
      }
      // A single point has no segment to draw, so a marker keeps it visible.
      if (lines && s.x.size() == 1)
        pen.Marker(area.X(s.x[0]), area.Y(s.y[0]), s.style.colour, s.style.marker);
    }
  }
  pen.Clip(0, 0, 639, 349);
}

void DrawLegend(const ChartPicture& picture, GrpPen& pen) {
  const int left = kPlotRightWithLegend + 8;
  int y = kPlotTop;
  const bool bars = Bars(picture);
  const bool lines = !bars && !picture.grouped && picture.style == qv::modules::kLineStyle;
  for (const ChartSeries& s : picture.series) {
    // Entries take 16 rows each from row 22, so 17 fit above row 300 and later series are left
    // out.
    if (y + kGlyphHeight > kPlotBottom) break;
    const int middle = y + kGlyphHeight / 2;
    if (bars)
      pen.Fill(left, y + 2, left + 16, y + kGlyphHeight - 2, s.style.colour, s.style.shading);
    else if (lines)
      pen.Line(left, middle, left + 16, middle, s.style.colour, s.style.line_style);
    else
      pen.Marker(left + 8, middle, s.style.colour, s.style.marker);
    pen.Text(left + 22, y, picture.colours.text, s.name.substr(0, kLegendNameRoom));
    y += kGlyphHeight + 2;
  }
}

}  // namespace

int PlotArea::X(float v) const {
  const double span = double{x.end} - x.start;
  // The share of the span is limited to -4 to 5, which keeps far-off values within a small integer
  // range yet still outside the plot. A span of zero puts every value on the left edge.
  const double at = span > 0 ? (v - x.start) / span : 0.0;
  return left + static_cast<int>(std::lround(std::clamp(at, -4.0, 5.0) * (right - left)));
}

int PlotArea::Y(float v) const {
  const double span = double{y.end} - y.start;
  const double at = span > 0 ? (v - y.start) / span : 0.0;
  // Rows grow downward, so the share is taken off the bottom: 2.5 on a scale of 0 to 10 is 69.5
  // rows, rounded to 70, giving row 230.
  return bottom - static_cast<int>(std::lround(std::clamp(at, -4.0, 5.0) * (bottom - top)));
}

PlotArea PlotAreaOf(const ChartPicture& picture) {
  // Room for a legend is given up only when there are several series or a grouped chart. DrawChart
  // recognises the legend by this right edge, so the two plot edges must stay different.
  const bool legend = picture.legend && (picture.series.size() > 1 || picture.grouped);
  return PlotArea{kPlotLeft,   kPlotTop,        legend ? kPlotRightWithLegend : kPlotRight,
                  kPlotBottom, picture.x.scale, picture.y.scale};
}

void DrawChart(const ChartPicture& picture, GrpPen& pen, const NumberText& number) {
  const PlotArea area = PlotAreaOf(picture);
  pen.Text((640 - TextWidth(picture.title)) / 2, 2, picture.colours.text, picture.title);
  DrawAxes(picture, area, pen, number);
  DrawSeries(picture, area, pen);
  if (area.right == kPlotRightWithLegend) DrawLegend(picture, pen);
  pen.Text(0, kKeysRow, picture.colours.text, kChartKeys);
}

}  // namespace libraries::plotvane
