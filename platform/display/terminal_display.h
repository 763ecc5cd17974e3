// The terminal display, on ncursesw. The library's picture is the model;
// ncurses only draws it: code page 437 mapped to Unicode, the sixteen PC
// colours where the terminal has 256 (else eight, with bold for the bright
// foregrounds and a contrasting colour for text that would fold onto its
// background; on a monochrome terminal reverse video, with dark text on a
// light background underlined so that a field and its inverse differ), the
// picture centred on a larger terminal, a bar cursor for insert and a block
// for overwrite where the terminal can shape its cursor, and a redraw when
// the terminal is resized or Ctrl-L is pressed. Keys are read as bytes and
// decoded by the key decoder, with what the terminal description lists.
// The terminal is opened with newterm at the first picture or key, so a run
// that never shows a screen leaves it alone; it is restored whenever the
// display is released, when the display is destroyed, and on SIGINT,
// SIGTERM, SIGHUP and SIGQUIT while a screen is shown.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/chart_renderer.h"
#include "platform/display/display.h"
#include "platform/display/key_decoder.h"

struct screen;

namespace platform::display {

// The key table's name for what ncurses' keyname() gives a function key
// ("KEY_F(13)" is "S-F1", "kNXT5" is "C-PgDn"); empty for keys the library
// has no use for.
std::string KeyNameOfTerminalKey(std::string_view terminal_name);

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(std::FILE* input = stdin, std::FILE* output = stdout);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void Show(const devices::Picture& picture, bool screen_shown) override;
  // Charts go through libchafa (platform/display/chart_renderer.h); the
  // terminal is asked once, at the first chart, whether it shows pictures
  // (and how large a sixel picture may be), and its cell size in pixels at
  // the first chart and after a resize (from the window size, else from the
  // terminal's reports).
  void ShowGraphics(const devices::GraphicsFrame& frame, bool chart_shown) override;
  uint16_t ReadKey() override;
  void Release() override;
  bool on_terminal() const override { return true; }

 private:
  static constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

  // Opens the terminal, or raises a machine fault with a clear message when
  // the terminal type cannot be used.
  void Open();
  // Curses mode on and off, with the signal handlers that restore the
  // terminal and the cursor shape.
  void Enter();
  void Leave();
  std::vector<ListedKey> ListedKeys();
  void Draw();
  void Repaint();
  void DrawGraphics();
  display::PictureMethod AskPictureMethod();
  display::CellSize CellSize();
  // Sends a query that ends with a device attributes request and returns
  // what came back up to its answer, or up to a short wait without one.
  std::string AskTerminal(std::string_view query);
  // The curses attribute and colour pair of a PC attribute.
  void Style(uint8_t attribute, unsigned& attributes, short& pair);
  void ShapeCursor(int shape);
  // The next byte from the terminal, KEY_RESIZE, or ERR when none came
  // within `wait_ms` (negative: wait for one).
  int NextByte(int wait_ms);

  std::FILE* input_;
  std::FILE* output_;
  screen* screen_ = nullptr;
  bool active_ = false;  // in curses mode
  bool sixteen_colours_ = false;
  bool colours_ = false;
  std::vector<bool> pair_ready_;
  devices::Picture picture_;
  std::vector<devices::Cell> drawn_;  // what the terminal shows; empty: draw everything
  KeyDecoder decoder_;
  std::string pending_;  // bytes read and not yet decoded
  int escape_delay_ = 25;
  std::string cursor_shape_;  // the terminal's cursor-shape sequence (Ss), empty without one
  std::string cursor_reset_;  // its reset (Se)
  int shape_ = 0;             // the shape set; 0: the terminal's own
  bool mouse_ = false;        // the terminal reports the mouse while a screen is shown
  std::array<struct sigaction, kEndingSignals.size()> earlier_{};  // outside curses mode
  bool graphics_ = false;  // a chart is shown rather than the picture
  bool method_known_ = false;
  display::PictureMethod method_ = display::PictureMethod::kSymbols;
  display::PixelSize sixel_limit_;  // the largest sixel picture; {0, 0}: none told
  devices::GraphicsFrame frame_;
  bool cell_asked_ = false;        // the terminal reported its cells (or did not)
  display::CellSize cell_answer_;  // what it reported; {0, 0}: nothing
};

}  // namespace platform::display
