// The terminal display on a pseudo-terminal: what it writes for the cursor
// shapes and Ctrl-L, the keys it reads, and the line end after a run's
// console output.
#include "platform/display/terminal_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/devices/keyboard.h"
#include "support/pseudo_terminal.h"

namespace platform::display {
namespace {

devices::Picture Blank(bool insert) {
  devices::Picture picture;
  picture.cells.assign(25 * 80, devices::Cell{});
  picture.cursor_visible = true;
  picture.cursor_row = 3;
  picture.cursor_column = 15;
  picture.insert_cursor = insert;
  return picture;
}

// The keys read up to a z, which the bytes typed end with (so that a key
// decoded wrongly shows in the result rather than leaving the read waiting).
std::vector<uint16_t> KeysBeforeZ(TerminalDisplay& display) {
  std::vector<uint16_t> keys;
  for (uint16_t key = display.ReadKey(); key != devices::CharacterWord('z');
       key = display.ReadKey())
    keys.push_back(key);
  return keys;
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
  terminal.Type("\x0c\033[15;2~\xc3\xa9z");
  EXPECT_EQ(KeysBeforeZ(display),
            (std::vector<uint16_t>{devices::KeyWordOfName("S-F5"), devices::Cp437Word(0x82)}));
  EXPECT_TRUE(terminal.WaitFor("\033[H\033[2J"));
}

TEST(TerminalDisplayTest, WhatTheDescriptionListsIsDecodedBesideTheCommonForms) {
  // vt100 sends F9 and F10 as ESC O w and ESC O x, which no other
  // terminal means so.
  setenv("TERM", "vt100", 1);
  test_support::PseudoTerminal terminal(25, 80);
  TerminalDisplay display(terminal.input(), terminal.output());
  terminal.Type("\033Ow\033Ox\033[15;2~z");
  EXPECT_EQ(KeysBeforeZ(display),
            (std::vector<uint16_t>{devices::KeyWordOfName("F9"), devices::KeyWordOfName("F10"),
                                   devices::KeyWordOfName("S-F5")}));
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
