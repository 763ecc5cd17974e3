// The terminal display: the demo in a real terminal. The tests start this
// test program in a private tmux server, where the disabled test below runs
// the demo on the terminal; they send keys, read the pane back, and check
// what the demo reported when it ended. The pane's terminal type is set per
// test, so that the keys are decoded under each common description.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/rootloader/root_loader.h"
#include "support/tmux_session.h"
#include "tamsolin/demo_program.h"
#include "tamsolin/screen_program.h"

namespace libraries::tamsolin::testing {
namespace {

using test_support::Known;
using test_support::Quoted;
using test_support::ReadAll;
using test_support::Tmux;

constexpr const char* kResultVariable = "QUORVEX_DEMO_RESULT";
constexpr const char* kProgramVariable = "QUORVEX_DEMO_PROGRAM";
constexpr const char* kPidVariable = "QUORVEX_DEMO_PID";

// A program that crashes while its screen is shown.
void Crash(ScreenProgram& p) {
  p.ansm.ShowWindow(3, "about to crash");
  p.space.machine().FarCall<void()>(platform::MakeFar(0x1234, 0x5678));
}

// A program that shows text in colours that fold onto their background on
// a terminal of eight colours: bright blue on blue, grey on white.
void Colours(ScreenProgram& p) {
  p.ansm.DefineField(1, 2, 3, 1, 6, 0, 0x19);
  p.ansm.SetFieldText(1, "folded");
  p.ansm.DefineField(2, 3, 3, 1, 6, 0, 0xF7);
  p.ansm.SetFieldText(2, "greyed");
  p.ansm.ShowWindow(3, "colours shown");
}

// The demo on the terminal this test runs in (or, with QUORVEX_DEMO_PROGRAM
// "crash" or "colours", one of the programs above); what the run ended with
// goes to the file that QUORVEX_DEMO_RESULT names, and the process number
// to the one QUORVEX_DEMO_PID names.
TEST(TerminalTest, DISABLED_DemoOnThisTerminal) {
  const char* result_file = std::getenv(kResultVariable);
  ASSERT_NE(result_file, nullptr) << "set " << kResultVariable;
  if (const char* pid_file = std::getenv(kPidVariable)) std::ofstream(pid_file) << getpid();
  const char* program_variable = std::getenv(kProgramVariable);
  const std::string program = program_variable != nullptr ? program_variable : "";
  test_support::RunHarness harness;
  harness.UseTerminal();
  AddImages(harness.catalog());
  harness.catalog().Add(qv::programs::QvTerminationImage());
  if (program.empty())
    harness.catalog().Add(DemoImage("QVINITIA.EXE"));
  else
    harness.catalog().Add(
        ScreenProgramDescription("QVINITIA.EXE", program == "crash" ? Crash : Colours));
  const auto run = harness.Run({});
  std::ofstream(result_file) << "status " << run.status << "\n" << run.errors << run.report;
  // The run's own report, where the user of a terminal sees it. The tests
  // that start this one judge the run by the result file.
  std::fputs(run.report.c_str(), stdout);
}

// The shell command that runs the disabled test with the variables given.
std::string DemoCommand(const std::filesystem::path& result, const std::string& variables = "") {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return "env " + variables + std::string(kResultVariable) + "=" + Quoted(result.string()) + " " +
         Quoted(self) +
         " --gtest_also_run_disabled_tests"
         " --gtest_filter=TerminalTest.DISABLED_DemoOnThisTerminal";
}

void Start(Tmux& tmux, const std::string& command) { tmux.NewSession(80, 25, command); }

void StartDemo(Tmux& tmux, const std::filesystem::path& result, const std::string& variables = "") {
  Start(tmux, DemoCommand(result, variables));
}

constexpr const char* kTitle = "Tamsolin demo - a form of fields";
constexpr const char* kNoCommand = " does nothing here";

TEST(TerminalTest, DemoRunsInARealTerminalUnderTmux) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  Tmux tmux(directory.path());
  StartDemo(tmux, result);
  ASSERT_TRUE(tmux.WaitFor(kTitle)) << tmux.Pane();
  // The screen is drawn on the terminal's alternate screen.
  EXPECT_EQ(tmux.Show("#{alternate_on}"), "1\n");
  const std::string first = tmux.Pane();
  // The help line shows the keys; the protected code and the labels are there.
  EXPECT_NE(first.find("F1:Help F2:Save F3:Leave"), std::string::npos) << first;
  EXPECT_NE(first.find("Code        A-113"), std::string::npos);
  // Colours: the title line is blue on grey.
  const std::string coloured = tmux.Pane(true);
  EXPECT_NE(coloured.find("\033[34m\033[47m Tamsolin demo"), std::string::npos) << coloured;
  // A terminal made smaller shows what fits and says what is missing; a
  // larger one shows the screen in its middle.
  tmux.Command("resize-window -t demo -x 60 -y 20");
  ASSERT_TRUE(tmux.WaitFor("the terminal is 60x20; this screen needs 80x25")) << tmux.Pane();
  tmux.Command("resize-window -t demo -x 100 -y 35");
  ASSERT_TRUE(tmux.WaitFor("this screen needs", false)) << tmux.Pane();
  EXPECT_EQ(tmux.Line(5).find(kTitle), 11u) << tmux.Pane();
  EXPECT_TRUE(tmux.WaitForCursor(10 + 15, 5 + 3));
  tmux.Command("resize-window -t demo -x 80 -y 25");
  ASSERT_TRUE(tmux.WaitFor("F1:Help F2:Save F3:Leave")) << tmux.Pane();
  EXPECT_EQ(tmux.Line(0).find(kTitle), 1u) << tmux.Pane();
  // Text written over the screen by someone else goes with Ctrl-L.
  std::ofstream(tmux.Show("#{pane_tty}").substr(0, tmux.Show("#{pane_tty}").size() - 1))
      << "\033[20;1HSCRIBBLED" << std::flush;
  ASSERT_TRUE(tmux.WaitFor("SCRIBBLED")) << tmux.Pane();
  tmux.Keys("C-l");
  EXPECT_TRUE(tmux.WaitFor("SCRIBBLED", false)) << tmux.Pane();
  EXPECT_NE(tmux.Pane().find(kTitle), std::string::npos);
  tmux.Keys("S-F10");
  const std::string ended = ReadAll(result);
  ASSERT_TRUE(tmux.WaitFor("[       OK ] TerminalTest.DISABLED_DemoOnThisTerminal")) << tmux.Pane();
  EXPECT_NE(ended.find("status 0\n"), std::string::npos) << ended;
  EXPECT_NE(ended.find("demo ended by command 23"), std::string::npos) << ended;
  // The terminal is back to its normal screen.
  EXPECT_EQ(tmux.Show("#{alternate_on}"), "0\n");
}

// The pane's terminal type, for the keys of the README's table.
class TerminalTypeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalTypeTest, EveryKeyOfTheTableGivesItsFieldOrCommand) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string type = GetParam();
  if (!Known(type)) GTEST_SKIP() << type << " is not known here";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  Tmux tmux(directory.path());
  StartDemo(tmux, result, "TERM=" + type + " ");
  ASSERT_TRUE(tmux.WaitFor(kTitle)) << tmux.Pane();
  ASSERT_TRUE(tmux.WaitForCursor(15, 3));

  // Editing keys in the name field (row 3, from column 15).
  struct Step {
    const char* keys;  // tmux key names, or "-l" and a text
    int column, row;   // the cursor afterwards
  };
  const Step editing[] = {
      {"-l Ada", 18, 3}, {"Home", 15, 3},   {"-l x", 16, 3},    {"End", 19, 3},     // xAda
      {"-l z", 20, 3},   {"Left", 19, 3},   {"Left", 18, 3},    {"BSpace", 17, 3},  // xAaz
      {"DC", 17, 3},     {"IC", 17, 3},     {"-l Q", 18, 3},    {"IC", 18, 3},      // xAQ
      {"Right", 18, 3},  {"Tab", 15, 5},    {"-l Rome", 19, 5}, {"BTab", 18, 3},
      {"Down", 18, 5},   {"Down", 15, 7},   {"-l 12", 17, 7},   {"Left", 16, 7},
      {"Right", 17, 7},  {"Enter", 15, 11}, {"Up", 15, 7},      {"Down", 15, 11},
      {"Down", 15, 13},  {"Down", 15, 14},  {"Up", 15, 13},     {"Up", 15, 11},
  };
  for (const Step& step : editing) {
    tmux.Keys(step.keys);
    ASSERT_TRUE(tmux.WaitForCursor(step.column, step.row))
        << step.keys << " under " << type << ": " << tmux.Show("#{cursor_x},#{cursor_y}")
        << tmux.Pane();
  }
  EXPECT_EQ(tmux.Line(3), "   Name        xAQ") << tmux.Pane();
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("3 field(s) saved.")) << tmux.Pane();
  EXPECT_NE(tmux.Pane().find("saved: 2=xAQ 4=Rome 6=12"), std::string::npos) << tmux.Pane();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("3 field(s) saved.", false)) << tmux.Pane();

  // Keys of commands the demo does not act on say which command they gave.
  const std::pair<const char*, int> commands[] = {
      {"F6", 6},     {"F7", 7},       {"F8", 8},       {"F9", 18},   {"S-F5", 15},
      {"S-F6", 16},  {"S-F7", 17},    {"S-F8", 18},    {"S-F9", 17}, {"PPage", 9},
      {"NPage", 10}, {"C-PPage", 19}, {"C-NPage", 20}, {"C-F8", 27}, {"C-F9", 28},
  };
  for (const auto& [key, command] : commands) {
    tmux.Keys(key);
    ASSERT_TRUE(tmux.WaitFor("command " + std::to_string(command) + kNoCommand))
        << key << " under " << type << ": " << tmux.Pane();
  }
  // The commands the demo answers.
  for (const char* help : {"F1", "M-x"}) {
    tmux.Keys(help);
    ASSERT_TRUE(tmux.WaitFor("A colour; F5 offers a menu of them.")) << help << tmux.Pane();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("A colour; F5 offers", false)) << help << tmux.Pane();
  }
  for (const char* leave : {"F3", "Escape"}) {
    tmux.Keys(leave);
    ASSERT_TRUE(tmux.WaitFor("Leave the demo? (Y/N)")) << leave << tmux.Pane();
    tmux.Type("n");
    ASSERT_TRUE(tmux.WaitFor("Leave the demo?", false)) << leave << tmux.Pane();
  }
  tmux.Keys("F4");
  ASSERT_TRUE(tmux.WaitFor("Remark for the record:")) << tmux.Pane();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Remark for the record:", false)) << tmux.Pane();
  tmux.Keys("F5");
  ASSERT_TRUE(tmux.WaitFor("═ Colour ═")) << tmux.Pane();
  tmux.Keys("Down");
  tmux.Keys("Down");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Colour      Blue")) << tmux.Pane();
  // No key typed anything into a field.
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("0 field(s) saved.")) << tmux.Pane();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("0 field(s) saved.", false)) << tmux.Pane();
  tmux.Keys("S-F10");
  const std::string ended = ReadAll(result);
  EXPECT_NE(ended.find("status 0\n"), std::string::npos) << ended;
  EXPECT_NE(ended.find("demo ended by command 23"), std::string::npos) << ended;
  for (const char* field : {"2=xAQ\r\n", "4=Rome\r\n", "6=12\r\n", "10=Blue\r\n", "12=\r\n"})
    EXPECT_NE(ended.find(field), std::string::npos) << field << " in " << ended;

  // F10 quits at once.
  tmux.Command("kill-session -t demo");
  std::filesystem::remove(result);
  StartDemo(tmux, result, "TERM=" + type + " ");
  ASSERT_TRUE(tmux.WaitFor(kTitle)) << tmux.Pane();
  tmux.Keys("F10");
  EXPECT_NE(ReadAll(result).find("demo ended by command 13"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeTest,
                         ::testing::Values("tmux-256color", "xterm-256color", "screen-256color",
                                           "vt100"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(TerminalTest, UnknownSequencesAndAltKeysTypeNothingAndCodePage437CharactersAreTyped) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  Tmux tmux(directory.path());
  StartDemo(tmux, result, "TERM=xterm-256color ");
  ASSERT_TRUE(tmux.WaitFor(kTitle)) << tmux.Pane();
  // A device attributes answer, bracketed paste marks, Alt-Up, Alt-F5, a
  // sequence no terminal sends; Alt with Enter, Backspace and a sign.
  for (const char* sequence :
       {"\033[?1;2c", "\033[200~", "\033[201~", "\033[1;3A", "\033[15;3~", "\033[99;7z"})
    tmux.Type(sequence);
  tmux.Keys("M-Enter M-BSpace M--");
  tmux.Type("a");
  ASSERT_TRUE(tmux.WaitForCursor(16, 3)) << tmux.Pane();
  EXPECT_EQ(tmux.Line(3), "   Name        a") << tmux.Pane();
  EXPECT_EQ(tmux.Pane().find("Leave the demo?"), std::string::npos) << tmux.Pane();
  // é and £ are code page 437's; the euro sign is refused.
  tmux.Type("é€£");
  ASSERT_TRUE(tmux.WaitForCursor(18, 3)) << tmux.Pane();
  EXPECT_EQ(tmux.Line(3), "   Name        aé£") << tmux.Pane();
  // Esc and a digit is a function key: Esc 9 is F9, command 18.
  tmux.Keys("Escape 9");
  ASSERT_TRUE(tmux.WaitFor(std::string("command 18") + kNoCommand)) << tmux.Pane();
  tmux.Keys("C-c");
  const std::string ended = ReadAll(result);
  EXPECT_NE(ended.find("demo ended by command 23"), std::string::npos) << ended;
  EXPECT_NE(ended.find("2=a\x82\x9C\r\n"), std::string::npos) << ended;
}

TEST(TerminalTest, CrashWhileAScreenIsShownGivesTheTerminalBackForTheReport) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  Tmux tmux(directory.path());
  StartDemo(tmux, result, std::string(kProgramVariable) + "=crash ");
  ASSERT_TRUE(tmux.WaitFor("about to crash")) << tmux.Pane();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("crashed: far call of unbound address")) << tmux.Pane();
  EXPECT_TRUE(tmux.WaitFor("[       OK ] TerminalTest.DISABLED_DemoOnThisTerminal")) << tmux.Pane();
  EXPECT_EQ(tmux.Show("#{alternate_on}"), "0\n");
  EXPECT_NE(ReadAll(result).find("status 125"), std::string::npos);
}

TEST(TerminalTest, EightColoursKeepTextVisibleAndMonochromeMarksTheCurrentField) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  if (!Known("xterm") || !Known("vt100")) GTEST_SKIP() << "xterm or vt100 is not known here";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  Tmux tmux(directory.path());
  // xterm has eight colours: bright blue on blue is shown bold white on
  // blue, grey on white black on white.
  StartDemo(tmux, result, "TERM=xterm " + std::string(kProgramVariable) + "=colours ");
  ASSERT_TRUE(tmux.WaitFor("colours shown")) << tmux.Pane();
  const std::string coloured = tmux.Pane(true);
  EXPECT_NE(coloured.find("\033[1m\033[37m\033[44mfolded"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\033[30m\033[47mgreyed"), std::string::npos) << coloured;
  tmux.Keys("Enter");
  EXPECT_NE(ReadAll(result).find("status 0"), std::string::npos);

  // vt100 has none: every field is in reverse video, the one being edited
  // underlined as well.
  tmux.Command("kill-session -t demo");
  std::filesystem::remove(result);
  StartDemo(tmux, result, "TERM=vt100 ");
  ASSERT_TRUE(tmux.WaitFor(kTitle)) << tmux.Pane();
  auto underlined_row = [&]() {
    std::stringstream pane(tmux.Pane(true));
    std::string line;
    int found = -1;
    for (int row = 0; std::getline(pane, line); ++row)
      if (row > 0 && line.find("\033[4;7m") != std::string::npos) found = row;
    return found;
  };
  EXPECT_EQ(underlined_row(), 3) << tmux.Pane(true);
  tmux.Keys("Tab");
  ASSERT_TRUE(tmux.WaitForCursor(15, 5));
  EXPECT_EQ(underlined_row(), 5) << tmux.Pane(true);
  tmux.Keys("F10");
  EXPECT_NE(ReadAll(result).find("demo ended by command 13"), std::string::npos);
}

TEST(TerminalTest, TerminalTypesThatCannotShowScreensAreRefusedClearly) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::pair<const char*, const char*> refused[] = {
      {"TERM=no-such-terminal ", "the terminal cannot show screens (TERM=no-such-terminal); "},
      {"TERM=dumb ", "the terminal cannot show screens (TERM=dumb); "},
      {"-u TERM ", "TERM is not set; "},
  };
  for (const auto& [variables, message] : refused) {
    SCOPED_TRACE(variables);
    test_support::TemporaryDirectory directory;
    const auto result = directory.path() / "result.txt";
    Tmux tmux(directory.path());
    StartDemo(tmux, result, variables);
    const std::string ended = ReadAll(result);
    EXPECT_NE(ended.find("status " + std::to_string(platform::rootloader::kStatusUsage) + "\n"),
              std::string::npos)
        << ended;
    EXPECT_NE(ended.find(std::string(message) +
                         "set TERM to your terminal's type or run quorvex with --headless"),
              std::string::npos)
        << ended;
  }
}

TEST(TerminalTest, EachSignalThatEndsTheRunGivesTheTerminalBack) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    test_support::TemporaryDirectory directory;
    const auto result = directory.path() / "result.txt";
    const auto pid = directory.path() / "pid";
    const auto before = directory.path() / "before", after = directory.path() / "after";
    Tmux tmux(directory.path());
    Start(tmux,
          "ulimit -c 0; stty -a > " + Quoted(before.string()) + "; " +
              DemoCommand(result, std::string(kPidVariable) + "=" + Quoted(pid.string()) + " ") +
              "; stty -a > " + Quoted(after.string()));
    ASSERT_TRUE(tmux.WaitFor(kTitle)) << tmux.Pane();
    EXPECT_EQ(tmux.Show("#{alternate_on}"), "1\n");
    const std::string stty = ReadAll(before);
    ASSERT_EQ(kill(std::stoi(ReadAll(pid)), signal), 0);
    EXPECT_EQ(ReadAll(after), stty);
    EXPECT_EQ(tmux.Show("#{alternate_on}"), "0\n");
    EXPECT_FALSE(std::filesystem::exists(result));  // ended by the signal
  }
}

TEST(TerminalTest, TheShellPromptStartsOnALineOfItsOwnAfterARun) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  Tmux tmux(directory.path());
  // quorvex without a file ends at once, its last line " Terminating Quorvex".
  Start(tmux, "cd " + Quoted(directory.path().string()) + " && " + QUORVEX_BINARY + "; echo END");
  ASSERT_TRUE(tmux.WaitFor("END")) << tmux.Pane();
  EXPECT_NE(tmux.Pane().find("\n Terminating Quorvex\nEND\n"), std::string::npos) << tmux.Pane();
}

}  // namespace
}  // namespace libraries::tamsolin::testing
