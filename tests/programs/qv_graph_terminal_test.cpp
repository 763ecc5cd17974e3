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
  tmux.Command("new-session -d -s demo -x 80 -y 25 " +
               Quoted("cd " + Quoted(directory.path().string()) + " && stty -a > " +
                      Quoted(before.string()) + "; SHELL=/bin/sh " + QUORVEX_BINARY + " " +
                      Quoted(sample) + "; echo status $? > " + Quoted(result.string()) +
                      "; stty -a > " + Quoted(after.string())));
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
}  // namespace qv::programs
