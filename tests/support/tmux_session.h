// A tmux server of a test's own for the terminal smoke tests: commands,
// keys and text sent to its session "demo", the pane and the cursor read
// back, and waiting for a file that the program in the pane writes when it
// ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/run_harness.h"
#include "support/wait_until.h"

namespace test_support {

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline bool Known(const std::string& type) {
  return std::system(("infocmp " + type + " > /dev/null 2>&1").c_str()) == 0;
}

inline std::string ReadAll(const std::filesystem::path& path) {
  WaitUntil([&] { return std::filesystem::exists(path); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // written whole
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A tmux server of the test's own, on its own socket, ended with the test.
class Tmux {
 public:
  explicit Tmux(const std::filesystem::path& directory)
      : socket_("quorvex-test-" + std::to_string(getpid())), config_(directory / "tmux.conf") {
    // The terminal type tmux offers its panes, as this machine knows it.
    std::ofstream(config_) << "set -g default-terminal "
                           << (Known("tmux-256color") ? "tmux-256color" : "screen") << "\n"
                           << "setw -g remain-on-exit on\n"
                           // A session killed to start the next one must not
                           // take the server with it while the next connects.
                           << "set -s exit-empty off\n";
  }
  ~Tmux() { Command("kill-server"); }

  std::string Command(const std::string& arguments) {
    return test_support::CommandOutput("tmux -u -L " + socket_ + " -f " + Quoted(config_.string()) +
                                       " " + arguments + " 2>&1");
  }
  // Starts the session "demo" of the size given running the shell command;
  // a session tmux refuses fails the test with what tmux said.
  void NewSession(int columns, int rows, const std::string& command) {
    const std::string refused = Command("new-session -d -s demo -x " + std::to_string(columns) +
                                        " -y " + std::to_string(rows) + " " + Quoted(command));
    if (!refused.empty()) ADD_FAILURE() << "tmux did not start the session: " << refused;
  }
  void Keys(const std::string& keys) { Command("send-keys -t demo " + keys); }
  void Type(const std::string& text) { Keys("-l " + Quoted(text)); }
  std::string Pane(bool colours = false) {
    return Command(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t demo");
  }
  std::string Show(const std::string& format) {
    return Command("display -p -t demo " + Quoted(format));
  }
  std::string Line(int row) {
    std::stringstream pane(Pane());
    std::string line;
    for (int i = 0; i <= row && std::getline(pane, line); ++i) {
    }
    return line;
  }
  // Waits until the pane shows the text (or, `shown` false, no longer
  // does); false after kTerminalWait.
  bool WaitFor(const std::string& text, bool shown = true) {
    return WaitUntil([&] { return (Pane().find(text) != std::string::npos) == shown; });
  }
  // Waits until the cursor is at the column and row; false after
  // kTerminalWait.
  bool WaitForCursor(int column, int row) {
    const std::string wanted = std::to_string(column) + "," + std::to_string(row) + "\n";
    return WaitUntil([&] { return Show("#{cursor_x},#{cursor_y}") == wanted; });
  }

 private:
  std::string socket_;
  std::filesystem::path config_;
};

}  // namespace test_support
