// The regression program on a real terminal under tmux: the journey's keys
// from the chart editor to the regression's panel, a bootstrap whose
// progress counts on the screen, the way back, and a terminal that keeps
// only the run's closing line: nothing written while a screen was up, nor
// the loading before it, is left under the screens, in the command shell
// (F9) or after the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/run_harness.h"
#include "support/tmux_session.h"

namespace qv::programs::testing {
namespace {

using test_support::Quoted;
using test_support::Tmux;

TEST(QvRegresTerminalTest, TheRegressionScreenAndTheBootstrapProgressOnATerminal) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  std::filesystem::copy_file(std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / "SALES.QVX",
                             directory.path() / "SALES.QVX");
  Tmux tmux(directory.path());
  tmux.NewSession(80, 25,
                  "cd " + Quoted(directory.path().string()) + " && " + QUORVEX_BINARY +
                      " --seed 5 SALES.QVX; echo END");
  ASSERT_TRUE(tmux.WaitFor("Classes, range")) << tmux.Pane();
  tmux.Keys("F9");
  ASSERT_TRUE(tmux.WaitFor("Type exit to return")) << tmux.Pane();
  for (const char* line : {"Load C:", "Loading", "Compile variables"})
    EXPECT_EQ(tmux.Pane().find(line), std::string::npos) << line << "\n" << tmux.Pane();
  tmux.Type("exit");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Classes, range")) << tmux.Pane();
  tmux.Type("w");
  tmux.Keys("Down Down");
  tmux.Type("x");
  tmux.Keys("Down");
  tmux.Type("y");
  tmux.Keys("Down");
  tmux.Type("y");
  tmux.Keys("F7");
  ASSERT_TRUE(tmux.WaitFor("4:Unboot")) << tmux.Pane();
  EXPECT_NE(tmux.Pane().find("57.680"), std::string::npos) << tmux.Pane();
  // 3000 replications from the bootstrap count below the table.
  tmux.Keys("BTab");
  for (int k = 0; k < 30; ++k) tmux.Keys("Down");
  tmux.Type("3000");
  tmux.Keys("F7");
  ASSERT_TRUE(tmux.WaitFor(" 3000  H")) << tmux.Pane();
  tmux.Keys("F3");
  ASSERT_TRUE(tmux.WaitFor("Leave this screen?")) << tmux.Pane();
  tmux.Type("y");
  ASSERT_TRUE(tmux.WaitFor("4:Unboot", false)) << tmux.Pane();
  ASSERT_TRUE(tmux.WaitFor("MONTH       1.0000    3.5000    6.0000  w")) << tmux.Pane();
  tmux.Keys("F10");
  ASSERT_TRUE(tmux.WaitFor("END")) << tmux.Pane();
  // Only the run's closing line is left, on a line of its own.
  const std::string pane = tmux.Pane();
  for (const char* line : {"Pazienza", "3000/", "Load C:", "Loading", "Compile variables"})
    EXPECT_EQ(pane.find(line), std::string::npos) << line << "\n" << pane;
  EXPECT_NE(pane.find("\n Terminating Quorvex\nEND"), std::string::npos) << pane;
}

}  // namespace
}  // namespace qv::programs::testing
