#include "libraries/plotvane/chart_drawing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace libraries::plotvane {
namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 14;
constexpr uint8_t kGridStyle = 2;
constexpr size_t kLegendNameRoom = 14;
constexpr int kShortestLabel = 3;
constexpr size_t kThinnedLabel = 8;
// Bars narrower than this are drawn over each other, with a note.
constexpr int kNarrowestBar = 3;
constexpr float kSlotShare = 0.8f;
constexpr uint8_t kEqualityStyle = 3;
constexpr std::string_view kOutsideScaleNote = "No point lies within the format's fixed scale";
constexpr std::string_view kOverlapNote = "Bars of one X overlap: too many to stand side by side";

bool Bars(const ChartPicture& picture) {
  return picture.frequency || picture.category ||
         (!picture.grouped && picture.style == qv::interfaces::kHistogramStyle);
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

// Which category labels are written and how long: all of them whole when
// they fit their slots; else cut to what a slot holds, down to three
// characters; else every k-th label, cut to eight, so that no two touch.
struct LabelLayout {
  size_t every = 1;
  size_t characters = 255;
};

LabelLayout LayOutLabels(const std::vector<std::string>& labels, int slot) {
  size_t longest = 0;
  for (const std::string& label : labels) longest = std::max(longest, label.size());
  const int gap = kGlyphWidth / 2;
  if (TextWidth(std::string(longest, ' ')) + gap <= slot) return {};
  const int fitting = (slot - gap) / kGlyphWidth;
  if (fitting >= kShortestLabel) return {1, static_cast<size_t>(fitting)};
  const size_t characters = std::min<size_t>(longest, kThinnedLabel);
  const int width = static_cast<int>(characters) * kGlyphWidth + gap;
  return {static_cast<size_t>((width + std::max(slot, 1) - 1) / std::max(slot, 1)), characters};
}

void DrawAxes(const ChartPicture& picture, const PlotArea& area, GrpPen& pen,
              const NumberText& number) {
  const ChartColours& c = picture.colours;
  const int decimals_y = picture.y.decimals >= 0 ? picture.y.decimals : DecimalsOfStep(area.y.step);
  for (float tick : Ticks(area.y)) {
    const int y = area.Y(tick);
    if (picture.grid && y > area.top && y < area.bottom)
      pen.Line(area.left + 1, y, area.right - 1, y, c.grid, kGridStyle);
    pen.Line(area.left - 3, y, area.left, y, c.axes, 0);
    const std::string text = number(tick, decimals_y);
    pen.Text(area.left - 5 - TextWidth(text), y - kGlyphHeight / 2, c.text, text);
  }
  if (!picture.x.labels.empty() || picture.category) {
    // Category positions 1, 2, ...; the category chart's labels start with
    // the text of its empty point 0.
    const size_t first = picture.category ? 1 : 0;
    std::vector<std::string> labels;
    for (size_t i = first; i < picture.x.labels.size(); ++i) {
      std::string label = picture.x.labels[i];
      label.erase(label.find_last_not_of(' ') + 1);
      labels.push_back(std::move(label));
    }
    const LabelLayout layout = LayOutLabels(labels, std::abs(area.X(2.0f) - area.X(1.0f)));
    for (size_t i = 0; i < labels.size(); ++i) {
      const float position = static_cast<float>(i + 1);
      if (position > area.x.end) break;
      const int x = area.X(position);
      pen.Line(x, area.bottom, x, area.bottom + 3, c.axes, 0);
      if (i % layout.every != 0) continue;
      const std::string label = labels[i].substr(0, layout.characters);
      pen.Text(x - TextWidth(label) / 2, area.bottom + 4, c.text, label);
    }
  } else {
    const int decimals_x =
        picture.x.decimals >= 0 ? picture.x.decimals : DecimalsOfStep(area.x.step);
    const std::vector<float> ticks = Ticks(area.x);
    std::vector<std::string> texts;
    int widest = 0;
    for (float tick : ticks) {
      texts.push_back(number(tick, decimals_x));
      widest = std::max(widest, TextWidth(texts.back()));
    }
    // Numbers are never cut: where they would touch, every k-th is written.
    const int spacing =
        ticks.size() >= 2 ? std::max(std::abs(area.X(ticks[1]) - area.X(ticks[0])), 1) : 1;
    const size_t every = static_cast<size_t>((widest + kGlyphWidth / 2 + spacing - 1) / spacing);
    for (size_t i = 0; i < ticks.size(); ++i) {
      const int x = area.X(ticks[i]);
      if (picture.grid && x > area.left && x < area.right)
        pen.Line(x, area.top + 1, x, area.bottom - 1, c.grid, kGridStyle);
      pen.Line(x, area.bottom, x, area.bottom + 3, c.axes, 0);
      if (i % std::max<size_t>(every, 1) == 0)
        pen.Text(x - TextWidth(texts[i]) / 2, area.bottom + 4, c.text, texts[i]);
    }
  }
  // The frame last, over the grid.
  pen.Line(area.left, area.top, area.right, area.top, c.axes, 0);
  pen.Line(area.right, area.top, area.right, area.bottom, c.axes, 0);
  pen.Line(area.left, area.bottom, area.right, area.bottom, c.axes, 0);
  pen.Line(area.left, area.top, area.left, area.bottom, c.axes, 0);
  pen.Text((area.left + area.right - TextWidth(picture.x.title)) / 2, 318, c.text, picture.x.title);
  pen.Text(2, (area.top + area.bottom + TextWidth(picture.y.title)) / 2, c.text, picture.y.title,
           true);
}

// A line of text centred in the frame's upper part, over what is drawn.
void Note(const PlotArea& area, GrpPen& pen, uint8_t colour, std::string_view text) {
  pen.Text((area.left + area.right - TextWidth(text)) / 2, area.top + kMarkRoom + 4, colour, text);
}

// The smallest gap between the X values of series bars, in the data's
// units: 1 on a category or label axis, 0 when all X are equal.
float SmallestGap(const ChartPicture& picture) {
  if (picture.category || !picture.x.labels.empty()) return 1.0f;
  std::vector<float> xs;
  for (const ChartSeries& s : picture.series) xs.insert(xs.end(), s.x.begin(), s.x.end());
  std::sort(xs.begin(), xs.end());
  float gap = 0;
  for (size_t i = 1; i < xs.size(); ++i)
    if (xs[i] > xs[i - 1] && (gap == 0 || xs[i] - xs[i - 1] < gap)) gap = xs[i] - xs[i - 1];
  return gap;
}

// The width of the bars' slot at one X, in pixels: kSlotShare of the
// smallest gap between X values, or of a step when all X are equal.
float SlotWidth(const ChartPicture& picture, const PlotArea& area) {
  float gap = SmallestGap(picture);
  if (gap == 0) gap = area.x.step;
  return static_cast<float>(std::abs(area.X(gap) - area.X(0.0f))) * kSlotShare;
}

void Bar(const PlotArea& area, GrpPen& pen, int x0, int x1, float value, float base,
         const qv::interfaces::SeriesStyle& style, uint8_t outline) {
  const int y0 = area.Y(base), y1 = area.Y(value);
  if (x1 < x0) std::swap(x0, x1);
  pen.Fill(x0, std::min(y0, y1), x1, std::max(y0, y1), style.colour, style.shading);
  pen.Line(x0, y0, x0, y1, outline, 0);
  pen.Line(x0, y1, x1, y1, outline, 0);
  pen.Line(x1, y1, x1, y0, outline, 0);
}

void DrawBars(const ChartPicture& picture, const PlotArea& area, GrpPen& pen) {
  const float base = std::clamp(0.0f, area.y.start, area.y.end);
  const uint8_t outline = picture.colours.axes;
  if (picture.frequency) {
    if (picture.series.empty()) return;
    const ChartSeries& s = picture.series[0];
    for (size_t j = 0; j < s.x.size(); ++j) {
      const float left = j > 0 ? s.x[j - 1] : (s.x.size() >= 2 ? 2 * s.x[0] - s.x[1] : s.x[0] - 1);
      Bar(area, pen, area.X(left), area.X(s.x[j]), s.y[j], base, s.style, outline);
    }
    return;
  }
  // A slot per X value, a third of the smallest gap between X values on
  // each side of it: the bars at one X (of every series, and of several
  // observations at the same X) stand side by side in it, or, where they
  // would be narrower than kNarrowestBar, over each other with a note.
  std::map<float, std::vector<std::pair<size_t, size_t>>> at_x;  // series, point
  for (size_t k = 0; k < picture.series.size(); ++k) {
    const ChartSeries& s = picture.series[k];
    for (size_t i = 0; i < s.x.size(); ++i) {
      if (picture.category && s.x[i] == 0.0f && s.y[i] == 0.0f) continue;  // the empty point 0
      at_x[s.x[i]].emplace_back(k, i);
    }
  }
  const float slot = SlotWidth(picture, area);
  size_t most = 1;
  for (const auto& [x, bars] : at_x) most = std::max(most, bars.size());
  const bool overlap = slot / static_cast<float>(most) < kNarrowestBar;
  for (const auto& [x, bars] : at_x) {
    const float width = overlap ? slot : slot / static_cast<float>(bars.size());
    for (size_t b = 0; b < bars.size(); ++b) {
      const ChartSeries& s = picture.series[bars[b].first];
      const float left = static_cast<float>(area.X(x)) - slot / 2 +
                         (overlap ? 0.0f : static_cast<float>(b) * width);
      Bar(area, pen, static_cast<int>(std::lround(left)),
          static_cast<int>(std::lround(left + width)) - 1, s.y[bars[b].second], base, s.style,
          outline);
    }
  }
  if (overlap) Note(area, pen, picture.colours.text, kOverlapNote);
}

// True when the format fixed a scale and no point lies within the fixed
// scales: the frame would be empty with no word why.
bool NothingWithinFixedScale(const ChartPicture& picture) {
  if (!picture.x.fixed && !picture.y.fixed) return false;
  const auto within = [](const ChartAxis& axis, float v) {
    return !axis.fixed || (v >= axis.scale.start && v <= axis.scale.end);
  };
  for (const ChartSeries& s : picture.series)
    for (size_t i = 0; i < s.x.size(); ++i)
      if (within(picture.x, s.x[i]) && within(picture.y, s.y[i])) return false;
  return true;
}

void DrawSeries(const ChartPicture& picture, const PlotArea& area, GrpPen& pen) {
  pen.Clip(area.left + 1, area.top + 1, area.right - 1, area.bottom - 1);
  if (picture.equality_line) {
    // y = x over the values both axes show.
    const float low = std::max(area.x.start, area.y.start);
    const float high = std::min(area.x.end, area.y.end);
    if (low < high)
      pen.Line(area.X(low), area.Y(low), area.X(high), area.Y(high), picture.colours.axes,
               kEqualityStyle);
  }
  if (Bars(picture)) {
    DrawBars(picture, area, pen);
  } else {
    const bool lines = !picture.grouped && picture.style == qv::interfaces::kLineStyle;
    for (const ChartSeries& s : picture.series) {
      for (size_t i = 0; i < s.x.size(); ++i) {
        const int x = area.X(s.x[i]), y = area.Y(s.y[i]);
        if (lines && i > 0)
          pen.Line(area.X(s.x[i - 1]), area.Y(s.y[i - 1]), x, y, s.style.colour,
                   s.style.line_style);
        else if (!lines)
          pen.Marker(x, y, s.style.colour, s.style.marker);
      }
      if (lines && s.x.size() == 1)
        pen.Marker(area.X(s.x[0]), area.Y(s.y[0]), s.style.colour, s.style.marker);
    }
  }
  pen.Clip(0, 0, 639, 349);
  if (NothingWithinFixedScale(picture)) Note(area, pen, picture.colours.text, kOutsideScaleNote);
}

void DrawLegend(const ChartPicture& picture, GrpPen& pen) {
  const int left = kPlotRightWithLegend + 8;
  int y = kPlotTop;
  const bool bars = Bars(picture);
  const bool lines = !bars && !picture.grouped && picture.style == qv::interfaces::kLineStyle;
  for (const ChartSeries& s : picture.series) {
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
  const double at = span > 0 ? (v - x.start) / span : 0.0;
  return left + room_x +
         static_cast<int>(std::lround(std::clamp(at, -4.0, 5.0) * (right - left - 2 * room_x)));
}

int PlotArea::Y(float v) const {
  const double span = double{y.end} - y.start;
  const double at = span > 0 ? (v - y.start) / span : 0.0;
  return bottom - room_bottom -
         static_cast<int>(
             std::lround(std::clamp(at, -4.0, 5.0) * (bottom - top - room_top - room_bottom)));
}

PlotArea PlotAreaOf(const ChartPicture& picture) {
  const bool legend = picture.legend && (picture.series.size() > 1 || picture.grouped);
  PlotArea area{kPlotLeft,   kPlotTop,        legend ? kPlotRightWithLegend : kPlotRight,
                kPlotBottom, picture.x.scale, picture.y.scale};
  // Bars standing on the scale's start reach the frame's bottom edge.
  if (Bars(picture) && !(picture.y.scale.start < 0.0f)) area.room_bottom = 0;
  // Series bars on a numeric axis: room for half a slot at each end, the
  // slot shrinking with the room (room = share / 2 x gap x (width - 2 room)).
  if (Bars(picture) && !picture.frequency && !picture.category && picture.x.labels.empty()) {
    const double span = double{area.x.end} - area.x.start;
    const double gap = span > 0 ? SmallestGap(picture) / span : 0.0;
    const double half = kSlotShare / 2 * gap;
    const double room = (half * (area.right - area.left) + 1) / (1 + 2 * half);
    area.room_x = std::max(kMarkRoom, static_cast<int>(std::ceil(room)));
  }
  return area;
}

void DrawChart(const ChartPicture& picture, GrpPen& pen, const NumberText& number) {
  const PlotArea area = PlotAreaOf(picture);
  pen.Text((640 - TextWidth(picture.title)) / 2, 2, picture.colours.text, picture.title);
  DrawAxes(picture, area, pen, number);
  DrawSeries(picture, area, pen);
  if (area.right == kPlotRightWithLegend) DrawLegend(picture, pen);
}

void DrawKeys(const ChartPicture& picture, GrpPen& pen) {
  pen.Text(0, kKeysRow, picture.colours.text, kChartKeys);
}

}  // namespace libraries::plotvane
