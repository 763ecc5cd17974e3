// The terminal display, on ncursesw. The library's picture is the model;
// ncurses only draws it: code page 437 mapped to Unicode, the sixteen PC
// colours where the terminal has 256 (else eight, with bold for the bright
// foregrounds), function keys with and without Shift and Ctrl, Alt letters
// (Esc followed by the letter), and a redraw when the terminal is resized.
// The terminal is opened with newterm at the first picture or key, so a run
// that never shows a screen leaves it alone, and it is restored whenever the
// display is released and when the display is destroyed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/display.h"

struct screen;

namespace platform::display {

// The key table's name for what ncurses' keyname() gives a function key
// ("KEY_F(13)" is "S-F1", "kNXT5" is "C-PgDn"); empty for keys the library
// has no use for.
std::string KeyNameOfTerminalKey(std::string_view terminal_name);

class TerminalDisplay : public Display {
 public:
  TerminalDisplay() = default;
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void Show(const Picture& picture, bool screen_shown) override;
  uint16_t ReadKey() override;
  void Release() override;
  bool on_terminal() const override { return true; }

 private:
  // Opens the terminal, or raises a machine fault with a clear message when
  // the terminal type cannot be used.
  void Open();
  void Draw();
  // The curses attribute and colour pair of a PC attribute.
  void Style(uint8_t attribute, unsigned& attributes, short& pair);
  uint16_t WordOfCharacter(uint32_t character);
  uint16_t WordOfKey(int key);

  screen* screen_ = nullptr;
  bool active_ = false;  // in curses mode
  bool sixteen_colours_ = false;
  bool colours_ = false;
  std::vector<bool> pair_ready_;
  Picture picture_;
  std::vector<Cell> drawn_;  // what the terminal shows; empty: draw everything
};

}  // namespace platform::display
