// The printer output of a chart for each device of a printer definition:
// raster rows, column bands with their counts put into the parts, empty
// columns left out, bit order, turning and the width limit.
#include "libraries/plotvane/chart_printer.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::charts::testing {
namespace {

using libraries::plotvane::PrinterOutput;
using libraries::plotvane::PrinterSpec;

// The tests build their specs whole: assigned field by field, GCC 12 at -O3
// takes the copies of the short texts for reads of uninitialized bytes.

// Dots at (0, 0), (9, 0) and (3, 9) on a background of colour 1.
platform::devices::GraphicsFrame Frame() {
  platform::devices::GraphicsFrame frame;
  std::fill(frame.pixels.begin(), frame.pixels.end(), 1);
  frame.pixels[0] = 14;
  frame.pixels[9] = 14;
  frame.pixels[size_t{9} * 640 + 3] = 2;
  return frame;
}

std::string Out(const PrinterSpec& spec, const platform::devices::GraphicsFrame& frame = Frame()) {
  const auto bytes = PrinterOutput(frame, 1, spec);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ChartPrinterTest, RasterRowsWithTheirByteCountInDigits) {
  const PrinterSpec spec{.device = 1,
                         .width = 16,
                         .top_bit_first = false,
                         .init = "I",
                         .line = "\x1b*b\x80W",
                         .row = "",
                         .tail = "T",
                         .end = "E",
                         .parts = {std::string("\x02\x03\x04\x05", 4)}};
  const std::string out = Out(spec);
  const std::string row = "\x1b*b0002W";
  ASSERT_EQ(out.size(), 1 + 350 * (row.size() + 2) + 2);
  EXPECT_EQ(out.substr(1, row.size()), row);
  // Row 0: x 0 in the lowest bit of byte 0, x 9 in bit 1 of byte 1.
  EXPECT_EQ(out.substr(1 + row.size(), 2), std::string("\x01\x02", 2));
  // Row 9: x 3.
  EXPECT_EQ(out.substr(1 + 9 * (row.size() + 2) + row.size(), 2), std::string("\x08\x00", 2));
  EXPECT_EQ(out.substr(out.size() - 2), "TE");
}

TEST(ChartPrinterTest, TrimmedColumnBandsCountOnlyUpToTheirLastDot) {
  const PrinterSpec spec{
      .device = 2, .height = 8, .line = "L\x80", .row = "R", .parts = {std::string("\x00\x01", 2)}};
  const std::string out = Out(spec);
  // Band 0 (rows 0-7): columns up to x 9; top dot in the top bit.
  ASSERT_GE(out.size(), 3u + 10 + 1);
  EXPECT_EQ(out.substr(0, 3), std::string("L\x0a\x00", 3));
  EXPECT_EQ(static_cast<uint8_t>(out[3]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(out[3 + 9]), 0x80);
  EXPECT_EQ(out[3 + 10], 'R');
  // Band 1 (rows 8-15): x 3 at its second row.
  EXPECT_EQ(out.substr(14, 3), std::string("L\x04\x00", 3));
  EXPECT_EQ(static_cast<uint8_t>(out[17 + 3]), 0x40);
  // The 42 bands below hold no dot: a row code each, no line code.
  EXPECT_EQ(out.substr(22), std::string(42, 'R'));
}

TEST(ChartPrinterTest, TallBandsTurnedAndCutToTheWidth) {
  const PrinterSpec spec{.device = 0,
                         .height = 16,
                         .width = 300,
                         .turned = true,
                         .line = "\x80",
                         .parts = {std::string("\x00\x01", 2)}};
  platform::devices::GraphicsFrame frame = Frame();
  frame.pixels[size_t{349} * 640 + 5] = 3;  // bottom row: the printed left edge
  const std::string out = Out(spec, frame);
  // Turned: 640 dot rows in 40 bands of 300 columns (cut from 350), two
  // bytes a column.
  const size_t band = 2 + 300 * 2;
  ASSERT_EQ(out.size(), 40 * band);
  EXPECT_EQ(out.substr(0, 2), std::string("\x2c\x01", 2));
  // Chart pixel (5, 349) is printed at row 5, column 0: the top byte of
  // column 0, bit 5 from the top. Pixels (0, 0), (9, 0) and (3, 9) land in
  // columns 349 and 340, beyond the width: cut.
  EXPECT_EQ(static_cast<uint8_t>(out[2]), 0x04);
  EXPECT_EQ(out.substr(3, 599), std::string(599, '\0'));
}

}  // namespace
}  // namespace qv::charts::testing
