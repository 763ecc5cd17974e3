/*
 * Lends the terminal to the user's own shell while it runs. CommandImage describes an image whose
 * factory makes an object holding a copy of the host callbacks; entering it checks for a terminal,
 * asks for the directory, releases the terminal, runs the shell and redraws, in that order.
 * RunHostShell forks, and the parent learns over a pipe whether exec worked before it collects the
 * exit status.
 */
#include "platform/command/command_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace platform::command {
namespace {

constexpr uint16_t kImageParagraphs = 0x0100;
constexpr int kExecFailed = 127;

class CommandShell : public ProgramImage {
 public:
  explicit CommandShell(ShellHost host) : host_(std::move(host)) {}

  // The command tail is never looked at.
  void Enter(Registers&) override {
    // An empty std::function throws when called, so it is tested before the call.
    if (!host_.on_terminal || !host_.on_terminal()) return;
    const std::filesystem::path directory = host_.current_directory();
    host_.release_terminal();
    if (RunHostShell(directory, kReturnLine) < 0)
      std::fprintf(stderr, "COMMAND: the shell could not be started\n");
    // Also reached when the shell did not start, because the terminal has been released by then.
    host_.redraw();
  }

 private:
  ShellHost host_;
};

}  // namespace

int RunHostShell(const std::filesystem::path& directory, std::string_view line) {
  const char* from_environment = std::getenv("SHELL");
  const std::string shell =
      from_environment != nullptr && from_environment[0] != '\0' ? from_environment : "/bin/sh";
  std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
  // Without the flush the line could stay buffered until after the shell's own output.
  std::fflush(stdout);

  // As system() does: the keys that interrupt belong to the shell meanwhile.
  struct sigaction ignore {
  }, old_interrupt{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // A pipe that closes on a successful exec tells a shell that could not be
  // started from one that ended with any status of its own.
  int exec_report[2];
  if (pipe2(exec_report, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Ignored signals stay ignored across exec, so the child puts the earlier handling back first.
    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (chdir(directory.c_str()) == 0)
      execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    const char failed = 1;
    while (write(exec_report[1], &failed, 1) < 0 && errno == EINTR) {
    }
    _exit(kExecFailed);
  }
  // While the parent holds a write end, the read below could never see end of file.
  close(exec_report[1]);
  int status = -1;
  if (child > 0) {
    char failed = 0;
    // Zero bytes is end of file, so exec succeeded; one byte means that chdir or exec failed.
    const bool started = read(exec_report[0], &failed, 1) == 0;
    int waited = 0;
    while (waitpid(child, &waited, 0) < 0 && errno == EINTR) {
    }
    // A shell that exits with 3 gives 3; one killed by signal 9 gives 128 + 9 = 137.
    if (started) status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
  }
  close(exec_report[0]);
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return status;
}

ImageDescription CommandImage(ShellHost host) {
  return {"COMMAND", "COMMAND.COM", kImageParagraphs,
          [host](ImageSpace&) -> std::unique_ptr<ProgramImage> {
            return std::make_unique<CommandShell>(host);
          }};
}

}  // namespace platform::command
