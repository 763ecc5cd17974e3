// What Tamsolin's screens are shown on. The library composes a picture of
// character-and-attribute cells (platform/devices/picture.h) in the PC's
// text video buffer; a display shows that picture and hands over keys
// as BIOS keyboard words. Two displays share this interface: the terminal
// (ncursesw) and the headless one (the picture in memory, keys from a
// script, every screen shown appended to a log). One factory picks one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/graphics_frame.h"
#include "platform/devices/picture.h"

namespace platform::display {

class Display {
 public:
  // Ends the console line left open (below).
  virtual ~Display();

  // Shows the picture. `screen_shown` marks a picture that is a screen the
  // user is shown (a screen to edit, a message window, a menu), as opposed
  // to a redraw while keys are typed; the headless display logs those.
  virtual void Show(const devices::Picture& picture, bool screen_shown) = 0;
  // Shows the graphics adapter's picture (a chart); `chart_shown` marks a
  // chart the user is shown, which the headless display keeps as a file.
  virtual void ShowGraphics(const devices::GraphicsFrame& frame, bool chart_shown) = 0;
  // Waits for one key and returns its BIOS keyboard word.
  virtual uint16_t ReadKey() = 0;
  // Gives the terminal back to plain console output until the next Show.
  virtual void Release() = 0;
  // Whether the display draws on the host's terminal (so that console
  // output must first get the terminal back).
  virtual bool on_terminal() const { return false; }
  // What could not be written of the screen log or the chart log (a full
  // disk), in one line; empty when everything was.
  virtual std::string log_failure() const { return {}; }

  // Console text written to the host beside the display, and the end of the
  // run's console output: a line left open on a terminal gets its line end,
  // so that the shell's prompt does not overwrite it.
  void ConsoleWritten(int descriptor, std::string_view bytes);
  void EndConsoleLine();

  // The picture's cell of the last mouse click (ReadKey gave
  // kMouseClickWord), row and column from 0.
  struct CellPosition {
    uint16_t row = 0, column = 0;
  };
  CellPosition last_click() const { return last_click_; }

 protected:
  void set_last_click(CellPosition cell) { last_click_ = cell; }

 private:
  CellPosition last_click_;
  int console_descriptor_ = -1;  // where the last console text went
  bool console_line_open_ = false;
};

struct DisplayOptions {
  bool headless = false;
  std::string key_script;            // headless: the script's text
  std::filesystem::path screen_log;  // headless: empty for no log
  std::filesystem::path chart_log;   // headless: directory for CHART001.PNG, ...; empty: none
  uint16_t rows = 25;                // 25 or 50
  uint16_t columns = 80;             // 80 or 132
};

// The terminal display when one is wanted and standard input and output are
// terminals, else the headless one. Empty with `error` set when the
// terminal cannot show screens (TERM unset, unknown, or unable to place the
// cursor), the key script does not read or the log cannot be created.
// `notice` tells a run that turns headless without a key script because
// standard input or output is not a terminal.
std::unique_ptr<Display> MakeDisplay(const DisplayOptions& options, std::string& error,
                                     std::string& notice);

}  // namespace platform::display
