/*
 * Takes keys from a list and writes shown screens and charts to files. Show and ShowGraphics share
 * one log stream and the text last logged, which decides whether the next screen is written. Both
 * pass through FlushLog, which closes the stream at the first failed write, so that later calls
 * find it closed and skip it.
 */
#include "platform/display/headless_display.h"

#include <cstdio>

#include "platform/devices/keyboard.h"
#include "platform/devices/png_image.h"
#include "platform/devices/svg_image.h"

namespace platform::display {

HeadlessDisplay::HeadlessDisplay(std::vector<uint16_t> keys,
                                 const std::filesystem::path& screen_log,
                                 const std::filesystem::path& chart_log)
    : keys_(std::move(keys)), log_path_(screen_log), chart_log_(chart_log) {
  if (!log_path_.empty()) log_.open(log_path_, std::ios::binary | std::ios::trunc);
}

void HeadlessDisplay::Show(const devices::Picture& picture, bool screen_shown) {
  if (!screen_shown || !log_.is_open()) return;
  // A screen that reads as the one logged last (it differs in colours or
  // the cursor only) is not logged again.
  std::string text = devices::PictureText(picture);
  if (text == last_logged_) return;
  log_ << "=== screen " << ++screens_logged_ << " (" << picture.rows << "x" << picture.columns
       << ") ===\n"
       << text;
  FlushLog();
  last_logged_ = std::move(text);
}

void HeadlessDisplay::FlushLog() {
  log_.flush();
  if (log_) return;
  log_.close();
  NoteFailure("the screen log " + log_path_.string() + " could not be written (is the disk full?)");
  std::error_code ignored;
  // Judged without following links, so a symbolic link or a device given as the log stays in
  // place.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(log_path_, ignored)))
    std::filesystem::remove(log_path_, ignored);
}

void HeadlessDisplay::NoteFailure(const std::string& failure) {
  if (log_failure_.empty()) log_failure_ = failure;
}

uint16_t HeadlessDisplay::ReadKey() {
  if (next_key_ < keys_.size()) return keys_[next_key_++];
  // The 65th request after the script's last key throws; the 64 before it get the quit key.
  if (++quit_keys_ > kQuitKeysAfterScript) throw KeyScriptEnded();
  return devices::kQuitKeyWord;
}

void HeadlessDisplay::ShowGraphics(const devices::GraphicsFrame& frame, bool chart_shown) {
  if (!chart_shown || chart_log_.empty()) return;
  char name[16], vector_name[16];
  ++charts_logged_;
  std::snprintf(name, sizeof name, "CHART%03u.PNG", charts_logged_);
  std::snprintf(vector_name, sizeof vector_name, "CHART%03u.SVG", charts_logged_);
  bool written = true;
  for (const char* file : {name, vector_name}) {
    const std::filesystem::path path = chart_log_ / file;
    // Compares pointers, not text: the first array goes to the PNG writer, the second to the SVG
    // writer.
    if (file == name ? devices::WritePngFile(frame, path) : devices::WriteSvgFile(frame, path))
      continue;
    written = false;
    NoteFailure("the chart " + path.string() + " could not be written (is the disk full?)");
  }
  if (!log_.is_open()) return;
  log_ << "=== chart " << charts_logged_ << ": " << (written ? "" : "not written: ") << name
       << " ===\n";
  FlushLog();
  // Forgotten so that the same screen, shown again after the chart, is logged again.
  last_logged_.clear();
}

}  // namespace platform::display
