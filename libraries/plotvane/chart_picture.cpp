/*
 * Turns the records a program filled into a ChartPicture with its defaults worked out. The points
 * come first, from arrays in memory through ReadChartPoints or from block bytes through
 * PointsOfBlock; both take their sizes from YCount and CountsCount. ReadChartPicture then merges
 * record and format, builds the series and, last, computes the scales that are not fixed, since
 * these need the finished series.
 */
#include "libraries/plotvane/chart_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace libraries::plotvane {
namespace {

// Indexed by s % 15, so the list must keep its 15 entries; the sixteenth series starts again at
// 10.
constexpr uint8_t kSeriesColours[] = {10, 12, 11, 13, 9, 14, 15, 2, 4, 3, 5, 6, 1, 7, 8};

// Grouped points have one Y apiece; otherwise a run of Y belongs to a series, so 10 points in 3
// series make 30. The product is taken in 32 bits because 50000 points in 4 series exceed 16.
uint32_t YCount(const qv::interfaces::ChartRecord& record) {
  return record.grouped != 0 ? record.points
                             : uint32_t{record.points} * std::max<uint16_t>(record.series, 1);
}
uint32_t CountsCount(const qv::interfaces::ChartRecord& record) {
  return record.grouped != 0 ? std::max<uint16_t>(record.series, 1) : 0;
}

// `count` values of T from the bytes at `at`.
template <class T>
std::vector<T> Values(std::span<const uint8_t> bytes, size_t at, uint32_t count) {
  std::vector<T> values(count);
  // Bytes too few for the whole array leave the vector at zeros, at its full size; nothing is read
  // beyond the end.
  if (count > 0 && at + sizeof(T) * count <= bytes.size())
    std::memcpy(values.data(), bytes.data() + at, sizeof(T) * count);
  return values;
}

template <class T>
std::vector<T> ArrayValues(platform::Memory& memory, platform::FarPtr array, uint32_t count) {
  if (array.IsNil() || count == 0) return {};
  return Values<T>(memory.Bytes(array.Linear(), sizeof(T) * count), 0, count);
}

ChartAxis ReadAxis(platform::Memory& memory, const qv::interfaces::AxisRecord& axis) {
  ChartAxis out;
  out.title = ReadChartText(memory, axis.title);
  out.fixed = axis.fixed != 0;
  out.decimals = axis.decimals == 0xFF ? -1 : axis.decimals;
  out.scale = {axis.start, axis.step, axis.end};
  if (axis.label_mode == qv::interfaces::kCategoryLabels)
    out.labels = SplitList(ReadChartText(memory, axis.labels));
  return out;
}

// Values that are not finite or reach kUnsetMagnitude are left out. With none left, low stays
// +infinity and high -infinity.
void Range(const std::vector<ChartSeries>& series, bool of_x, float& low, float& high) {
  low = INFINITY;
  high = -INFINITY;
  for (const ChartSeries& s : series)
    for (float v : of_x ? s.x : s.y)
      if (std::isfinite(v) && std::fabs(v) < kUnsetMagnitude) {
        low = std::min(low, v);
        high = std::max(high, v);
      }
}

}  // namespace

ChartPoints ReadChartPoints(platform::Memory& memory, const qv::interfaces::ChartRecord& record) {
  return {ArrayValues<float>(memory, record.x, record.points),
          ArrayValues<float>(memory, record.y, YCount(record)),
          ArrayValues<uint16_t>(memory, record.counts, CountsCount(record))};
}

uint32_t PointsBlockSize(const qv::interfaces::ChartRecord& record) {
  // Grouped, 10 points in 3 series need 4 * (10 + 10) + 2 * 3 = 86 bytes. An XMS move takes even
  // lengths.
  const uint32_t bytes = 4 * (uint32_t{record.points} + YCount(record)) + 2 * CountsCount(record);
  return bytes + bytes % 2;
}

ChartPoints PointsOfBlock(const qv::interfaces::ChartRecord& record,
                          const std::vector<uint8_t>& bytes) {
  // X, Y and counts follow one another without gaps: in a grouped block of 10 points, Y starts at
  // byte 40 and the counts at 80.
  const size_t y_at = 4 * size_t{record.points};
  const size_t counts_at = y_at + 4 * size_t{YCount(record)};
  return {Values<float>(bytes, 0, record.points), Values<float>(bytes, y_at, YCount(record)),
          Values<uint16_t>(bytes, counts_at, CountsCount(record))};
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t start = 0;
  // Empty items are kept so that later ones hold their positions: "A||||B" gives "A", "" and "B".
  for (;;) {
    const size_t bars = text.find("||", start);
    items.emplace_back(text.substr(start, bars == std::string_view::npos ? bars : bars - start));
    if (bars == std::string_view::npos) return items;
    start = bars + 2;
  }
}

std::string ReadChartText(platform::Memory& memory, const qv::interfaces::ChartText& text) {
  if (text.length == 0 || text.bytes.IsNil()) return {};
  return memory.String(text.bytes, text.length);
}

ChartPicture ReadChartPicture(platform::Memory& memory, const qv::interfaces::ChartRecord& record,
                              const ChartPoints& points, const qv::interfaces::ChartFormat& format,
                              const uint16_t colours[4]) {
  ChartPicture picture;
  picture.title = ReadChartText(memory, format.title);
  if (picture.title.empty()) picture.title = ReadChartText(memory, record.title);
  picture.x = ReadAxis(memory, format.x_axis);
  picture.y = ReadAxis(memory, format.y_axis);
  picture.style =
      format.style != qv::interfaces::kNoStyle && format.style <= qv::interfaces::kHistogramStyle
          ? format.style
          : std::min<uint16_t>(record.style, qv::interfaces::kHistogramStyle);
  picture.frequency = format.bar_layout == 2;
  picture.category = record.kind == qv::interfaces::kCategoryChart;
  picture.grouped = record.grouped != 0;
  picture.equality_line = record.equality_line != 0;
  picture.grid = format.grid != 0;
  picture.legend = format.legend != 0;
  // One colour other than 0 is enough for the four to be taken, zeros included; & 15 keeps the low
  // four bits.
  if (colours[0] != 0 || colours[1] != 0 || colours[2] != 0 || colours[3] != 0)
    picture.colours = {static_cast<uint8_t>(colours[0] & 15), static_cast<uint8_t>(colours[1] & 15),
                       static_cast<uint8_t>(colours[2] & 15),
                       static_cast<uint8_t>(colours[3] & 15)};

  const uint16_t series_count = std::max<uint16_t>(record.series, 1);
  const std::vector<std::string> names = SplitList(ReadChartText(memory, record.series_names));
  const std::vector<std::string> class_names = SplitList(ReadChartText(memory, record.class_names));
  const uint16_t per_class = std::max<uint16_t>(record.series_per_class2, 1);
  uint32_t next = 0;  // grouped scatter: the series' points follow each other
  for (uint16_t s = 0; s < series_count && record.points > 0; ++s) {
    ChartSeries series;
    // With classes, the series run class by class: at 2 per class, series 3 takes name 1 and class
    // name 1, counted from 0. The lower limit of 1 on per_class keeps the division valid.
    const uint16_t name_index = record.classes2 > 0 ? s % per_class : s;
    if (name_index < names.size()) series.name = names[name_index];
    if (record.classes2 > 0 && s / per_class < class_names.size())
      series.name += " " + class_names[s / per_class];
    const uint32_t count =
        picture.grouped && s < points.counts.size() ? points.counts[s] : record.points;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t xi = picture.grouped ? next + i : i;
      // Ungrouped series share X but not Y: with 10 points, point 3 of series 2 is Y 23.
      const uint32_t yi = picture.grouped ? next + i : uint32_t{s} * record.points + i;
      // Ends the series when the counts add up to more than the points.
      if (picture.grouped && xi >= record.points) break;
      // Absent X values become 1, 2, 3 and so on, and absent Y values 0.
      series.x.push_back(xi < points.x.size() ? points.x[xi] : static_cast<float>(i + 1));
      series.y.push_back(yi < points.y.size() ? points.y[yi] : 0.0f);
    }
    next += count;
    const qv::interfaces::SeriesStyle given =
        s < qv::interfaces::kStyledSeries ? format.series[s] : qv::interfaces::SeriesStyle{};
    series.style.line_style = given.line_style != 0 ? given.line_style : 1;
    series.style.marker = given.marker != 0 ? given.marker : static_cast<uint8_t>(s % 15 + 1);
    series.style.shading = given.shading != 0 ? given.shading : static_cast<uint8_t>(s % 15 + 1);
    series.style.colour = given.colour != 0 ? given.colour : kSeriesColours[s % 15];
    picture.series.push_back(std::move(series));
  }

  float low = 0, high = 0;
  if (!picture.x.fixed) {
    if (!picture.x.labels.empty() || picture.category) {
      // A category chart has one position fewer than its points: 5 points give a scale from 0.5 to
      // 4.5, with the positions 1 to 4 inside it.
      const float positions = picture.category
                                  ? static_cast<float>(std::max<int>(record.points - 1, 1))
                                  : static_cast<float>(std::max<uint16_t>(record.points, 1));
      picture.x.scale = {0.5f, 1.0f, positions + 0.5f};
    } else {
      Range(picture.series, true, low, high);
      if (picture.frequency && !picture.series.empty() && picture.series[0].x.size() >= 2) {
        const auto& x = picture.series[0].x;
        // Reaches one class width below the first bound: bounds 10 and 20 bring low down to 0.
        low = std::min(low, 2 * x[0] - x[1]);
      }
      picture.x.scale = ComputeScale(low, high);
    }
  }
  if (!picture.y.fixed) {
    Range(picture.series, false, low, high);
    const bool bars =
        picture.frequency || picture.category || picture.style == qv::interfaces::kHistogramStyle;
    // Bars stand on zero, so a range of 5 to 20 becomes 0 to 20. An infinite low means no usable
    // value and goes to ComputeScale unchanged.
    if (bars && std::isfinite(low)) {
      low = std::min(low, 0.0f);
      high = std::max(high, 0.0f);
    }
    picture.y.scale = ComputeScale(low, high);
  }
  return picture;
}

}  // namespace libraries::plotvane
