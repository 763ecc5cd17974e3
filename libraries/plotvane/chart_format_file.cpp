/*
 * Reads the text of a chart format into a ChartFormatFile, line by line. ParseChartFormat trims a
 * line, passes over comments and blanks, and gives the rest to ReadLine, which splits off the
 * keyword and sends the value to the reader for it. A reader answers false for a value it refuses,
 * and the line then joins the caller's list of bad ones. Lines apply in order, so a later line
 * with the same keyword replaces the earlier value, and an optional field without a line stays
 * empty.
 */
#include "libraries/plotvane/chart_format_file.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "runtime/ascii_case.h"
#include "runtime/text_lines.h"

namespace libraries::plotvane {
namespace {

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The comma becomes a point before strtof, so "0,5" reads as 0.5; the parse must reach the end of
// the word, which refuses "12x".
bool Number(const std::string& word, float& value) {
  std::string text = word;
  std::replace(text.begin(), text.end(), ',', '.');
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// Goes through Number, so "3,0" passes as 3 while "3.5" fails the comparison with its whole part.
// `value` counts only when the result is true.
bool Whole(const std::string& word, int low, int high, int& value) {
  float number = 0.0f;
  if (!Number(word, number) || number != static_cast<float>(static_cast<int>(number))) return false;
  value = static_cast<int>(number);
  return value >= low && value <= high;
}

bool Switch(const std::string& word, std::optional<bool>& out) {
  const std::string upper = qv::runtime::AsciiUpper(word);
  if (upper != "ON" && upper != "OFF") return false;
  out = upper == "ON";
  return true;
}

bool Scale(std::istringstream& words, std::optional<AxisScale>& out) {
  std::string a, b, c, extra;
  AxisScale scale;
  // The comparisons are written as !(a > b) rather than a <= b so that a NaN, which strtof
  // accepts, is refused as well.
  if (!(words >> a >> b >> c) || (words >> extra) || !Number(a, scale.start) ||
      !Number(b, scale.step) || !Number(c, scale.end) || !(scale.step > 0.0f) ||
      !(scale.start < scale.end))
    return false;
  out = scale;
  return true;
}

bool Series(std::istringstream& words, ChartFormatFile& format) {
  std::string number;
  int n = 0;
  if (!(words >> number) || !Whole(number, 1, qv::interfaces::kStyledSeries, n)) return false;
  // Whole has already held n to 1..kStyledSeries, so series 1 lands at index 0 and the index stays
  // inside the array.
  qv::interfaces::SeriesStyle& style = format.series[static_cast<size_t>(n - 1)];
  std::string key, value;
  bool any = false;
  while (words >> key) {
    int v = 0;
    if (!(words >> value)) return false;
    const std::string upper = qv::runtime::AsciiUpper(key);
    if (upper == "LINE" && Whole(value, 1, qv::interfaces::kLineStyles, v))
      style.line_style = static_cast<uint8_t>(v);
    else if (upper == "MARKER" && Whole(value, 1, qv::interfaces::kMarkers, v))
      style.marker = static_cast<uint8_t>(v);
    else if (upper == "SHADING" && Whole(value, 1, 15, v))
      style.shading = static_cast<uint8_t>(v);
    else if ((upper == "COLOUR" || upper == "COLOR") && Whole(value, 1, 15, v))
      style.colour = static_cast<uint8_t>(v);
    else
      return false;
    any = true;
  }
  // "SERIES 3" without a pair after it counts as a bad line.
  return any;
}

bool ReadLine(std::string_view line, ChartFormatFile& format) {
  const size_t blank = line.find_first_of(" \t");
  const std::string key = qv::runtime::AsciiUpper(line.substr(0, blank));
  const std::string_view rest =
      blank == std::string_view::npos ? std::string_view() : Trim(line.substr(blank));
  std::istringstream words{std::string(rest)};
  if (key == "TITLE" || key == "XTITLE" || key == "YTITLE") {
    auto& field =
        key == "TITLE" ? format.title : (key == "XTITLE" ? format.x_title : format.y_title);
    // Cut to the longest text that SetText in plotvane.cpp stores beside its final NUL.
    field = std::string(rest.substr(0, qv::interfaces::kChartTextRoom - 1));
    return true;
  }
  if (key == "XSCALE") return Scale(words, format.x_scale);
  if (key == "YSCALE") return Scale(words, format.y_scale);
  if (key == "GRID") return Switch(std::string(rest), format.grid);
  if (key == "LEGEND") return Switch(std::string(rest), format.legend);
  if (key == "SERIES") return Series(words, format);
  if (key == "TYPE") {
    const std::string type = qv::runtime::AsciiUpper(rest);
    if (type == "LINE")
      format.style = qv::interfaces::kLineStyle;
    else if (type == "MARKER")
      format.style = qv::interfaces::kMarkerStyle;
    else if (type == "HISTOGRAM")
      format.style = qv::interfaces::kHistogramStyle;
    else
      return false;
    return true;
  }
  return false;
}

}  // namespace

ChartFormatFile ParseChartFormat(std::string_view text, std::vector<std::string>& bad_lines) {
  ChartFormatFile format;
  for (const std::string_view line : qv::runtime::TextLines(text)) {
    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == '*') continue;
    // The untrimmed line is kept, so that a message can show it as written.
    if (!ReadLine(content, format)) bad_lines.emplace_back(line);
  }
  return format;
}

}  // namespace libraries::plotvane
