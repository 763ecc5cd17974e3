// Console text beside a terminal display: held back before the first
// screen, and while a screen is shown drawn on its last line (a count in
// place after a carriage return) without handing the terminal back.
#include <gtest/gtest.h>

#include <string>

#include "platform/bios/display_bios.h"
#include "platform/display/display.h"

namespace platform::bios {
namespace {

// A terminal display that keeps the last picture and counts hand-backs.
class TerminalLike : public display::Display {
 public:
  void Show(const devices::Picture& picture, bool) override { last = picture; }
  void ShowGraphics(const devices::GraphicsFrame&, bool) override {}
  uint16_t ReadKey() override { return 0x011B; }
  void Release() override { ++releases; }
  bool on_terminal() const override { return true; }

  std::string LastRow() const {
    std::string row;
    for (uint16_t column = 0; column < last.columns; ++column)
      row += static_cast<char>(last.cells[(last.rows - 1u) * last.columns + column].character);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  devices::Picture last;
  int releases = 0;
};

TEST(ConsoleBesideDisplayTest, TextWhileAScreenIsShownGoesToItsLastLine) {
  Machine machine;
  TerminalLike display;
  DisplayBios bios(machine, display, 25, 80);
  devices::ConsoleSink console = bios.ConsoleBeside();
  // Before the first screen: held, the terminal left alone.
  ASSERT_TRUE(console.write(devices::ConsoleStream::kOutput, "Loading Q:\\ANSM.RLM\r\n"));
  EXPECT_EQ(display.releases, 0);
  EXPECT_TRUE(display.last.cells.empty());

  Registers r;
  r.ax.x = 0xFF01;  // a screen the user is shown
  machine.Interrupt(0x10, r);
  ASSERT_TRUE(console.write(devices::ConsoleStream::kOutput, "successo/eseguire  per 200\r\n"));
  EXPECT_EQ(display.LastRow(), "successo/eseguire  per 200");
  console.write(devices::ConsoleStream::kOutput, "\r      2/       2");
  EXPECT_EQ(display.LastRow(), "      2/       2");
  console.write(devices::ConsoleStream::kOutput, "\r      3/       4");
  EXPECT_EQ(display.LastRow(), "      3/       4");
  EXPECT_EQ(display.releases, 0);

  // Shown again, the screen is the program's: the line is gone.
  r.ax.x = 0xFF00;
  machine.Interrupt(0x10, r);
  EXPECT_EQ(display.LastRow(), "");
}

}  // namespace
}  // namespace platform::bios
