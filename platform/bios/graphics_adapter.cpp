#include "platform/bios/graphics_adapter.h"

#include <algorithm>

namespace platform::bios {

void GraphicsAdapter::SetMode(uint8_t mode) {
  mode_ = mode;
  if (mode != kGraphicsMode) return;
  std::fill(frame_.pixels.begin(), frame_.pixels.end(), 0);
  frame_.texts.clear();
}

void GraphicsAdapter::WritePixel(uint16_t x, uint16_t y, uint8_t colour) {
  if (!graphics() || x >= frame_.width || y >= frame_.height) return;
  uint8_t& pixel = frame_.pixels[size_t{y} * frame_.width + x];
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
    case kTextNoteFunction: {
      if (!graphics() || r.si == 0) return true;
      auto bytes = memory_.Bytes(MakeFar(r.es, r.di), r.si);
      frame_.texts.push_back({static_cast<int16_t>(r.cx.x), static_cast<int16_t>(r.dx.x),
                              static_cast<uint8_t>(r.bx.lo() & 0x0F), r.bx.hi() == 1,
                              std::string(bytes.begin(), bytes.end())});
      return true;
    }
    case kSpanFunction: {
      if (r.ax.lo() != kSpanWrite && r.ax.lo() != kSpanRead) return false;
      if (r.si == 0) return true;
      auto bytes = memory_.Bytes(MakeFar(r.es, r.di), r.si);
      if (!graphics() || r.dx.x >= frame_.height) return true;
      uint8_t* row = &frame_.pixels[size_t{r.dx.x} * frame_.width];
      for (uint16_t i = 0; i < r.si; ++i) {
        const uint32_t x = uint32_t{r.cx.x} + i;
        if (x >= frame_.width) break;
        if (r.ax.lo() == kSpanRead)
          bytes[i] = row[x];
        else if ((bytes[i] & kSpanKeep) == 0)
          row[x] = bytes[i] & 0x0F;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace platform::bios
