// The PC's graphics adapter as the video BIOS drives it, for the charts:
//   INT 10h 00h sets the mode: AL = 10h the 640 x 350, 16-colour graphics
//     mode (all pixels cleared to colour 0), AL = 03h colour text;
//   0Ch writes a pixel (AL colour, bit 7 set: XOR with the pixel there;
//     CX column, DX row) and 0Dh reads one (AL);
//   FDh, our own span call, moves a row of pixels at once: AL = 0 writes
//     SI pixels from ES:DI (one byte a pixel, colour in bits 0-3, bit 7 set:
//     the pixel is left as it is) at column CX, row DX; AL = 1 reads SI
//     pixels into ES:DI. Pixels outside the screen are skipped.
//   FCh, our own record call, keeps the drawing record (graphics_frame.h):
//     AL = 0 adds the mark of the MarkBlock at ES:DI (what the graphics
//     library draws, before it draws it); AL = 1 copies mark CX (from 0)
//     into the MarkBlock at ES:DI, with AX the number of marks (carry set
//     and nothing copied for CX beyond the last). Setting a mode clears it.
// The pixels are kept in the adapter, outside the PC's address space, as on
// a real adapter whose memory the CPU reaches only through its window.
// Writing or reading pixels in text mode does nothing, as on the PC.
#pragma once

#include <cstdint>

#include "platform/devices/graphics_frame.h"
#include "platform/machine/machine.h"

namespace platform::bios {

inline constexpr uint8_t kTextMode = 0x03;
inline constexpr uint8_t kGraphicsMode = 0x10;
inline constexpr uint8_t kSpanFunction = 0xFD;
inline constexpr uint8_t kSpanWrite = 0;
inline constexpr uint8_t kSpanRead = 1;
inline constexpr uint8_t kSpanKeep = 0x80;
inline constexpr uint8_t kMarkFunction = 0xFC;
inline constexpr uint8_t kMarkAdd = 0;
inline constexpr uint8_t kMarkRead = 1;

// A mark of the drawing record in the PC's memory.
struct __attribute__((packed)) MarkBlock {
  uint8_t kind;  // a devices::MarkKind
  uint8_t colour;
  int16_t x0, y0, x1, y1;
  int16_t clip_x0, clip_y0, clip_x1, clip_y1;
  uint8_t upward;
  uint8_t pattern_length;
  uint8_t pattern[16];
  uint8_t text_length;
  char text[255];
};
static_assert(sizeof(MarkBlock) == 292);

MarkBlock ToBlock(const devices::DrawnMark& mark);
devices::DrawnMark FromBlock(const MarkBlock& block);

class GraphicsAdapter {
 public:
  // The frame's pixels are made when the graphics mode is set: a run that
  // shows no chart does not clear them.
  explicit GraphicsAdapter(Memory& memory)
      : memory_(memory),
        frame_{.width = devices::kGraphicsWidth, .height = devices::kGraphicsHeight, .pixels = {}} {
  }

  uint8_t mode() const { return mode_; }
  bool graphics() const { return mode_ == kGraphicsMode; }
  const devices::GraphicsFrame& frame() const { return frame_; }

  // Serves the functions above; false for any other, which the caller
  // handles. A mode other than 03h and 10h is refused as not provided.
  bool Handle(Registers& registers, bool& mode_changed);

  void SetMode(uint8_t mode);
  void WritePixel(uint16_t x, uint16_t y, uint8_t colour);
  uint8_t ReadPixel(uint16_t x, uint16_t y) const;

 private:
  Memory& memory_;
  uint8_t mode_ = kTextMode;
  devices::GraphicsFrame frame_;
};

}  // namespace platform::bios
