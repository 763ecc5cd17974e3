// The terminal display on a pseudo-terminal: what it writes for the cursor
// shapes, and the line end after a run's console output.
#include "platform/display/terminal_display.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display/keyboard.h"
#include "support/pseudo_terminal.h"

namespace platform::display {
namespace {

Picture Blank(bool insert) {
  Picture picture;
  picture.cells.assign(25 * 80, Cell{});
  picture.cursor_visible = true;
  picture.cursor_row = 3;
  picture.cursor_column = 15;
  picture.insert_cursor = insert;
  return picture;
}

TEST(TerminalDisplayTest, InsertAndOverwriteCursorShapesAndTheirReset) {
  setenv("TERM", "xterm-256color", 1);
  test_support::PseudoTerminal terminal(25, 80);
  TerminalDisplay display(terminal.input(), terminal.output());
  display.Show(Blank(true), true);
  EXPECT_TRUE(terminal.WaitFor("\033[6 q"));  // a bar
  display.Show(Blank(false), false);
  EXPECT_TRUE(terminal.WaitFor("\033[2 q"));  // a block
  display.Show(Blank(true), false);
  EXPECT_TRUE(terminal.WaitFor("\033[6 q"));
  // Given back to console output: the terminal's own cursor again.
  display.Release();
  EXPECT_TRUE(terminal.WaitFor("\033[2 q"));
  EXPECT_TRUE(terminal.WaitFor("\033[?1049l"));  // and its normal screen
}

TEST(TerminalDisplayTest, KeysFromTheTerminalAndARepaintOnCtrlL) {
  setenv("TERM", "xterm-256color", 1);
  test_support::PseudoTerminal terminal(25, 80);
  TerminalDisplay display(terminal.input(), terminal.output());
  display.Show(Blank(true), true);
  ASSERT_TRUE(terminal.WaitFor("\033[6 q"));
  // Ctrl-L is no key for the program: the screen is cleared and drawn anew.
  terminal.Type("\x0c\033[15;2~\xc3\xa9");
  EXPECT_EQ(display.ReadKey(), KeyWordOfName("S-F5"));
  EXPECT_TRUE(terminal.WaitFor("\033[H\033[2J"));
  EXPECT_EQ(display.ReadKey(), Cp437Word(0x82));
}

TEST(TerminalDisplayTest, OpenConsoleLineGetsItsLineEndOnATerminal) {
  test_support::PseudoTerminal terminal(25, 80);
  {
    TerminalDisplay display(terminal.input(), terminal.output());
    display.ConsoleWritten(fileno(terminal.output()), " Terminating Quorvex\r");
  }
  EXPECT_TRUE(terminal.WaitFor("\r\n"));
}

}  // namespace
}  // namespace platform::display
