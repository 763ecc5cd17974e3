// The command shell: the user's shell runs in the host directory without
// arguments after the line about "exit", between handing the terminal over
// and drawing the screen again; the command tail is never run; a headless
// run returns at once, also in a whole run.
#include "platform/command/command_shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/program_core.h"
#include "programs/qv_termination/qv_termination.h"
#include "support/run_harness.h"
#include "support/test_image.h"

namespace platform::command {
namespace {

// A file that does not exist reads as an empty string, not as an error. The redraw step relies on
// this to tell that the shell has not run yet.
std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// SHELL names a script that notes where it ran and with how many
// arguments, then ends with status 3.
class CommandShellTest : public ::testing::Test {
 protected:
  CommandShellTest() {
    const char* shell = std::getenv("SHELL");
    // SHELL may be unset, and a std::string must not be built from a null pointer.
    if (shell != nullptr) saved_shell_ = shell;
    script_ = directory_.path() / "fake-shell";
    // In the script $PWD is the directory it runs in and $# its number of arguments, so a correct
    // start leaves the work directory followed by " 0".
    std::ofstream(script_) << "#!/bin/sh\necho \"$PWD $#\" > "
                           << (directory_.path() / "ran").string() << "\nexit 3\n";
    // The file is created without execute permission, and the shell could not be started without
    // it.
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(directory_.path() / "work");
    setenv("SHELL", script_.c_str(), 1);
  }
  // The environment belongs to the whole process, so later tests would otherwise inherit the
  // script as their shell. An empty saved value stands for "was not set".
  ~CommandShellTest() override {
    if (saved_shell_.empty())
      unsetenv("SHELL");
    else
      setenv("SHELL", saved_shell_.c_str(), 1);
  }

  std::string Ran() { return Read(directory_.path() / "ran"); }
  // The temporary directory may be reached through a symbolic link. Resolving it here gives the
  // test and the script the same spelling of the path; canonical needs the directory to exist,
  // which the constructor sees to.
  std::filesystem::path Work() { return std::filesystem::canonical(directory_.path() / "work"); }

  // The image entered once with the host, its command tail holding a
  // command that would leave a file behind.
  void EnterImage(ShellHost host) {
    Machine machine;
    const uint16_t psp = 0x1000;
    const std::string tail = " touch " + (directory_.path() / "pwned").string() + "\r";
    // The prefix holds the length of the tail at 80h and its text from 81h. The length leaves out
    // the closing carriage return, hence the minus 1, while the text is stored with it.
    machine.memory().SetByte(MakeFar(psp, 0x80), static_cast<uint8_t>(tail.size() - 1));
    machine.memory().SetString(MakeFar(psp, 0x81), tail, static_cast<uint32_t>(tail.size()));
    ImageSpace space(machine, psp, 0x100);
    Registers registers;
    CommandImage(std::move(host)).make(space)->Enter(registers);
  }

  test_support::TemporaryDirectory directory_;
  std::filesystem::path script_;
  std::string saved_shell_;
};

TEST_F(CommandShellTest, RunsTheUsersShellInTheDirectoryWithoutArguments) {
  ::testing::internal::CaptureStdout();
  const int status = RunHostShell(Work(), kReturnLine);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(kReturnLine) + "\n");
  // The 3 is the script's own exit status, handed through unchanged.
  EXPECT_EQ(status, 3);
  EXPECT_EQ(Ran(), Work().string() + " 0\n");
}

TEST_F(CommandShellTest, AShellThatCannotStartIsTold) {
  // Replaces the script for this test with a path that does not exist. The result -1 cannot be
  // mistaken for an exit status, which is never negative.
  setenv("SHELL", (directory_.path() / "missing").c_str(), 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunHostShell(Work(), kReturnLine), -1);
  ::testing::internal::GetCapturedStdout();
}

TEST_F(CommandShellTest, HandsTheTerminalOverAndDrawsTheScreenAgainNeverRunningTheTail) {
  std::vector<std::string> steps;
  ShellHost host;
  host.on_terminal = [] { return true; };
  host.current_directory = [&] { return Work(); };
  host.release_terminal = [&] { steps.push_back("release"); };
  // Looks for the script's note at the moment of the call, so drawing the screen before the shell
  // has finished shows up as a different step.
  host.redraw = [&] { steps.push_back(Ran().empty() ? "redraw before the shell" : "redraw"); };
  ::testing::internal::CaptureStdout();
  EnterImage(host);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(kReturnLine) + "\n");
  EXPECT_EQ(steps, (std::vector<std::string>{"release", "redraw"}));
  EXPECT_EQ(Ran(), Work().string() + " 0\n");
  EXPECT_FALSE(std::filesystem::exists(directory_.path() / "pwned"));
}

TEST_F(CommandShellTest, HeadlessReturnsAtOnce) {
  bool touched = false;
  ShellHost host;
  host.on_terminal = [] { return false; };
  host.release_terminal = [&] { touched = true; };
  host.redraw = [&] { touched = true; };
  EnterImage(host);
  // A host with no functions set counts as headless too. Calling an empty std::function throws, so
  // the image must check on_terminal before using it.
  EnterImage(ShellHost{});
  EXPECT_FALSE(touched);
  EXPECT_FALSE(std::filesystem::exists(directory_.path() / "ran"));
}

// Goes through the full path of a program calling COMMAND by way of the deceiver, with a command
// in the loader block's tail that must not be run.
TEST_F(CommandShellTest, AHeadlessRunsShellReturnsToItsCaller) {
  test_support::RunHarness harness;
  test_support::ImageProbe probe;
  // Neither the expected 0 nor the -1 of a failed shell, so a call that never came back can be
  // told from both.
  int16_t returned = -2;
  harness.catalog().Add(CommandImage({}));
  harness.catalog().Add(qv::programs::QvTerminationImage());
  harness.catalog().Add(test_support::MakeTestImage(
      "QvInitiate", "QVINITIA.EXE", 0x800, probe, [&](ImageSpace& space, Registers&) {
        qv::modules::ProgramCore core(space);
        auto& block = core.deceiver.Block();
        const std::string tail = "touch " + (directory_.path() / "pwned").string();
        // The block stores the length separately from the text, so no carriage return is added
        // here, unlike in the prefix built by EnterImage.
        block.command_tail_length = static_cast<uint8_t>(tail.size());
        std::copy(tail.begin(), tail.end(), block.CommandTail);
        returned = core.deceiver.Call("COMMAND");
        core.termination.Halt(0);
      }));
  const auto result = harness.RunWithKeys({}, "");
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(returned, 0);
  EXPECT_FALSE(std::filesystem::exists(directory_.path() / "ran"));
  EXPECT_FALSE(std::filesystem::exists(directory_.path() / "pwned"));
}

}  // namespace
}  // namespace platform::command
