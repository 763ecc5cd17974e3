// The graphics adapter behind INT 10h: modes 03h and 10h, pixels written,
// XORed and read, the span call with its keep bit and clipping, the text
// notes, and the picture the display is handed.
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
  void Show(const display::Picture&, bool) override { ++texts; }
  void ShowGraphics(const display::GraphicsFrame& frame, bool shown) override {
    last = frame;
    charts += shown ? 1 : 0;
  }
  uint16_t ReadKey() override { return 0x011B; }
  void Release() override {}
  int texts = 0, charts = 0;
  display::GraphicsFrame last;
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

TEST_F(GraphicsAdapterTest, TextNotesGoWithTheChartUntilTheModeIsSetAgain) {
  const FarPtr text = MakeFar(0x2000, 0);
  machine.memory().SetString(text, "PRICE", 6);
  const auto note = [&](uint16_t x, uint16_t y, uint8_t colour, bool upward) {
    Registers r;
    r.ax.set_hi(kTextNoteFunction);
    r.bx.set_lo(colour);
    r.bx.set_hi(upward ? 1 : 0);
    r.cx.x = x;
    r.dx.x = y;
    r.es = text.segment;
    r.di = text.offset;
    r.si = 5;
    machine.Interrupt(0x10, r);
  };
  note(2, 200, 14, false);  // text mode: no note
  Call(0x0010);
  note(2, 200, 14, true);
  note(static_cast<uint16_t>(-3), 7, 0x8F, false);
  Call(0xFF01);
  ASSERT_EQ(display.last.texts.size(), 2u);
  const display::FrameText& upward = display.last.texts[0];
  EXPECT_EQ(upward.text, "PRICE");
  EXPECT_EQ(upward.x, 2);
  EXPECT_EQ(upward.y, 200);
  EXPECT_EQ(upward.colour, 14);
  EXPECT_TRUE(upward.upward);
  EXPECT_EQ(display.last.texts[1].x, -3);
  EXPECT_EQ(display.last.texts[1].colour, 15);
  EXPECT_FALSE(display.last.texts[1].upward);
  // No pixel was drawn for them.
  EXPECT_EQ(std::count(display.last.pixels.begin(), display.last.pixels.end(), 0),
            static_cast<long>(display.last.pixels.size()));
  Call(0x0010);
  Call(0xFF01);
  EXPECT_TRUE(display.last.texts.empty());
}

}  // namespace
}  // namespace platform::bios
