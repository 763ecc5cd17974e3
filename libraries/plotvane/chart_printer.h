// What Plotvane sends to the printer port or a bitmap file for a chart: the
// printer definition's codes around the chart's dots (every pixel that is
// not the background is a dot), laid out as the definition's device says
// (interfaces/grp_library.h): column graphics in bands of `height` dots (device
// 0, and 2 without the empty columns at a band's end), raster rows (device
// 1), a P4 portable bitmap (device 4: the header, "640 350", 80 bytes a
// row, the leftmost pixel in the top bit) or a colour PNG (device 5).
// Orientation 1 turns the chart a quarter clockwise; a width above 0 cuts
// the lines to that many dots.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/grp_library.h"
#include "platform/devices/graphics_frame.h"
#include "platform/machine/memory.h"

namespace libraries::plotvane {

struct PrinterSpec {
  uint16_t device = 0;
  uint16_t height = 8;
  uint16_t width = 0;
  bool top_bit_first = true;
  bool turned = false;
  std::string name, init, line, row, tail, end;  // without their final NUL
  std::array<std::string, qv::interfaces::kPrinterParts> parts;
};

PrinterSpec ReadPrinterSpec(platform::Memory& memory, platform::FarPtr definition);

// The bytes for the chart; empty for a PNG that libpng could not make.
std::vector<uint8_t> PrinterOutput(const platform::devices::GraphicsFrame& frame,
                                   uint8_t background, const PrinterSpec& printer);

}  // namespace libraries::plotvane
