// The regression program on a real terminal under tmux: the journey's keys
// from the chart editor to the regression's panel, a bootstrap whose
// progress line the terminal keeps, and the way back.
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
  tmux.Command("new-session -d -s demo -x 80 -y 25 " +
               Quoted("cd " + Quoted(directory.path().string()) + " && " + QUORVEX_BINARY +
                      " --seed 5 SALES.QVX; echo END"));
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
  // The terminal keeps what the bootstrap wrote while its screen was away.
  const std::string pane = tmux.Pane();
  EXPECT_NE(pane.find("successo/eseguire  per    3000 volte.  Pazienza !"), std::string::npos)
      << pane;
  EXPECT_NE(pane.find("   3000/    3000"), std::string::npos) << pane;
}

}  // namespace
}  // namespace qv::programs::testing
