/*
 * Keeps the graphics screen as one byte per pixel plus a list of drawn marks, and serves the video
 * calls that change or read them. Handle picks the operation from AH and returns false for what it
 * does not serve. SetMode has to select graphics before pixels or marks are accepted, since the
 * pixel store is empty until then.
 */
#include "platform/bios/graphics_adapter.h"

#include <algorithm>

namespace platform::bios {

MarkBlock ToBlock(const devices::DrawnMark& mark) {
  MarkBlock block{};
  block.kind = static_cast<uint8_t>(mark.kind);
  block.colour = mark.colour;
  block.x0 = mark.x0;
  block.y0 = mark.y0;
  block.x1 = mark.x1;
  block.y1 = mark.y1;
  block.clip_x0 = mark.clip_x0;
  block.clip_y0 = mark.clip_y0;
  block.clip_x1 = mark.clip_x1;
  block.clip_y1 = mark.clip_y1;
  block.upward = mark.upward ? 1 : 0;
  // Longer data is cut to the block's arrays, so the length bytes cannot overflow: a text of 300
  // characters keeps its first 255.
  block.pattern_length = static_cast<uint8_t>(std::min(mark.pattern.size(), sizeof block.pattern));
  std::copy_n(mark.pattern.begin(), block.pattern_length, block.pattern);
  block.text_length = static_cast<uint8_t>(std::min(mark.text.size(), sizeof block.text));
  std::copy_n(mark.text.begin(), block.text_length, block.text);
  return block;
}

devices::DrawnMark FromBlock(const MarkBlock& block) {
  devices::DrawnMark mark;
  // The block comes from program memory, so values are forced into range: a kind above 3 becomes
  // 3, and the colour keeps its low four bits.
  mark.kind = static_cast<devices::MarkKind>(std::min<uint8_t>(block.kind, 3));
  mark.colour = block.colour & 0x0F;
  mark.x0 = block.x0;
  mark.y0 = block.y0;
  mark.x1 = block.x1;
  mark.y1 = block.y1;
  mark.clip_x0 = block.clip_x0;
  mark.clip_y0 = block.clip_y0;
  mark.clip_x1 = block.clip_x1;
  mark.clip_y1 = block.clip_y1;
  mark.upward = block.upward != 0;
  mark.pattern.assign(block.pattern,
                      block.pattern + std::min<size_t>(block.pattern_length, sizeof block.pattern));
  // This length needs no limit, as a byte cannot exceed the array's 255 characters.
  mark.text.assign(block.text, block.text_length);
  return mark;
}

void GraphicsAdapter::SetMode(uint8_t mode) {
  mode_ = mode;
  frame_.marks.clear();
  if (mode == kGraphicsMode) frame_.pixels.assign(size_t{frame_.width} * frame_.height, 0);
}

void GraphicsAdapter::WritePixel(uint16_t x, uint16_t y, uint8_t colour) {
  if (!graphics() || x >= frame_.width || y >= frame_.height) return;
  uint8_t& pixel = frame_.pixels[size_t{y} * frame_.width + x];
  // XOR twice with the same colour restores the pixel: 5 with 83h gives 6, and 6 with 83h gives 5
  // again.
  pixel = (colour & 0x80) != 0 ? static_cast<uint8_t>((pixel ^ colour) & 0x0F)
                               : static_cast<uint8_t>(colour & 0x0F);
}

uint8_t GraphicsAdapter::ReadPixel(uint16_t x, uint16_t y) const {
  if (!graphics() || x >= frame_.width || y >= frame_.height) return 0;
  return frame_.At(x, y);
}

bool GraphicsAdapter::Handle(Registers& r, bool& mode_changed) {
  mode_changed = false;
  switch (r.ax.hi()) {
    case 0x00: {
      // Bit 7 is dropped, so 90h selects mode 10h.
      const uint8_t mode = r.ax.lo() & 0x7F;
      if (mode != kTextMode && mode != kGraphicsMode) return false;
      SetMode(mode);
      mode_changed = true;
      return true;
    }
    case 0x0C:
      WritePixel(r.cx.x, r.dx.x, r.ax.lo());
      return true;
    case 0x0D:
      r.ax.set_lo(ReadPixel(r.cx.x, r.dx.x));
      return true;
    case kSpanFunction: {
      if (r.ax.lo() != kSpanWrite && r.ax.lo() != kSpanRead) return false;
      if (r.si == 0) return true;
      auto bytes = memory_.Bytes(MakeFar(r.es, r.di), r.si);
      if (!graphics() || r.dx.x >= frame_.height) return true;
      uint8_t* row = &frame_.pixels[size_t{r.dx.x} * frame_.width];
      for (uint16_t i = 0; i < r.si; ++i) {
        // The sum is 32 bits wide so that a column near FFFFh cannot wrap round to the left edge.
        // From column 630, a span of 20 moves 10 pixels and stops; on a read, the remaining bytes
        // stay unchanged.
        const uint32_t x = uint32_t{r.cx.x} + i;
        if (x >= frame_.width) break;
        if (r.ax.lo() == kSpanRead)
          bytes[i] = row[x];
        else if ((bytes[i] & kSpanKeep) == 0)
          row[x] = bytes[i] & 0x0F;
      }
      return true;
    }
    case kMarkFunction: {
      MarkBlock& block = memory_.At<MarkBlock>(MakeFar(r.es, r.di));
      if (r.ax.lo() == kMarkAdd) {
        // In text mode the mark is dropped, yet the call still counts as served.
        if (graphics()) frame_.marks.push_back(FromBlock(block));
        return true;
      }
      if (r.ax.lo() != kMarkRead) return false;
      const size_t count = frame_.marks.size();
      // With 5 marks, CX = 4 copies the last one and CX = 5 sets carry; AX reports the count
      // either way, capped at FFFFh.
      r.set_carry(r.cx.x >= count);
      if (r.cx.x < count) block = ToBlock(frame_.marks[r.cx.x]);
      r.ax.x = static_cast<uint16_t>(std::min<size_t>(count, 0xFFFF));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace platform::bios
