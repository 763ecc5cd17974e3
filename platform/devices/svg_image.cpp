/*
 * Writes a frame's recorded marks as SVG text in two passes; the pixels themselves are not read.
 * The first pass numbers the distinct clip rectangles, 8-byte shadings and marker shapes in maps,
 * which become the definitions with the ids c, s and m. The second walks the marks in drawing
 * order and refers to those ids, so both passes must form their keys alike, or the lookup with
 * at() throws. Consecutive marks with the same clip share one group.
 */
#include "platform/devices/svg_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "platform/devices/whole_file.h"
#include "platform/machine/code_page.h"

namespace platform::devices {
namespace {

// The font's baseline below the top of a 14-pixel glyph cell.
constexpr int kBaseline = 11;

// The mask keeps the index within the palette's 16 entries; seven characters and the terminator
// fill the buffer exactly.
std::string Colour(uint8_t colour) {
  const Rgb& rgb = kAdapterPalette[colour & 0x0F];
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
  return text;
}

// Cuts trailing zeros from three decimals: 2.500 gives 2.5. The decimal point stops the cutting,
// so 10.000 becomes 10 and not 1. A tiny negative such as -0.0001 prints as -0.000 and ends as 0.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string number = text;
  number.erase(number.find_last_not_of('0') + 1);
  if (number.back() == '.') number.pop_back();
  return number == "-0" ? "0" : number;
}

// The text as XML character data: code page 437 as UTF-8, markup escaped.
std::string XmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(c));
    if (u == U'&')
      out += "&amp;";
    else if (u == U'<')
      out += "&lt;";
    else if (u == U'>')
      out += "&gt;";
    else
      AppendUtf8(out, u);
  }
  return out;
}

// Bit n, counted from the high bit of the first byte. The byte index wraps, so the pattern
// repeats: with two bytes, n = 17 tests 0x40 of byte 0. The pattern must not be empty, as the
// remainder would divide by zero.
bool Bit(const std::vector<uint8_t>& bits, size_t n) {
  return (bits[(n / 8) % bits.size()] & (0x80 >> (n % 8))) != 0;
}

using Clip = std::tuple<int, int, int, int>;
using Shading = std::pair<std::vector<uint8_t>, uint8_t>;  // rows, colour

// Byte patterns in lexicographic order, as std::less orders them. std::less
// compares vectors through operator<=>, where GCC 12 at -O3 sees a memcmp
// of an impossible length (a false -Wstringop-overread).
struct PatternLess {
  bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }
  // The colour decides only when neither pattern is less than the other, so one pattern in two
  // colours makes two entries.
  bool operator()(const Shading& a, const Shading& b) const {
    if (operator()(a.first, b.first)) return true;
    if (operator()(b.first, a.first)) return false;
    return a.second < b.second;
  }
};

Clip ClipOf(const DrawnMark& mark) {
  return {mark.clip_x0, mark.clip_y0, mark.clip_x1, mark.clip_y1};
}

// The marker's pixels as runs, relative to its point.
std::string MarkerPath(const std::vector<uint8_t>& shape) {
  std::string path;
  // A closed rectangle one pixel thick: x = -2, y = 0, length 4 across gives M-2 0h4v1h-4z.
  const auto run = [&](int x, int y, int length, bool across) {
    path += "M" + std::to_string(x) + " " + std::to_string(y) + (across ? "h" : "v") +
            std::to_string(length) + (across ? "v1h-" : "h1v-") + std::to_string(length) + "z";
  };
  if (shape.empty()) {
    run(-3, 0, 7, true);
    run(0, -3, 7, false);
    return path;
  }
  const int rows = static_cast<int>(shape.size());
  // Bit column 4 and row rows / 2 fall on the marker's point. A row 0x3C has columns 2 to 5 set
  // and becomes one run of length 4 from x = -2.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 8;) {
      if ((shape[static_cast<size_t>(r)] & (0x80 >> c)) == 0) {
        ++c;
        continue;
      }
      int end = c;
      while (end < 8 && (shape[static_cast<size_t>(r)] & (0x80 >> end)) != 0) ++end;
      run(c - 4, r - rows / 2, end - c, true);
      c = end;
    }
  return path;
}

// A line through the pixel centres; a styled one as dashes of its bits,
// each bit a pixel step along the line's longer side.
std::string Line(const DrawnMark& mark) {
  const double dx = mark.x1 - mark.x0, dy = mark.y1 - mark.y0;
  // The number of pixel steps along the longer side; the pattern spends one bit on each.
  const double steps = std::max(std::fabs(dx), std::fabs(dy));
  const std::string stroke = " stroke=\"" + Colour(mark.colour) + "\"";
  // A single point has no direction, and the divisions below would be by zero. It is one pixel,
  // drawn unless the pattern's first bit is off.
  if (steps == 0) {
    if (!mark.pattern.empty() && !Bit(mark.pattern, 0)) return {};
    return "<rect x=\"" + std::to_string(mark.x0) + "\" y=\"" + std::to_string(mark.y0) +
           "\" width=\"1\" height=\"1\" fill=\"" + Colour(mark.colour) + "\"/>\n";
  }
  // Half a step beyond each end, so that the ends' pixels are covered.
  const double ux = dx / steps / 2, uy = dy / steps / 2;
  // From x = 10 to 20 at y = 5 this runs from 10 to 21 at height 5.5, so pixels 10 and 20 are
  // covered whole.
  std::string line = "<line x1=\"" + Number(mark.x0 + 0.5 - ux) + "\" y1=\"" +
                     Number(mark.y0 + 0.5 - uy) + "\" x2=\"" + Number(mark.x1 + 0.5 + ux) +
                     "\" y2=\"" + Number(mark.y1 + 0.5 + uy) + "\"" + stroke;
  const size_t bits = mark.pattern.size() * 8;
  bool all = bits == 0;
  if (!all) {
    all = true;
    for (size_t n = 0; n < bits; ++n) all &= Bit(mark.pattern, n);
  }
  if (all) return line + "/>\n";
  // Without this return a pattern of zeros would keep the search for the first set bit running
  // forever, since Bit wraps around.
  bool none = true;
  for (size_t n = 0; n < bits; ++n) none &= !Bit(mark.pattern, n);
  if (none) return {};
  // Runs of equal bits, starting with an "on" run: the pattern turned so
  // that it starts with one, and offset back to its own start.
  size_t first_on = 0;
  while (!Bit(mark.pattern, first_on)) ++first_on;
  // Dashes are measured along the line, bits along its longer side: at 45 degrees one bit is 1.414
  // long.
  const double scale = std::hypot(dx, dy) / steps;
  std::string dashes;
  size_t n = 0;
  while (n < bits) {
    const bool on = Bit(mark.pattern, first_on + n);
    size_t length = 0;
    while (n < bits && Bit(mark.pattern, first_on + n) == on) {
      ++length;
      ++n;
    }
    dashes += (dashes.empty() ? "" : " ") + Number(static_cast<double>(length) * scale);
  }
  // For the pattern 0x3C on a horizontal line, first_on is 2, the dashes are "4 4" and the offset
  // is 6. The line thus starts two steps before the end of the gap, as the pattern's two leading
  // zeros ask.
  const double offset = static_cast<double>((bits - first_on) % bits) * scale;
  return line + " stroke-dasharray=\"" + dashes + "\" stroke-dashoffset=\"" + Number(offset) +
         "\"/>\n";
}

}  // namespace

std::string EncodeSvg(const GraphicsFrame& frame) {
  std::map<Clip, size_t> clips;
  std::map<Shading, size_t, PatternLess> shadings;
  std::map<std::vector<uint8_t>, size_t, PatternLess> markers;
  for (const DrawnMark& mark : frame.marks) {
    // size() is read before the insertion, so new keys are numbered 0, 1, 2 in order of first use,
    // and a known key keeps its number.
    clips.try_emplace(ClipOf(mark), clips.size());
    // Only eight bytes make a tile; a fill with any other pattern length is drawn solid below, so
    // it needs no definition.
    if (mark.kind == MarkKind::kFill && mark.pattern.size() == 8)
      shadings.try_emplace(Shading{mark.pattern, mark.colour}, shadings.size());
    if (mark.kind == MarkKind::kMarker) markers.try_emplace(mark.pattern, markers.size());
  }

  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "version=\"1.1\" width=\"" +
      std::to_string(frame.width) + "\" height=\"" + std::to_string(frame.height) +
      "\" viewBox=\"0 0 " + std::to_string(frame.width) + " " + std::to_string(frame.height) +
      "\" xml:space=\"preserve\" shape-rendering=\"crispEdges\">\n<defs>\n";
  for (const auto& [clip, id] : clips) {
    const auto [x0, y0, x1, y1] = clip;
    // Both corners belong to the rectangle, hence the + 1: 0 to 639 is 640 wide.
    svg += "<clipPath id=\"c" + std::to_string(id) + "\"><rect x=\"" + std::to_string(x0) +
           "\" y=\"" + std::to_string(y0) + "\" width=\"" + std::to_string(x1 - x0 + 1) +
           "\" height=\"" + std::to_string(y1 - y0 + 1) + "\"/></clipPath>\n";
  }
  for (const auto& [shading, id] : shadings) {
    svg += "<pattern id=\"s" + std::to_string(id) +
           "\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\"><path fill=\"" +
           Colour(shading.second) + "\" d=\"";
    // Byte y is the tile's row y, its high bit the leftmost pixel; each set bit becomes a unit
    // square.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if ((shading.first[static_cast<size_t>(y)] & (0x80 >> x)) != 0)
          svg += "M" + std::to_string(x) + " " + std::to_string(y) + "h1v1h-1z";
    svg += "\"/></pattern>\n";
  }
  // The paths carry no fill, so that marks of different colours can share a shape; each use
  // element supplies its own.
  for (const auto& [shape, id] : markers)
    svg += "<path id=\"m" + std::to_string(id) + "\" d=\"" + MarkerPath(shape) + "\"/>\n";
  svg += "</defs>\n<rect width=\"" + std::to_string(frame.width) + "\" height=\"" +
         std::to_string(frame.height) + "\" fill=\"" + Colour(0) + "\"/>\n";

  // The ids end at size() - 1, so size() itself cannot be mistaken for a clip.
  size_t open_clip = clips.size();  // none open
  for (const DrawnMark& mark : frame.marks) {
    const size_t clip = clips.at(ClipOf(mark));
    // Marks are not sorted by clip, since later ones paint over earlier ones; the same clip may
    // therefore open several groups.
    if (clip != open_clip) {
      if (open_clip != clips.size()) svg += "</g>\n";
      svg += "<g clip-path=\"url(#c" + std::to_string(clip) + ")\">\n";
      open_clip = clip;
    }
    switch (mark.kind) {
      case MarkKind::kLine:
        svg += Line(mark);
        break;
      case MarkKind::kFill: {
        // The corners may come in either order and both are filled: x0 = 12 and x1 = 5 give left 5
        // and width 8.
        const int left = std::min(mark.x0, mark.x1), top = std::min(mark.y0, mark.y1);
        const std::string fill =
            mark.pattern.size() == 8
                ? "url(#s" + std::to_string(shadings.at(Shading{mark.pattern, mark.colour})) + ")"
                : Colour(mark.colour);
        svg += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) +
               "\" width=\"" + std::to_string(std::abs(mark.x1 - mark.x0) + 1) + "\" height=\"" +
               std::to_string(std::abs(mark.y1 - mark.y0) + 1) + "\" fill=\"" + fill + "\"/>\n";
        break;
      }
      case MarkKind::kMarker:
        svg += "<use xlink:href=\"#m" + std::to_string(markers.at(mark.pattern)) + "\" x=\"" +
               std::to_string(mark.x0) + "\" y=\"" + std::to_string(mark.y0) + "\" fill=\"" +
               Colour(mark.colour) + "\"/>\n";
        break;
      case MarkKind::kText: {
        if (mark.text.empty()) break;
        const std::string x = std::to_string(mark.x0), y = std::to_string(mark.y0);
        // SVG places text by its baseline, the mark by its top, so y0 = 20 is written as 31. For
        // upward text the rotation about (x0, y0) turns this shift down into one to the right.
        // textLength holds each character to its cell's width whatever font is found.
        svg += "<text x=\"" + x + "\" y=\"" + std::to_string(mark.y0 + kBaseline) + "\"" +
               (mark.upward ? " transform=\"rotate(-90 " + x + " " + y + ")\"" : "") +
               " font-family=\"monospace\" font-size=\"" + std::to_string(kGlyphPixelsHigh) +
               "\" textLength=\"" + std::to_string(kGlyphPixelsWide * mark.text.size()) +
               "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + Colour(mark.colour) + "\">" +
               XmlText(mark.text) + "</text>\n";
        break;
      }
    }
  }
  // Closes the last group; a frame without marks has opened none.
  if (open_clip != clips.size()) svg += "</g>\n";
  return svg + "</svg>\n";
}

bool WriteSvgFile(const GraphicsFrame& frame, const std::filesystem::path& path) {
  return WriteWholeFile(path, EncodeSvg(frame));
}

}  // namespace platform::devices
