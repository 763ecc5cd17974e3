// A chart on a real terminal: a smoke test starts this test program in a
// private tmux server, where the disabled test below shows a chart on the
// terminal display. Under tmux the chart is drawn in Unicode symbols in the
// curses cells; the test reads the pane back, resizes it, and leaves the
// chart with Esc.
#include <gtest/gtest.h>

#include "charts/chart_run.h"
#include "platform/display/chart_renderer.h"
#include "support/tmux_session.h"

namespace qv::charts::testing {
namespace {

constexpr const char* kResultVariable = "QUORVEX_CHART_RESULT";

TEST(ChartTerminalTest, DISABLED_ChartOnThisTerminal) {
  const char* result_file = std::getenv(kResultVariable);
  ASSERT_NE(result_file, nullptr) << "set " << kResultVariable;
  test_support::RunHarness harness;
  harness.UseTerminal();
  AddChartRun(harness);
  harness.catalog().Add(ChartProgramDescription("ChartTest", "QVINITIA.EXE", [](ChartProgram& p) {
    SeriesChart(p, m::kHistogramStyle, {1, 2, 3, 4}, {10, 30, 20, 40}, 1, "North");
    p.core.console.WriteLine("chart left");
  }));
  const auto run = harness.Run({});
  std::ofstream(result_file) << "status " << run.status << "\n" << run.errors << run.report;
}

// Characters chafa draws with: blocks and quadrants, braille (not the blank
// one), sextants.
int Symbols(const std::string& pane) {
  int count = 0;
  for (size_t i = 0; i + 2 < pane.size(); ++i) {
    const auto a = static_cast<uint8_t>(pane[i]), b = static_cast<uint8_t>(pane[i + 1]);
    const auto c = static_cast<uint8_t>(pane[i + 2]);
    if (a == 0xE2 && b == 0xA0 && c == 0x80) continue;
    if (a == 0xE2 && (b == 0x96 || b == 0xA0 || b == 0xA1 || b == 0xA2 || b == 0xA3)) ++count;
    if (a == 0xF0 && b == 0x9F && static_cast<uint8_t>(pane[i + 2]) == 0xAC) ++count;
  }
  return count;
}

TEST(ChartTerminalTest, TerminalsAnswerChoosesThePictureMethod) {
  using platform::display::MethodOfAnswer;
  using platform::display::PictureMethod;
  EXPECT_EQ(MethodOfAnswer("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"), PictureMethod::kKitty);
  EXPECT_EQ(MethodOfAnswer("\x1b[?62;4;22c"), PictureMethod::kSixels);
  EXPECT_EQ(MethodOfAnswer("\x1b[?1;2c"), PictureMethod::kSymbols);
  EXPECT_EQ(MethodOfAnswer("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"), PictureMethod::kSymbols);
  EXPECT_EQ(MethodOfAnswer(""), PictureMethod::kSymbols);
}

TEST(ChartTerminalTest, PicturesForTerminalsThatShowThem) {
  platform::display::GraphicsFrame frame;
  for (uint16_t x = 100; x < 300; ++x) frame.pixels[size_t{100} * frame.width + x] = 14;
  const std::string kitty =
      platform::display::RenderPixels(frame, platform::display::PictureMethod::kKitty, 80, 25);
  EXPECT_TRUE(kitty.starts_with("\x1b_G")) << kitty.substr(0, 40);
  const std::string sixels =
      platform::display::RenderPixels(frame, platform::display::PictureMethod::kSixels, 80, 25);
  EXPECT_NE(sixels.find("\x1bP"), std::string::npos) << sixels.substr(0, 40);
  EXPECT_NE(sixels.find('q'), std::string::npos);
  // Symbols keep the 640:350 shape on cells twice as high as wide.
  const auto symbols = platform::display::RenderSymbols(frame, 200, 200);
  EXPECT_EQ(symbols.columns, 200);
  EXPECT_NEAR(symbols.rows, 200 * 350 / 640 / 2, 2);
}

TEST(ChartTerminalTest, ChartIsDrawnInSymbolsUnderTmuxAndEscLeavesIt) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  test_support::Tmux tmux(directory.path());
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  tmux.Command("new-session -d -s demo -x 100 -y 30 " +
               test_support::Quoted(
                   "env " + std::string(kResultVariable) + "=" +
                   test_support::Quoted(result.string()) + " " + test_support::Quoted(self) +
                   " --gtest_also_run_disabled_tests"
                   " --gtest_filter=ChartTerminalTest.DISABLED_ChartOnThisTerminal"));
  int shown = 0;
  for (int i = 0; i < 100 && (shown = Symbols(tmux.Pane())) < 100; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_GE(shown, 100) << tmux.Pane();
  // The bars are drawn in the series' colour: a bright green cell somewhere.
  EXPECT_NE(tmux.Pane(true).find("\033[92m"), std::string::npos);
  // A smaller terminal gets the chart redrawn to fit it.
  tmux.Command("resize-window -t demo -x 60 -y 20");
  bool fits = false;
  for (int i = 0; i < 50 && !fits; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string pane = tmux.Pane();
    size_t widest = 0, at = 0;
    while (at < pane.size()) {
      size_t end = pane.find('\n', at);
      if (end == std::string::npos) end = pane.size();
      widest = std::max(widest, end - at);
      at = end + 1;
    }
    fits = Symbols(pane) > 50 && widest <= 60 * 4;
  }
  EXPECT_TRUE(fits) << tmux.Pane();
  tmux.Keys("Escape");
  const std::string ended = test_support::ReadAll(result);
  EXPECT_NE(ended.find("status 0\n"), std::string::npos) << ended;
  EXPECT_NE(ended.find("chart left"), std::string::npos) << ended;
}

}  // namespace
}  // namespace qv::charts::testing
