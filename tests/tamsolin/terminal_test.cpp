// The terminal display: the demo in a real terminal. A smoke test starts
// this test program in a private tmux server, where the disabled test below
// runs the demo on the terminal; it sends keys, reads the pane back, and
// checks what the demo reported when it ended.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tamsolin/demo_program.h"
#include "tamsolin/screen_program.h"

namespace libraries::tamsolin::testing {
namespace {

constexpr const char* kResultVariable = "QUORVEX_DEMO_RESULT";
constexpr const char* kCrashVariable = "QUORVEX_DEMO_CRASH";

// The demo on the terminal this test runs in (or, with QUORVEX_DEMO_CRASH
// set, a program that crashes while its screen is shown); what the run
// ended with goes to the file that QUORVEX_DEMO_RESULT names.
TEST(TerminalTest, DISABLED_DemoOnThisTerminal) {
  const char* result_file = std::getenv(kResultVariable);
  ASSERT_NE(result_file, nullptr) << "set " << kResultVariable;
  const bool crash = std::getenv(kCrashVariable) != nullptr;
  test_support::RunHarness harness;
  harness.UseTerminal();
  AddImages(harness.catalog());
  harness.catalog().Add(qv::programs::QvTerminationImage());
  harness.catalog().Add(crash ? ScreenProgramDescription("QVINITIA.EXE",
                                                         [](ScreenProgram& p) {
                                                           p.ansm.ShowWindow(3, "about to crash");
                                                           p.space.machine().FarCall<void()>(
                                                               platform::MakeFar(0x1234, 0x5678));
                                                         })
                              : DemoImage("QVINITIA.EXE"));
  const auto run = harness.Run({});
  std::ofstream(result_file) << "status " << run.status << "\n" << run.errors << run.report;
  // The run's own report, where the user of a terminal sees it. The tests
  // that start this one judge the run by the result file.
  std::fputs(run.report.c_str(), stdout);
}

std::string Output(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A tmux server of the test's own, on its own socket, ended with the test.
class Tmux {
 public:
  explicit Tmux(const std::filesystem::path& directory)
      : socket_("quorvex-test-" + std::to_string(getpid())), config_(directory / "tmux.conf") {
    // The terminal type tmux offers its panes, as this machine knows it.
    const char* type =
        std::system("infocmp tmux-256color > /dev/null 2>&1") == 0 ? "tmux-256color" : "screen";
    std::ofstream(config_) << "set -g default-terminal " << type << "\n"
                           << "setw -g remain-on-exit on\n";
  }
  ~Tmux() { Command("kill-server"); }

  std::string Command(const std::string& arguments) {
    return Output("tmux -u -L " + socket_ + " -f " + Quoted(config_.string()) + " " + arguments +
                  " 2>&1");
  }
  void Keys(const std::string& keys) { Command("send-keys -t demo " + keys); }
  std::string Pane(bool colours = false) {
    return Command(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t demo");
  }
  // Waits until the pane shows the text; false after a few seconds.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string socket_;
  std::filesystem::path config_;
};

// Starts the disabled test in the tmux server with the variables given.
void StartDemo(Tmux& tmux, const std::filesystem::path& result, const std::string& variables = "") {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  tmux.Command("new-session -d -s demo -x 80 -y 25 " +
               Quoted("env " + std::string(kResultVariable) + "=" + Quoted(result.string()) + " " +
                      variables + Quoted(self) +
                      " --gtest_also_run_disabled_tests"
                      " --gtest_filter=TerminalTest.DISABLED_DemoOnThisTerminal"));
}

std::string ReadAll(const std::filesystem::path& path) {
  for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TerminalTest, DemoRunsInARealTerminalUnderTmux) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  Tmux tmux(directory.path());
  StartDemo(tmux, result);
  ASSERT_TRUE(tmux.WaitFor("Tamsolin demo - a form of fields")) << tmux.Pane();
  // The screen is drawn on the terminal's alternate screen.
  EXPECT_EQ(tmux.Command("display -p -t demo '#{alternate_on}'"), "1\n");
  const std::string first = tmux.Pane();
  // The help line shows the keys; the protected code and the labels are there.
  EXPECT_NE(first.find("F1:Help F2:Save F3:Leave"), std::string::npos) << first;
  EXPECT_NE(first.find("Code        A-113"), std::string::npos);
  // Colours: the title line is blue on grey.
  const std::string coloured = tmux.Pane(true);
  EXPECT_NE(coloured.find("\033[34m\033[47m Tamsolin demo"), std::string::npos) << coloured;

  tmux.Keys("-l Ada");
  tmux.Keys("Tab");
  tmux.Keys("-l Paris");
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("2 field(s) saved.")) << tmux.Pane();
  EXPECT_NE(tmux.Pane().find("╔═════ Message ═════╗"), std::string::npos) << tmux.Pane();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("saved: 2=Ada 4=Paris")) << tmux.Pane();
  tmux.Keys("F5");
  ASSERT_TRUE(tmux.WaitFor("═ Colour ═")) << tmux.Pane();
  tmux.Keys("Down");
  tmux.Keys("Down");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Colour      Blue")) << tmux.Pane();
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitFor("═ Help ═")) << tmux.Pane();
  tmux.Keys("Escape");
  // A terminal made smaller shows what fits and says what is missing; made
  // large again it shows the whole screen.
  tmux.Command("resize-window -t demo -x 60 -y 20");
  ASSERT_TRUE(tmux.WaitFor("the terminal is 60x20; this screen needs 80x25")) << tmux.Pane();
  tmux.Command("resize-window -t demo -x 80 -y 25");
  ASSERT_TRUE(tmux.WaitFor("F1:Help F2:Save F3:Leave")) << tmux.Pane();
  EXPECT_EQ(tmux.Pane().find("this screen needs"), std::string::npos) << tmux.Pane();
  tmux.Keys("S-F10");
  const std::string ended = ReadAll(result);
  ASSERT_TRUE(tmux.WaitFor("[       OK ] TerminalTest.DISABLED_DemoOnThisTerminal")) << tmux.Pane();
  EXPECT_NE(ended.find("status 0\n"), std::string::npos) << ended;
  EXPECT_NE(ended.find("demo ended by command 23"), std::string::npos) << ended;
  EXPECT_NE(ended.find("10=Blue"), std::string::npos) << ended;
  // The terminal is back to its normal screen.
  EXPECT_EQ(tmux.Command("display -p -t demo '#{alternate_on}'"), "0\n");
}

TEST(TerminalTest, CrashWhileAScreenIsShownGivesTheTerminalBackForTheReport) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  Tmux tmux(directory.path());
  StartDemo(tmux, result, std::string(kCrashVariable) + "=1 ");
  ASSERT_TRUE(tmux.WaitFor("about to crash")) << tmux.Pane();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("crashed: far call of unbound address")) << tmux.Pane();
  EXPECT_TRUE(tmux.WaitFor("[       OK ] TerminalTest.DISABLED_DemoOnThisTerminal")) << tmux.Pane();
  EXPECT_EQ(tmux.Command("display -p -t demo '#{alternate_on}'"), "0\n");
  EXPECT_NE(ReadAll(result).find("status 125"), std::string::npos);
}

TEST(TerminalTest, UnusableTerminalTypeEndsTheRunWithAClearMessage) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TemporaryDirectory directory;
  const auto result = directory.path() / "result.txt";
  Tmux tmux(directory.path());
  StartDemo(tmux, result, "TERM=no-such-terminal ");
  const std::string ended = ReadAll(result);
  EXPECT_NE(ended.find("status 125"), std::string::npos) << ended;
  EXPECT_NE(ended.find("the terminal cannot show screens (TERM=no-such-terminal); set TERM to "
                       "your terminal's type or run quorvex with --headless"),
            std::string::npos)
      << ended;
}

}  // namespace
}  // namespace libraries::tamsolin::testing
