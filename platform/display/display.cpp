/*
 * Chooses between the terminal and a scripted headless run, and tracks whether console text
 * stopped in the middle of a line. A terminal that cannot show screens is an error, not a reason
 * to go headless, and on a terminal the key script and logs go unused. ConsoleWritten records the
 * state that EndConsoleLine acts on, at the latest from the destructor.
 */
#include "platform/display/display.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/display/headless_display.h"
#include "platform/display/key_script.h"
#include "platform/display/terminal_display.h"
#include "platform/display/terminal_type.h"

namespace platform::display {

std::unique_ptr<Display> MakeDisplay(const DisplayOptions& options, std::string& error,
                                     std::string& notice) {
  if (!options.headless) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      error = TerminalProblem(std::getenv("TERM"), STDOUT_FILENO);
      if (!error.empty()) return nullptr;
      return std::make_unique<TerminalDisplay>();
    }
    if (options.key_script.empty())
      notice =
          "standard input or output is not a terminal, so the run is headless; without "
          "--keys SCRIPT it quits at its first screen";
  }
  std::vector<uint16_t> keys;
  if (!ParseKeyScript(options.key_script, keys, error)) return nullptr;
  auto display =
      std::make_unique<HeadlessDisplay>(std::move(keys), options.screen_log, options.chart_log);
  if (!display->log_open()) {
    error = "cannot create the screen log " + options.screen_log.string();
    return nullptr;
  }
  if (!options.chart_log.empty()) {
    // A chart log directory that does not exist yet is made.
    std::error_code failed;
    // The error code only keeps this call from throwing; the check below decides, and also catches
    // a path that names a file.
    std::filesystem::create_directories(options.chart_log, failed);
    if (!std::filesystem::is_directory(options.chart_log)) {
      error = "the chart log " + options.chart_log.string() + " is not a directory";
      return nullptr;
    }
  }
  return display;
}

Display::~Display() { EndConsoleLine(); }

void Display::ConsoleWritten(int descriptor, std::string_view bytes) {
  if (bytes.empty()) return;
  console_descriptor_ = descriptor;
  console_line_open_ = bytes.back() != '\n';
}

void Display::EndConsoleLine() {
  if (!console_line_open_) return;
  // Cleared here so that a second call, such as the destructor's, adds no further line end.
  console_line_open_ = false;
  if (isatty(console_descriptor_)) (void)::write(console_descriptor_, "\n", 1);
}

}  // namespace platform::display
