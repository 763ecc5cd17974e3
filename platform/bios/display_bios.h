// The video and keyboard services of the emulated PC's BIOS, as far as the
// screen library uses them, over one display:
//   the text video buffer at B800:0000 (character and attribute per cell,
//   row by row), with the geometry in the BIOS data area (40:4Ah columns,
//   40:84h rows less 1);
//   INT 10h: 01h cursor shape (CH bit 5 hides it; a start line of 4 or more
//   is the thin insert cursor), 02h set and 03h get the cursor position,
//   0Fh video state (AL mode 3, AH columns), 1130h font information
//   (DL rows less 1), FEh the video buffer's address in ES:DI, and FFh
//   "update the display from the video buffer" (AL = 1: a screen the user
//   is shown, AL = 2: hand the terminal back to console output);
//   INT 16h: 00h and 10h wait for a key (AX: scan code and character; a
//   mouse click is the word FF00h);
//   INT 33h: 03h the mouse's position, CX and DX the cell of the last
//   click times 8 (as a text-mode mouse driver counts);
//   the display shows the buffer as it stands before it waits;
//   the graphics adapter's functions (platform/bios/graphics_adapter.h):
//   in its graphics mode, FFh and the wait for a key show the adapter's
//   picture instead, and setting mode 3 shows the text screen again.
// A function not provided here is a machine fault, never a silent return.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bios/graphics_adapter.h"
#include "platform/devices/host_console.h"
#include "platform/display/display.h"
#include "platform/machine/machine.h"

namespace platform::bios {

inline constexpr uint16_t kVideoSegment = 0xB800;

class DisplayBios {
 public:
  // Installs INT 10h and INT 16h; rows 25 or 50, columns 80 or 132.
  DisplayBios(Machine& machine, display::Display& display, uint16_t rows, uint16_t columns);
  // Writes what the console held back (below) when no screen came.
  ~DisplayBios();
  DisplayBios(const DisplayBios&) = delete;
  DisplayBios& operator=(const DisplayBios&) = delete;

  void Int10(Registers& registers);
  void Int16(Registers& registers);
  void Int33(Registers& registers);

  // The video buffer as a picture, with the cursor.
  devices::Picture CurrentPicture();
  // Console output beside the display. On a terminal, console text before
  // the first screen is held back: dropped when a screen comes, written
  // when none does (at a console read, a report or the end of the run);
  // while a screen is shown, console text goes to the screen's last line (a
  // progress count counts there) until the screen is shown again, never to
  // the terminal under it. Otherwise each write first hands the terminal
  // back, and the display learns whether the run's last console line is
  // open. Headless runs write everything.
  devices::ConsoleSink ConsoleBeside();
  void FlushHeldConsole();
  GraphicsAdapter& adapter() { return adapter_; }

 private:
  [[noreturn]] void NotProvided(uint8_t interrupt, const Registers& registers);
  void ShowOnLastLine(std::string_view bytes);
  bool WriteToHost(devices::ConsoleStream stream, std::string_view bytes);
  void ScreenShown();

  Machine& machine_;
  display::Display& display_;
  GraphicsAdapter adapter_;
  uint16_t rows_;
  uint16_t columns_;
  uint8_t cursor_row_ = 0;
  uint8_t cursor_column_ = 0;
  uint16_t cursor_shape_ = 0x0607;
  bool screen_up_ = false;           // a text screen is shown and not handed back
  std::string console_line_;         // console text shown on the screen's last line
  bool console_line_ended_ = false;  // the next console character starts a new line
  bool screen_seen_ = false;         // a text screen was shown in this run
  std::vector<std::pair<devices::ConsoleStream, std::string>> held_;  // before the first screen
  std::function<bool(devices::ConsoleStream, std::string_view)> host_write_;
};

}  // namespace platform::bios
