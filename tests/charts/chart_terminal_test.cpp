// A chart on a real terminal: a smoke test starts this test program in a
// private tmux server, where the disabled test below shows a chart on the
// terminal display. Under tmux the chart is drawn in Unicode symbols in the
// curses cells; the test reads the pane back, resizes it, and leaves the
// chart with Esc.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "charts/chart_run.h"
#include "platform/display/chart_renderer.h"
#include "platform/machine/code_page.h"
#include "support/tmux_session.h"

namespace qv::charts::testing {
namespace {

using platform::devices::TextMark;

constexpr const char* kResultVariable = "QUORVEX_CHART_RESULT";

TEST(ChartTerminalTest, DISABLED_ChartOnThisTerminal) {
  const char* result_file = std::getenv(kResultVariable);
  ASSERT_NE(result_file, nullptr) << "set " << kResultVariable;
  test_support::RunHarness harness;
  harness.UseTerminal();
  AddChartRun(harness);
  harness.catalog().Add(ChartProgramDescription("ChartTest", "QVINITIA.EXE", [](ChartProgram& p) {
    SeriesChart(p, qv::interfaces::kHistogramStyle, {1, 2, 3, 4}, {10, 30, 20, 40}, 1, "North");
    p.core.console.WriteLine("chart left");
  }));
  const auto run = harness.Run({});
  std::ofstream(result_file) << "status " << run.status << "\n" << run.errors << run.report;
}

// Characters chafa draws with: blocks and quadrants, braille (not the blank
// one).
int Symbols(const std::string& pane) {
  int count = 0;
  for (size_t i = 0; i + 2 < pane.size(); ++i) {
    const auto a = static_cast<uint8_t>(pane[i]), b = static_cast<uint8_t>(pane[i + 1]);
    const auto c = static_cast<uint8_t>(pane[i + 2]);
    if (a == 0xE2 && b == 0xA0 && c == 0x80) continue;
    if (a == 0xE2 && (b == 0x96 || b == 0xA0 || b == 0xA1 || b == 0xA2 || b == 0xA3)) ++count;
  }
  return count;
}

// Characters the usual terminal fonts (DejaVu Sans Mono, misc-fixed) have
// no glyph for: the sextants (U+1FB00 to U+1FB3B), and the blank braille
// pattern, a box in a font without braille where a space would be blank.
int MissingGlyphs(const std::string& pane) {
  int count = 0;
  for (size_t i = 0; i + 2 < pane.size(); ++i) {
    const auto a = static_cast<uint8_t>(pane[i]), b = static_cast<uint8_t>(pane[i + 1]);
    const auto c = static_cast<uint8_t>(pane[i + 2]);
    if (a == 0xE2 && b == 0xA0 && c == 0x80) ++count;
    if (a == 0xF0 && b == 0x9F && c == 0xAC) ++count;
  }
  return count;
}

TEST(ChartTerminalTest, TerminalsAnswerChoosesThePictureMethod) {
  using platform::display::MethodOfAnswer;
  using platform::display::MethodOfTerminal;
  using platform::display::PictureMethod;
  EXPECT_EQ(MethodOfTerminal("iTerm.app", nullptr, "\x1b[?62;4c"), PictureMethod::kIterm);
  EXPECT_EQ(MethodOfTerminal(nullptr, "iTerm2", ""), PictureMethod::kIterm);
  EXPECT_EQ(MethodOfTerminal("vscode", nullptr, "\x1b[?62;4c"), PictureMethod::kSixels);
  EXPECT_EQ(MethodOfTerminal(nullptr, nullptr, "\x1b[?1;2c"), PictureMethod::kSymbols);
  EXPECT_EQ(MethodOfAnswer("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"), PictureMethod::kKitty);
  EXPECT_EQ(MethodOfAnswer("\x1b[?62;4;22c"), PictureMethod::kSixels);
  EXPECT_EQ(MethodOfAnswer("\x1b[?1;2c"), PictureMethod::kSymbols);
  EXPECT_EQ(MethodOfAnswer("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"), PictureMethod::kSymbols);
  EXPECT_EQ(MethodOfAnswer(""), PictureMethod::kSymbols);
}

// The width and height in pixels of a sixel stream's raster attributes
// ("Pan;Pad;Ph;Pv); {0, 0} without them.
std::pair<int, int> SixelRaster(const std::string& sixels) {
  const size_t start = sixels.find("\x1bP");
  const size_t q = sixels.find('q', start);
  if (start == std::string::npos || q == std::string::npos || sixels[q + 1] != '"') return {0, 0};
  int values[4] = {0, 0, 0, 0};
  if (std::sscanf(sixels.c_str() + q + 2, "%d;%d;%d;%d", &values[0], &values[1], &values[2],
                  &values[3]) != 4)
    return {0, 0};
  return {values[2], values[3]};
}

TEST(ChartTerminalTest, PictureFillsTheWindowInTheScreensShape) {
  using platform::display::CellSize;
  using platform::display::FitPicture;
  using platform::display::PictureFit;
  using platform::display::PictureMethod;
  constexpr PictureMethod kSymbols = PictureMethod::kSymbols, kSixels = PictureMethod::kSixels;
  struct Case {
    uint16_t columns, rows;
    CellSize cell;
    PictureMethod method;
    PictureFit fit;  // left, top, columns, rows
    platform::display::PixelSize largest = {};
  };
  // Worked by hand: the side the window limits is filled, the other one is
  // 3/4 (or 4/3) of it in pixels, rounded to whole cells; pictures in
  // pixels leave the last row.
  const Case cases[] = {
      {80, 25, {6, 13}, kSymbols, {4, 0, 72, 25}},                // 480 x 325: 433 wide
      {80, 25, {6, 13}, kSixels, {5, 0, 69, 24}},                 // 480 x 312: 416 wide
      {80, 25, {10, 20}, kSymbols, {6, 0, 67, 25}},               // 800 x 500: 667 wide
      {100, 35, {9, 18}, kSixels, {4, 0, 91, 34}},                // 900 x 612: 816 wide
      {132, 50, {6, 13}, kSixels, {0, 1, 132, 46}},               // 792 x 637: 594 high
      {132, 50, {10, 20}, kSymbols, {0, 0, 132, 50}},             // 1320 x 1000: 990 high
      {132, 50, {10, 20}, kSixels, {0, 0, 131, 49}},              // 1320 x 980: 1307 wide
      {80, 60, {8, 16}, PictureMethod::kKitty, {0, 14, 80, 30}},  // 640 x 944: 480 high
      {10, 2, {10, 20}, kSymbols, {2, 0, 5, 2}},                  // 100 x 40: 53 wide
      {10, 1, {10, 20}, kSixels, {3, 0, 3, 1}},                   // no row to leave: 27 wide
      {80, 25, {0, 0}, kSymbols, {6, 0, 67, 25}},                 // nothing told: 10 x 20 cells
      // xterm's largest sixel picture: 1000 x 760 in the middle.
      {132, 50, {10, 20}, kSixels, {16, 5, 100, 38}, {1000, 1000}},
      {132, 50, {10, 20}, kSymbols, {0, 0, 132, 50}, {1000, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " cells of " +
                 std::to_string(c.cell.width) + "x" + std::to_string(c.cell.height) + ", method " +
                 std::to_string(static_cast<int>(c.method)));
    const PictureFit fit = FitPicture(c.columns, c.rows, c.cell, c.method, c.largest);
    EXPECT_EQ(fit.left, c.fit.left);
    EXPECT_EQ(fit.top, c.fit.top);
    EXPECT_EQ(fit.columns, c.fit.columns);
    EXPECT_EQ(fit.rows, c.fit.rows);
  }
}

TEST(ChartTerminalTest, PixelPicturesHaveTheFittedSize) {
  using platform::display::PictureMethod;
  platform::devices::GraphicsFrame frame;
  for (uint16_t x = 100; x < 300; ++x) frame.pixels[size_t{100} * frame.width + x] = 14;
  struct Case {
    uint16_t columns, rows;
    platform::display::CellSize cell;
  };
  for (const Case& c : {Case{80, 25, {6, 13}}, Case{100, 35, {9, 18}}, Case{132, 50, {6, 13}},
                        Case{132, 50, {10, 20}}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const auto fit =
        platform::display::FitPicture(c.columns, c.rows, c.cell, PictureMethod::kSixels);
    const std::string sixels = platform::display::RenderPixels(frame, PictureMethod::kSixels,
                                                               fit.columns, fit.rows, c.cell);
    const auto [width, height] = SixelRaster(sixels);
    EXPECT_EQ(width, fit.columns * c.cell.width) << sixels.substr(0, 40);
    // Sixels come in bands of six rows: the few rows of a last part band
    // are left out.
    EXPECT_EQ(height, fit.rows * c.cell.height / 6 * 6);
    // In the 4:3 shape within a cell either way.
    EXPECT_NEAR(width * 3.0 / 4.0, height, c.cell.height);
    const std::string kitty = platform::display::RenderPixels(frame, PictureMethod::kKitty,
                                                              fit.columns, fit.rows, c.cell);
    const std::string columns = std::to_string(fit.columns), rows = std::to_string(fit.rows);
    // Kitty: the picture's pixels (s, v) and the cells it covers (c, r).
    EXPECT_TRUE(kitty.starts_with("\x1b_Ga=T,f=32,s=" + std::to_string(fit.columns * c.cell.width) +
                                  ",v=" + std::to_string(fit.rows * c.cell.height) +
                                  ",c=" + columns + ",r=" + rows + ","))
        << kitty.substr(1, 40);
    const std::string iterm = platform::display::RenderPixels(frame, PictureMethod::kIterm,
                                                              fit.columns, fit.rows, c.cell);
    EXPECT_TRUE(
        iterm.starts_with("\x1b]1337;File=inline=1;width=" + columns + ";height=" + rows + ";"))
        << iterm.substr(1, 60);
  }
}

TEST(ChartTerminalTest, CellSizeAndSixelLimitFromTheTerminalsReports) {
  using platform::display::CellSizeOfAnswer;
  struct Case {
    std::string answer;
    uint16_t width, height;
  };
  const Case cases[] = {
      {"\x1b[6;20;10t\x1b[4;500;800t\x1b[?64;4c", 10, 20},
      {"\x1b[4;325;480t\x1b[?64;4c", 6, 13},  // the text area over 80 x 25 cells
      {"\x1b[6;17;9t", 9, 17},
      {"\x1b[?62;22c", 0, 0},           // no reports
      {"\x1b[6;20t\x1b[4;0;0t", 0, 0},  // incomplete or empty ones
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const auto cell = CellSizeOfAnswer(c.answer, 80, 25);
    EXPECT_EQ(cell.width, c.width) << c.answer.substr(1);
    EXPECT_EQ(cell.height, c.height) << c.answer.substr(1);
  }
  using platform::display::SixelLimitOfAnswer;
  EXPECT_EQ(SixelLimitOfAnswer("\x1b[?2;0;1000;800S\x1b[?63;4c").width, 1000);
  EXPECT_EQ(SixelLimitOfAnswer("\x1b[?2;0;1000;800S\x1b[?63;4c").height, 800);
  EXPECT_EQ(SixelLimitOfAnswer("\x1b[?2;3;0S\x1b[?63;4c").width, 0);  // refused
  EXPECT_EQ(SixelLimitOfAnswer("\x1b[?63;4c").width, 0);
}

TEST(ChartTerminalTest, SymbolsCarryTheTextsAsCharacters) {
  platform::devices::GraphicsFrame frame;
  // A grey line under the text, as an axis would be.
  for (uint16_t x = 0; x < 640; ++x) frame.pixels[size_t{215} * frame.width + x] = 7;
  frame.marks.push_back(TextMark(304, 200, 14, false, "1250"));  // middle 320, 207
  frame.marks.push_back(TextMark(2, 170, 15, true, "UNITS"));    // middle 9, 150
  // At 80 x 25 each cell is 8 x 14 pixels.
  const auto symbols = platform::display::RenderSymbols(frame, 80, 25);
  const auto at = [&](int column, int row) { return symbols.cells[row * 80 + column]; };
  std::u32string across;
  for (int column = 38; column < 42; ++column) across += char32_t(at(column, 14).character);
  EXPECT_EQ(across, U"1250");
  EXPECT_EQ(at(38, 14).foreground, 14);
  EXPECT_EQ(at(38, 14).background, 0);
  std::u32string down;
  for (int row = 8; row < 13; ++row) down += char32_t(at(1, row).character);
  EXPECT_EQ(down, U"UNITS");
  // A text at the edge stays whole.
  frame.marks = {TextMark(620, 0, 15, false, "Legend")};
  const auto edge = platform::display::RenderSymbols(frame, 80, 25);
  std::u32string end;
  for (int column = 74; column < 80; ++column) end += char32_t(edge.cells[column].character);
  EXPECT_EQ(end, U"Legend");
}

// A one-pixel line shows at 80 x 25 (cells of 8 x 14 pixels) wherever it
// lies within a cell: as a symbol in every cell it crosses (in the colour
// nearest the mean of the cell's pixels, which may be a dimmer one).
TEST(ChartTerminalTest, ThinLinesShowInSymbolsAtEveryOffset) {
  for (int offset = 0; offset < 14; ++offset) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    platform::devices::GraphicsFrame frame;
    const int y = 140 + offset, x = 320 + offset % 8;
    for (int u = 80; u < 560; ++u) frame.pixels[size_t(y) * frame.width + u] = 15;
    for (int v = 28; v < 322; ++v) frame.pixels[size_t(v) * frame.width + x] = 10;
    const auto symbols = platform::display::RenderSymbols(frame, 80, 25);
    const auto shows = [&](int column, int row) {
      const auto& cell = symbols.cells[row * 80 + column];
      return cell.character != ' ' && cell.character != 0x2800 &&
             cell.foreground != cell.background;
    };
    for (int column = 10; column < 70; ++column) {
      if (column != x / 8) {
        EXPECT_TRUE(shows(column, y / 14)) << "column " << column;
      }
    }
    for (int row = 2; row < 23; ++row) {
      if (row != y / 14) {
        EXPECT_TRUE(shows(x / 8, row)) << "row " << row;
      }
    }
  }
}

TEST(ChartTerminalTest, ChartIsDrawnInSymbolsUnderTmuxAndEscLeavesIt) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  test_support::Tmux tmux(directory.path());
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  tmux.NewSession(100, 30,
                  "env " + std::string(kResultVariable) + "=" +
                      test_support::Quoted(result.string()) + " " + test_support::Quoted(self) +
                      " --gtest_also_run_disabled_tests"
                      " --gtest_filter=ChartTerminalTest.DISABLED_ChartOnThisTerminal");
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

// The numbers of a pane's lines with the column each ends at, counted in
// characters: runs of digits, points and minus signs between any others.
struct PaneNumber {
  int line, end;
  double value;
};
std::vector<PaneNumber> Numbers(const std::string& pane) {
  std::vector<PaneNumber> numbers;
  int line = 0, column = 0;
  std::string run;
  const auto close = [&] {
    if (run.find_first_of("0123456789") != std::string::npos)
      numbers.push_back({line, column, std::strtod(run.c_str(), nullptr)});
    run.clear();
  };
  for (const char c : pane) {
    const bool part = (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!part) close();
    if (c == '\n') {
      ++line;
      column = 0;
      continue;
    }
    if (part) run += c;
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++column;  // not a UTF-8 continuation
  }
  close();
  return numbers;
}

// At least four numbers in equal steps, each a step above the one before.
bool EqualSteps(const std::vector<double>& values) {
  if (values.size() < 4) return false;
  const double step = values[1] - values[0];
  for (size_t i = 1; i < values.size(); ++i)
    if (step <= 0 || std::fabs(values[i] - values[i - 1] - step) > 1e-6 * std::fabs(step))
      return false;
  return true;
}

// The X axis's tick numbers: a line of numbers in equal steps.
bool HasXTicks(const std::string& pane) {
  std::map<int, std::vector<double>> lines;
  for (const PaneNumber& n : Numbers(pane)) lines[n.line].push_back(n.value);
  for (const auto& [line, values] : lines)
    if (EqualSteps(values)) return true;
  return false;
}

// The Y axis's tick numbers: numbers that end at one column, on lines
// going down, in equal steps going up.
bool HasYTicks(const std::string& pane) {
  std::map<int, std::vector<double>> columns;
  std::set<int> lines_seen;
  for (const PaneNumber& n : Numbers(pane)) {
    if (!lines_seen.insert(n.line).second) continue;  // the first number of a line only
    columns[n.end].insert(columns[n.end].begin(), n.value);
  }
  for (const auto& [end, values] : columns)
    if (EqualSteps(values)) return true;
  return false;
}

// A word standing alone on a line, or down a column, letter under letter.
bool HasWord(const std::string& pane, const std::string& word) {
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < pane.size();) {
    const auto c = platform::ReadUtf8(std::string_view(pane).substr(i));
    if (c.length == 0) break;
    if (c.value == U'\n')
      lines.emplace_back();
    else
      lines.back() += c.valid ? c.value : U'?';
    i += c.length;
  }
  const auto letter = [](char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const auto alone = [&](const std::u32string& text) {
    const std::u32string wanted(word.begin(), word.end());
    for (size_t at = text.find(wanted); at != std::u32string::npos; at = text.find(wanted, at + 1))
      if ((at == 0 || !letter(text[at - 1])) &&
          (at + wanted.size() == text.size() || !letter(text[at + wanted.size()])))
        return true;
    return false;
  };
  size_t widest = 0;
  for (const auto& line : lines) {
    if (alone(line)) return true;
    widest = std::max(widest, line.size());
  }
  for (size_t column = 0; column < widest; ++column) {
    std::u32string down;
    for (const auto& line : lines) down += column < line.size() ? line[column] : U' ';
    if (alone(down)) return true;
  }
  return false;
}

TEST(ChartTerminalTest, TheSamplesChartsReadAsTextUnderTmux) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  std::filesystem::copy_file(std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / "SALES.QVX",
                             directory.path() / "SALES.QVX");
  test_support::Tmux tmux(directory.path());
  tmux.NewSession(80, 25,
                  "cd " + test_support::Quoted(directory.path().string()) + " && " +
                      QUORVEX_BINARY + " SALES.QVX; echo END");
  ASSERT_TRUE(tmux.WaitFor("Classes, range")) << tmux.Pane();
  // The charts of samples/keys/CHART.KEYS, each with what it must show.
  struct Chart {
    std::vector<std::pair<bool, std::string>> keys;  // typed text, or key names
    std::vector<std::string> words;
  };
  const Chart charts[] = {
      {{{true, "x"}, {false, "Down Down"}, {true, "y"}}, {"MONTH"}},
      {{{true, "x"}}, {"UNITS", "Frequency"}},
      {{{false, "Up"}, {true, "x"}}, {"North", "South", "East", "West"}},
      {{{false, "Down"},
        {true, "x"},
        {false, "Down"},
        {true, "y"},
        {false, "Up Up"},
        {true, "l"},
        {false, "Tab"},
        {true, "North South East West"}},
       {"UNITS", "PRICE", "North", "South", "East", "West"}},
  };
  int number = 0;
  for (const Chart& chart : charts) {
    SCOPED_TRACE("chart " + std::to_string(++number));
    for (const auto& [typed, keys] : chart.keys) typed ? tmux.Type(keys) : tmux.Keys(keys);
    tmux.Keys("F5");
    ASSERT_TRUE(tmux.WaitFor("Classes, range", false)) << tmux.Pane();
    // The chart is whole once the pane stays as it is.
    std::string pane = tmux.Pane(), before;
    for (int i = 0; i < 50 && pane != before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      before = std::exchange(pane, tmux.Pane());
    }
    EXPECT_NE(pane.find("Esc:leave"), std::string::npos) << pane;
    EXPECT_GT(Symbols(pane), 100) << pane;
    EXPECT_EQ(MissingGlyphs(pane), 0) << pane;
    // In the chart's text colour, yellow as in the PNG: bright yellow.
    EXPECT_NE(tmux.Pane(true).find("\033[93m Esc:leave"), std::string::npos) << tmux.Pane(true);
    EXPECT_TRUE(HasXTicks(pane) || number == 3) << pane;  // the category chart's X has labels
    EXPECT_TRUE(HasYTicks(pane)) << pane;
    for (const std::string& word : chart.words)
      EXPECT_TRUE(HasWord(pane, word)) << word << "\n" << pane;
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("Classes, range")) << tmux.Pane();
  }
  tmux.Keys("F10");
  EXPECT_TRUE(tmux.WaitFor("END")) << tmux.Pane();
}

}  // namespace
}  // namespace qv::charts::testing
