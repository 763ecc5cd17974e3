// The graphics adapter behind INT 10h: modes 03h and 10h, pixels written,
// XORed and read, the span call with its keep bit and clipping, the drawing
// record, and the picture the display is handed.
#include "platform/bios/graphics_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/bios/display_bios.h"
#include "platform/display/display.h"

namespace platform::bios {
namespace {

// A display that keeps what it was handed.
class RecordingDisplay : public display::Display {
 public:
  void Show(const devices::Picture&, bool) override { ++texts; }
  void ShowGraphics(const devices::GraphicsFrame& frame, bool shown) override {
    last = frame;
    charts += shown ? 1 : 0;
  }
  uint16_t ReadKey() override { return 0x011B; }
  void Release() override {}
  int texts = 0, charts = 0;
  devices::GraphicsFrame last;
};

class GraphicsAdapterTest : public ::testing::Test {
 protected:
  GraphicsAdapterTest() : bios(machine, display, 25, 80) {}
  void Call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0, FarPtr buffer = {}) {
    Registers r;
    r.ax.x = ax;
    r.cx.x = cx;
    r.dx.x = dx;
    r.si = si;
    r.es = buffer.segment;
    r.di = buffer.offset;
    machine.Interrupt(0x10, r);
    al = r.ax.lo();
  }
  Machine machine;
  RecordingDisplay display;
  DisplayBios bios;
  uint8_t al = 0;
};

TEST_F(GraphicsAdapterTest, PixelsInModeTenAndNoneInText) {
  Call(0x0C0E, 10, 20);  // text mode: nothing happens
  Call(0x0D00, 10, 20);
  EXPECT_EQ(al, 0);
  Call(0x0010);
  Call(0x0F00);
  EXPECT_EQ(al, kGraphicsMode);
  Call(0x0C0E, 639, 349);
  Call(0x0D00, 639, 349);
  EXPECT_EQ(al, 14);
  Call(0x0C83, 639, 349);  // XOR 3
  Call(0x0D00, 639, 349);
  EXPECT_EQ(al, 14 ^ 3);
  Call(0x0C0E, 640, 10);  // outside: ignored
  Call(0x0D00, 640, 10);
  EXPECT_EQ(al, 0);
  Call(0x0010);  // setting the mode again clears the screen
  Call(0x0D00, 639, 349);
  EXPECT_EQ(al, 0);
}

TEST_F(GraphicsAdapterTest, SpanWritesRowsKeepingMarkedPixelsAndClipsAtTheEdge) {
  Call(0x0010);
  const FarPtr buffer = MakeFar(0x2000, 0);
  auto bytes = machine.memory().Bytes(buffer, 8);
  const std::vector<uint8_t> row = {1, 2, kSpanKeep, 4, 5, 6, 7, 8};
  std::copy(row.begin(), row.end(), bytes.begin());
  Call(0x0C09, 636, 100);
  Call(0xFD00, 634, 100, 8, buffer);  // six pixels fit, the rest is cut
  std::fill(bytes.begin(), bytes.end(), 0xEE);
  Call(0xFD01, 632, 100, 8, buffer);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
            (std::vector<uint8_t>{0, 0, 1, 2, 9, 4, 5, 6}));
}

TEST_F(GraphicsAdapterTest, DisplayGetsTheChartAndTheTextScreenBack) {
  Call(0x0010);
  Call(0x0C05, 3, 4);
  Call(0xFF01);  // a chart the user is shown
  EXPECT_EQ(display.charts, 1);
  EXPECT_EQ(display.last.At(3, 4), 5);
  Registers key;
  machine.Interrupt(0x16, key);  // waiting shows the chart again, not the text
  EXPECT_EQ(display.texts, 0);
  Call(0x0003);
  EXPECT_EQ(display.texts, 1);
  Call(0x0F00);
  EXPECT_EQ(al, kTextMode);
}

TEST_F(GraphicsAdapterTest, MarksGoWithTheChartUntilTheModeIsSetAgainAndReadBack) {
  const FarPtr at = MakeFar(0x2000, 0);
  const auto add = [&](const devices::DrawnMark& mark) {
    machine.memory().At<MarkBlock>(at) = ToBlock(mark);
    Registers r;
    r.ax.set_hi(kMarkFunction);
    r.ax.set_lo(kMarkAdd);
    r.es = at.segment;
    r.di = at.offset;
    machine.Interrupt(0x10, r);
  };
  devices::DrawnMark upward{devices::MarkKind::kText, 2, 200, 2, 200, 14};
  upward.text = "PRICE";
  upward.upward = true;
  devices::DrawnMark line{devices::MarkKind::kLine, -3, 7, 50, 9, 15, {0xF0}};
  add(upward);  // text mode: no mark
  Call(0x0010);
  add(upward);
  add(line);
  Call(0xFF01);
  ASSERT_EQ(display.last.marks.size(), 2u);
  const devices::DrawnMark& text = display.last.marks[0];
  EXPECT_EQ(text.kind, devices::MarkKind::kText);
  EXPECT_EQ(text.text, "PRICE");
  EXPECT_EQ(text.x0, 2);
  EXPECT_EQ(text.y0, 200);
  EXPECT_EQ(text.colour, 14);
  EXPECT_TRUE(text.upward);
  EXPECT_EQ(display.last.marks[1].x0, -3);
  EXPECT_EQ(display.last.marks[1].pattern, std::vector<uint8_t>{0xF0});
  // Recording draws no pixel.
  EXPECT_EQ(std::count(display.last.pixels.begin(), display.last.pixels.end(), 0),
            static_cast<long>(display.last.pixels.size()));
  // Read back by number; past the last, carry and nothing copied.
  const auto read = [&](uint16_t index) {
    Registers r;
    r.ax.set_hi(kMarkFunction);
    r.ax.set_lo(kMarkRead);
    r.cx.x = index;
    r.es = at.segment;
    r.di = at.offset;
    machine.Interrupt(0x10, r);
    return r;
  };
  Registers second = read(1);
  EXPECT_FALSE(second.carry());
  EXPECT_EQ(second.ax.x, 2);
  EXPECT_EQ(FromBlock(machine.memory().At<MarkBlock>(at)).y1, 9);
  EXPECT_TRUE(read(2).carry());
  Call(0x0010);
  Call(0xFF01);
  EXPECT_TRUE(display.last.marks.empty());
}

}  // namespace
}  // namespace platform::bios
