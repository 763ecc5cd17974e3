/*
 * Stands in for a terminal by answering key requests from a list and writing what is shown to
 * files. Show and ShowGraphics share the screen log and the text logged last, which decides
 * whether the next screen is written.
 */
#include "platform/display/headless_display.h"

#include <cstdio>

#include "platform/display/keyboard.h"
#include "platform/display/png_image.h"
#include "platform/machine/memory.h"

namespace platform::display {

HeadlessDisplay::HeadlessDisplay(std::vector<uint16_t> keys,
                                 const std::filesystem::path& screen_log,
                                 const std::filesystem::path& chart_log)
    : keys_(std::move(keys)), log_path_(screen_log), chart_log_(chart_log) {
  if (!log_path_.empty()) log_.open(log_path_, std::ios::binary | std::ios::trunc);
}

void HeadlessDisplay::Show(const Picture& picture, bool screen_shown) {
  if (!screen_shown || !log_.is_open()) return;
  // A screen that reads as the one logged last (it differs in colours or
  // the cursor only) is not logged again.
  std::string text = PictureText(picture);
  // Each row adds at least a line end, so an empty last_logged_ equals no picture that has rows.
  if (text == last_logged_) return;
  log_ << "=== screen " << ++screens_logged_ << " (" << picture.rows << "x" << picture.columns
       << ") ===\n"
       << text;
  log_.flush();
  last_logged_ = std::move(text);
}

uint16_t HeadlessDisplay::ReadKey() {
  if (next_key_ < keys_.size()) return keys_[next_key_++];
  // With a limit of 64, the 65th request after the script throws.
  if (++quit_keys_ > kQuitKeysAfterScript)
    throw MachineFault("the key script has run out and the program keeps asking for keys");
  return kQuitKeyWord;
}

void HeadlessDisplay::ShowGraphics(const GraphicsFrame& frame, bool chart_shown) {
  if (!chart_shown || chart_log_.empty()) return;
  char name[16];
  // The number goes up even if writing fails, so later charts keep their own names.
  std::snprintf(name, sizeof name, "CHART%03u.PNG", ++charts_logged_);
  const bool written = WritePngFile(frame, chart_log_ / name);
  if (!log_.is_open()) return;
  log_ << "=== chart " << charts_logged_ << ": " << (written ? "" : "not written: ") << name
       << " ===\n";
  log_.flush();
  // Makes the next screen count as new, even if it repeats the one before the chart.
  last_logged_.clear();
}

}  // namespace platform::display
