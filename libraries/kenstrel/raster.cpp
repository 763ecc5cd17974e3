/*
 * Turns lines, filled areas, markers and text into screen output through INT 10h. Draw takes one
 * recorded mark, sets its clip frame and hands it to the matching method. Lines, markers and text
 * end in Pixel, which tests each point against the frame; Fill instead cuts its rectangle first
 * and sends whole rows through Span, using the shared row buffer. The clip fields are the state
 * that links the calls, so a frame has to be set before the drawing it should limit.
 */
#include "libraries/kenstrel/raster.h"

#include <algorithm>
#include <cstdlib>

#include "platform/bios/graphics_adapter.h"

namespace libraries::kenstrel {
namespace {

// Liang-Barsky: cuts the segment to the rectangle; false when nothing of it
// is inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                 double right, double bottom) {
  // t0 and t1 bound the visible part as fractions of the segment. From (-20, 10) to (100, 10) with
  // left = 0, p is -120 and q is -20, so t0 becomes 1/6 and the new start is x = 0.
  double t0 = 0.0, t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it is wholly out or not limited by it, and dividing
    // by p would fail. A single point passes all four edges this way.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // The start is copied because x0 and y0 are overwritten before the end is computed from them.
  const double sx = x0, sy = y0;
  x0 = sx + t0 * dx;
  y0 = sy + t0 * dy;
  x1 = sx + t1 * dx;
  y1 = sy + t1 * dy;
  return true;
}

}  // namespace

Raster::Raster(platform::Machine& machine, platform::FarPtr row_buffer)
    : machine_(machine), row_buffer_(row_buffer) {}

// The corners may come in either order. Limits never fall below 0, which the unsigned casts in
// Pixel and Fill and the rounding in Line rely on.
void Raster::SetClip(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  clip_x0_ = std::clamp<int>(std::min(x0, x1), 0, kScreenWidth - 1);
  clip_x1_ = std::clamp<int>(std::max(x0, x1), 0, kScreenWidth - 1);
  clip_y0_ = std::clamp<int>(std::min(y0, y1), 0, kScreenHeight - 1);
  clip_y1_ = std::clamp<int>(std::max(y0, y1), 0, kScreenHeight - 1);
}

void Raster::Pixel(int16_t x, int16_t y, uint8_t colour) {
  if (!Inside(x, y)) return;
  platform::Registers r;
  r.ax.set_hi(0x0C);
  // The mask also keeps bit 7 of AL clear; with it set, the BIOS would XOR the pixel into the
  // screen.
  r.ax.set_lo(colour & 0x0F);
  r.cx.x = static_cast<uint16_t>(x);
  r.dx.x = static_cast<uint16_t>(y);
  machine_.Interrupt(0x10, r);
}

// Does no clipping itself, so callers pass a range already on the screen.
void Raster::Span(uint16_t function, uint16_t x, uint16_t y, uint16_t count,
                  platform::FarPtr buffer) {
  platform::Registers r;
  r.ax.set_hi(platform::bios::kSpanFunction);
  r.ax.set_lo(static_cast<uint8_t>(function));
  r.cx.x = x;
  r.dx.x = y;
  r.si = count;
  r.es = buffer.segment;
  r.di = buffer.offset;
  machine_.Interrupt(0x10, r);
}

void Raster::Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour,
                  std::span<const uint8_t> pattern) {
  double ax = x0, ay = y0, bx = x1, by = y1;
  if (!ClipSegment(ax, ay, bx, by, clip_x0_, clip_y0_, clip_x1_, clip_y1_)) return;
  int x = static_cast<int>(ax + 0.5), y = static_cast<int>(ay + 0.5);
  const int ex = static_cast<int>(bx + 0.5), ey = static_cast<int>(by + 0.5);
  const int dx = std::abs(ex - x), dy = -std::abs(ey - y);
  const int sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
  int error = dx + dy;
  const size_t bits = pattern.size() * 8;
  // The pattern runs on from the segment's own start, also where clipping
  // cut it: a dashed line keeps its dashes where it enters the frame.
  size_t bit = static_cast<size_t>(std::max(std::abs(x - x0), std::abs(y - y0)));
  for (;;) {
    // An empty pattern is tested first, which avoids a modulo by zero. With two bytes, bit 20
    // wraps to bit 4 of the first byte, mask 08h.
    const bool on = bits == 0 || (pattern[(bit % bits) / 8] & (0x80 >> (bit % 8))) != 0;
    if (on) Pixel(static_cast<int16_t>(x), static_cast<int16_t>(y), colour);
    ++bit;
    if (x == ex && y == ey) return;
    // Both tests use the same doubled error, so one pass can step in x and y together. From (0, 0)
    // to (4, 2) the pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void Raster::Fill(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour,
                  std::span<const uint8_t> shading) {
  const int left = std::max<int>(std::min(x0, x1), clip_x0_);
  const int right = std::min<int>(std::max(x0, x1), clip_x1_);
  const int top = std::max<int>(std::min(y0, y1), clip_y0_);
  const int bottom = std::min<int>(std::max(y0, y1), clip_y1_);
  if (left > right || top > bottom) return;
  const auto count = static_cast<uint16_t>(right - left + 1);
  auto row = machine_.memory().Bytes(row_buffer_, count);
  for (int y = top; y <= bottom; ++y) {
    // Rows and columns of the shading are counted from the screen's origin, not the area's corner,
    // so neighbouring areas join without a break in the pattern.
    const uint8_t bits = shading.size() == 8 ? shading[static_cast<size_t>(y % 8)] : 0xFF;
    if (bits == 0) continue;
    for (int x = left; x <= right; ++x)
      row[static_cast<size_t>(x - left)] = (bits & (0x80 >> (x % 8))) != 0
                                               ? static_cast<uint8_t>(colour & 0x0F)
                                               : platform::bios::kSpanKeep;
    Span(platform::bios::kSpanWrite, static_cast<uint16_t>(left), static_cast<uint16_t>(y), count,
         row_buffer_);
  }
}

void Raster::Marker(int16_t x, int16_t y, uint8_t colour, std::span<const uint8_t> shape) {
  if (shape.empty()) {
    for (int d = -3; d <= 3; ++d) {
      Pixel(static_cast<int16_t>(x + d), y, colour);
      Pixel(x, static_cast<int16_t>(y + d), colour);
    }
    return;
  }
  const int rows = static_cast<int>(shape.size());
  // Columns run from x - 4 to x + 3; 16 rows run from y - 8 to y + 7.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 8; ++c)
      if ((shape[static_cast<size_t>(r)] & (0x80 >> c)) != 0)
        Pixel(static_cast<int16_t>(x - 4 + c), static_cast<int16_t>(y - rows / 2 + r), colour);
}

void Raster::Text(int16_t x, int16_t y, uint8_t colour, std::string_view text, const Font& font,
                  bool upward) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast keeps character codes above 127 from turning negative where char is signed.
    const Glyph& glyph = font.Of(static_cast<uint8_t>(text[i]));
    for (int r = 0; r < kGlyphHeight; ++r) {
      if (glyph[static_cast<size_t>(r)] == 0) continue;
      for (int c = 0; c < kGlyphWidth; ++c) {
        if ((glyph[static_cast<size_t>(r)] & (0x80 >> c)) == 0) continue;
        const int along = static_cast<int>(i) * kGlyphWidth + c;
        // Turned a quarter to the left: the text runs upward from (x, y),
        // the glyphs' tops to the left.
        if (upward)
          Pixel(static_cast<int16_t>(x + r), static_cast<int16_t>(y - along), colour);
        else
          Pixel(static_cast<int16_t>(x + along), static_cast<int16_t>(y + r), colour);
      }
    }
  }
}

void Raster::Draw(const platform::devices::DrawnMark& mark, const Font& font) {
  using platform::devices::MarkKind;
  SetClip(mark.clip_x0, mark.clip_y0, mark.clip_x1, mark.clip_y1);
  switch (mark.kind) {
    case MarkKind::kLine:
      Line(mark.x0, mark.y0, mark.x1, mark.y1, mark.colour, mark.pattern);
      return;
    case MarkKind::kFill:
      Fill(mark.x0, mark.y0, mark.x1, mark.y1, mark.colour, mark.pattern);
      return;
    case MarkKind::kMarker:
      Marker(mark.x0, mark.y0, mark.colour, mark.pattern);
      return;
    case MarkKind::kText:
      Text(mark.x0, mark.y0, mark.colour, mark.text, font, mark.upward);
      return;
  }
}

void Raster::ClipMark(platform::devices::DrawnMark& mark) const {
  mark.clip_x0 = static_cast<int16_t>(clip_x0_);
  mark.clip_y0 = static_cast<int16_t>(clip_y0_);
  mark.clip_x1 = static_cast<int16_t>(clip_x1_);
  mark.clip_y1 = static_cast<int16_t>(clip_y1_);
}

void Raster::ReadRow(uint16_t y, platform::FarPtr buffer) {
  Span(platform::bios::kSpanRead, 0, y, kScreenWidth, buffer);
}

}  // namespace libraries::kenstrel
