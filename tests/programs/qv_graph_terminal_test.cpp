// The chart editor in a real terminal under tmux, started as ./run starts
// it without an argument (quorvex on samples/SALES.QVX): the main screen,
// a chart drawn and left, the command shell and back, and the terminal as
// it was once the run has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/command/command_shell.h"
#include "support/run_harness.h"
#include "support/tmux_session.h"
#include "support/wait_until.h"

namespace qv::programs {
namespace {

using test_support::Quoted;
using test_support::ReadAll;

constexpr const char* kHeading = "Classes, range or statistics";

TEST(QvGraphTerminalTest, MainScreenChartShellAndTheTerminalGivenBack) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  const auto before = directory.path() / "before", after = directory.path() / "after";
  const std::string sample =
      (std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / "SALES.QVX").string();
  test_support::Tmux tmux(directory.path());
  tmux.NewSession(80, 25,
                  "cd " + Quoted(directory.path().string()) + " && stty -a > " +
                      Quoted(before.string()) + "; SHELL=/bin/sh " + QUORVEX_BINARY + " " +
                      Quoted(sample) + "; echo status $? > " + Quoted(result.string()) +
                      "; stty -a > " + Quoted(after.string()));
  ASSERT_TRUE(tmux.WaitFor(kHeading)) << tmux.Pane();
  EXPECT_EQ(tmux.Show("#{alternate_on}"), "1\n");
  EXPECT_NE(tmux.Pane().find("24 of 24 observations in use"), std::string::npos) << tmux.Pane();

  // X = MONTH, Y = UNITS, F5: the chart takes the screen, Esc gives it back.
  tmux.Type("x");
  tmux.Keys("Down Down");
  tmux.Type("y");
  tmux.Keys("F5");
  ASSERT_TRUE(tmux.WaitFor(kHeading, false)) << tmux.Pane();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor(kHeading)) << tmux.Pane();
  EXPECT_NE(tmux.Pane().find("UNITS       295.00    411.58    560.00 y"), std::string::npos)
      << tmux.Pane();

  // F9: the shell in the terminal, then the main screen again.
  tmux.Keys("F9");
  ASSERT_TRUE(tmux.WaitFor(std::string(platform::command::kReturnLine))) << tmux.Pane();
  tmux.Type("echo shell-was-here");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("shell-was-here\n")) << tmux.Pane();
  tmux.Type("exit");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor(kHeading)) << tmux.Pane();

  tmux.Keys("F10");
  EXPECT_EQ(ReadAll(result), "status 0\n");
  EXPECT_EQ(ReadAll(after), ReadAll(before));
  EXPECT_EQ(tmux.Show("#{alternate_on}"), "0\n");
}

}  // namespace
// The mouse in xterm's SGR form: reporting is on while the screens are
// shown (never under a terminal type without a mouse) and off again when
// the run ends; a click on a role cell moves the edit there, a click on a
// command of the help line runs it, and the wheel pages the data table.
TEST(QvGraphTerminalTest, ClicksAndTheWheel) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const std::string sample =
      (std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / "SALES.QVX").string();
  const auto start = [&](test_support::Tmux& tmux, const std::string& term) {
    tmux.NewSession(80, 25,
                    "cd " + Quoted(directory.path().string()) + " && TERM=" + term + " " +
                        QUORVEX_BINARY + " " + Quoted(sample) + "; echo END; sleep 60");
  };
  const auto click = [](test_support::Tmux& tmux, int row, int column) {
    const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
    tmux.Type("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
  };
  {
    test_support::Tmux tmux(directory.path());
    start(tmux, "vt100");
    ASSERT_TRUE(tmux.WaitFor(kHeading)) << tmux.Pane();
    EXPECT_EQ(tmux.Show("#{mouse_sgr_flag}#{mouse_standard_flag}"), "00\n");
    tmux.Keys("F10");
    ASSERT_TRUE(tmux.WaitFor("END")) << tmux.Pane();
  }
  test_support::Tmux tmux(directory.path());
  start(tmux, "tmux-256color");
  ASSERT_TRUE(tmux.WaitFor(kHeading)) << tmux.Pane();
  EXPECT_EQ(tmux.Show("#{mouse_sgr_flag}#{mouse_standard_flag}"), "11\n");
  // UNITS's role cell (screen row 4, column 40): "x" lands there.
  click(tmux, 4, 40);
  tmux.Type("x");
  tmux.Keys("PgDn");
  ASSERT_TRUE(tmux.WaitFor("UNITS       295.00    411.58    560.00  x")) << tmux.Pane();
  // F6:Data on the help line, the last row: the data table, which the wheel
  // pages down to its last observations and back.
  const std::string help = tmux.Line(24);
  const size_t data = help.find("F6:Data");
  ASSERT_NE(data, std::string::npos) << help;
  click(tmux, 24, static_cast<int>(data) + 3);
  ASSERT_TRUE(tmux.WaitFor("F6:Sort")) << tmux.Pane();
  const std::string first_page = tmux.Pane();
  tmux.Type("\x1b[<65;10;10M");
  ASSERT_TRUE(test_support::WaitUntil([&] { return tmux.Pane() != first_page; })) << tmux.Pane();
  tmux.Type("\x1b[<64;10;10M");
  ASSERT_TRUE(test_support::WaitUntil([&] { return tmux.Pane() == first_page; })) << tmux.Pane();
  tmux.Keys("F3");
  ASSERT_TRUE(tmux.WaitFor(kHeading)) << tmux.Pane();
  tmux.Keys("F10");
  ASSERT_TRUE(tmux.WaitFor("END")) << tmux.Pane();
  EXPECT_EQ(tmux.Show("#{mouse_sgr_flag}#{mouse_standard_flag}"), "00\n");
}

// A signal that ends the run while a screen is shown switches the mouse
// reporting off with the rest of the terminal's state.
TEST(QvGraphTerminalTest, ASignalSwitchesTheMouseOff) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const std::string sample =
      (std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / "SALES.QVX").string();
  test_support::Tmux tmux(directory.path());
  tmux.Command("set-option -g remain-on-exit on");
  tmux.NewSession(80, 25,
                  "cd " + Quoted(directory.path().string()) + " && exec " + QUORVEX_BINARY + " " +
                      Quoted(sample));
  ASSERT_TRUE(tmux.WaitFor(kHeading)) << tmux.Pane();
  EXPECT_EQ(tmux.Show("#{mouse_sgr_flag}"), "1\n");
  const std::string pid = tmux.Show("#{pane_pid}");
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  ASSERT_TRUE(test_support::WaitUntil([&] { return tmux.Show("#{pane_dead}") == "1\n"; }));
  EXPECT_EQ(tmux.Show("#{mouse_sgr_flag}#{mouse_standard_flag}"), "00\n");
}

// A run on a terminal that ends before any screen keeps what it wrote,
// each message on a line of its own.
TEST(QvGraphTerminalTest, ARunWithoutAScreenWritesItsMessages) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  test_support::Tmux tmux(directory.path());
  tmux.NewSession(100, 25,
                  "cd " + Quoted(directory.path().string()) + " && " + QUORVEX_BINARY +
                      " NOSUCH.QVX; echo END");
  ASSERT_TRUE(tmux.WaitFor("END")) << tmux.Pane();
  // With the lines that scrolled above the pane.
  const std::string pane = tmux.Command("capture-pane -p -S -50 -t demo");
  EXPECT_NE(pane.find(" Load C:\\NOSUCH.QVX\nCannot read the file C:\\NOSUCH.QVX."),
            std::string::npos)
      << pane;
  EXPECT_NE(pane.find("\n Terminating Quorvex\nEND"), std::string::npos) << pane;
}

}  // namespace qv::programs
