// COMMAND: the DOS command shell of the emulated PC. A program that runs it
// as a child hands the terminal to the user's own shell ($SHELL, else
// /bin/sh), started without arguments in the host directory behind the
// current DOS directory, after one line saying that "exit" returns; when
// that shell ends, the terminal goes back to the display and the screen is
// drawn again. Nothing of the command tail is run: whatever a program put
// there (possibly text that came from a data file) never reaches a host
// shell. Without a terminal (a headless run) it returns at once.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/machine/image.h"

namespace platform::command {

inline constexpr std::string_view kReturnLine = "Type exit to return to Quorvex.";

// What the shell needs from the host side of the PC. A host whose
// on_terminal is empty or answers false is headless.
struct ShellHost {
  std::function<bool()> on_terminal;
  // The host directory behind the current drive's current directory.
  std::function<std::filesystem::path()> current_directory;
  // Gives the terminal to console output, and takes it back with the
  // current screen drawn in full.
  std::function<void()> release_terminal;
  std::function<void()> redraw;
};

// Writes the line on the terminal, then runs the user's shell in the
// directory with no arguments and waits for it, keeping interrupt and quit
// keys for the shell. The shell's exit status; -1 when it could not be run.
int RunHostShell(const std::filesystem::path& directory, std::string_view line);

// The image "COMMAND" in the file COMMAND.COM.
ImageDescription CommandImage(ShellHost host);

}  // namespace platform::command
