// The headless display: the picture stays in the emulated PC's video
// buffer, keys come from a key script, and every screen shown is appended to the screen log as
// plain text (once, when it reads the same as the one before). Once the script has run out, each
// key asked for is the quit key, so that a run always ends; a program that keeps asking long after
// that (an unsaved edit whose question the quit key does not answer) is stopped by
// KeyScriptEnded. Every chart shown is written to the
// chart log directory as CHART001.PNG, CHART002.PNG, ..., each with its
// drawing record beside it as CHART001.SVG, ..., and the screen log gets a
// line naming the PNG file. A log that cannot be written (a full disk)
// leaves no partial file: a chart file is removed, and so is a screen log
// that is a regular file, which is not written again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace platform::display {

// Thrown by ReadKey when a program keeps asking for keys long after the key
// script ended; the root loader stops the run with its own status. Like a
// process's termination it unwinds the whole program, so it does not derive
// from std::exception.
class KeyScriptEnded {};

class HeadlessDisplay : public Display {
 public:
  // Quit keys handed over after the script before the run is stopped.
  static constexpr unsigned kQuitKeysAfterScript = 64;

  // An empty log path keeps no log. The log is created (emptied) here.
  HeadlessDisplay(std::vector<uint16_t> keys, const std::filesystem::path& screen_log,
                  const std::filesystem::path& chart_log = {});

  bool log_open() const { return log_path_.empty() || log_.is_open(); }

  void Show(const devices::Picture& picture, bool screen_shown) override;
  void ShowGraphics(const devices::GraphicsFrame& frame, bool chart_shown) override;
  uint16_t ReadKey() override;
  void Release() override {}
  std::string log_failure() const override { return log_failure_; }

 private:
  std::vector<uint16_t> keys_;
  size_t next_key_ = 0;
  unsigned quit_keys_ = 0;
  std::filesystem::path log_path_;
  std::ofstream log_;
  unsigned screens_logged_ = 0;
  std::filesystem::path chart_log_;
  unsigned charts_logged_ = 0;
  std::string last_logged_;
  std::string log_failure_;  // the first failure

  // Flushes the screen log; a failed write ends it.
  void FlushLog();
  void NoteFailure(const std::string& failure);
};

}  // namespace platform::display
