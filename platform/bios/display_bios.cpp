/*
 * Answers the PC's video, keyboard and mouse interrupts from a text buffer in emulated memory.
 * Programs write cells straight into that buffer, and the display sees them when CurrentPicture
 * copies the buffer at an update call, a key wait, a console line or a return to text mode.
 * Console output competes for the same terminal: screen_up_ and screen_seen_ decide whether text
 * is held, drawn on the last row or sent to the host. ConsoleBeside supplies the host writer that
 * every later flush uses.
 */
#include "platform/bios/display_bios.h"

#include <unistd.h>

#include <cstdio>

namespace platform::bios {
namespace {

// Where the PC's ROM keeps the two handlers.
constexpr FarPtr kVideoEntry = MakeFar(0xF000, 0xF065);
constexpr FarPtr kKeyboardEntry = MakeFar(0xF000, 0xE82E);
// The mouse driver's entry (INT 33h), in the same ROM segment.
constexpr FarPtr kMouseEntry = MakeFar(0xF000, 0xE000);
// A text-mode mouse position counts 8 for each cell.
constexpr uint16_t kMouseCellSize = 8;
constexpr FarPtr kColumnsWord = MakeFar(0x0040, 0x004A);
constexpr FarPtr kLastRowByte = MakeFar(0x0040, 0x0084);

}  // namespace

DisplayBios::DisplayBios(Machine& machine, display::Display& display, uint16_t rows,
                         uint16_t columns)
    : machine_(machine),
      display_(display),
      adapter_(machine.memory()),
      rows_(rows),
      columns_(columns) {
  Memory& memory = machine_.memory();
  memory.SetWord(kColumnsWord, columns_);
  memory.SetByte(kLastRowByte, static_cast<uint8_t>(rows_ - 1));
  const FarPtr buffer = MakeFar(kVideoSegment, 0);
  // Each word is a blank cell: the low byte 20h is the space, the high byte 07h its attribute.
  // Even 50 rows of 132 columns end at offset 13198, so the 16-bit offset holds.
  for (uint32_t cell = 0; cell < static_cast<uint32_t>(rows_) * columns_; ++cell)
    memory.SetWord(buffer.Plus(static_cast<uint16_t>(2 * cell)), 0x0720);
  // The bound handlers capture this object, so it has to stay alive for as long as the machine can
  // raise these interrupts.
  machine_.BindRegisterProcedure(kVideoEntry, [this](Registers& r) { Int10(r); });
  machine_.BindRegisterProcedure(kKeyboardEntry, [this](Registers& r) { Int16(r); });
  machine_.SetVector(0x10, kVideoEntry);
  machine_.SetVector(0x16, kKeyboardEntry);
  machine_.BindRegisterProcedure(kMouseEntry, [this](Registers& r) { Int33(r); });
  machine_.SetVector(0x33, kMouseEntry);
}

void DisplayBios::Int33(Registers& r) {
  // Function 03h: no button held now; CX, DX the cell of the last click.
  if (r.ax.x != 0x0003) NotProvided(0x33, r);
  const display::Display::CellPosition click = display_.last_click();
  r.bx.x = 0;
  // A click in column 79, row 24 is reported as CX = 632, DX = 192; dividing by 8 gives the cell
  // back.
  r.cx.x = static_cast<uint16_t>(click.column * kMouseCellSize);
  r.dx.x = static_cast<uint16_t>(click.row * kMouseCellSize);
}

namespace {
// Console text on a screen's last line: black on grey.
constexpr uint8_t kConsoleLineAttribute = 0x70;
}  // namespace

devices::Picture DisplayBios::CurrentPicture() {
  devices::Picture picture;
  picture.rows = rows_;
  picture.columns = columns_;
  const uint32_t cells = static_cast<uint32_t>(rows_) * columns_;
  auto bytes = machine_.memory().Bytes(MakeFar(kVideoSegment, 0), 2 * cells);
  picture.cells.resize(cells);
  for (uint32_t i = 0; i < cells; ++i)
    picture.cells[i] = devices::Cell{bytes[2 * i], bytes[2 * i + 1]};
  picture.cursor_row = cursor_row_;
  picture.cursor_column = cursor_column_;
  // The start line is in the high byte. The initial shape 0607h gives 6: bit 5 is clear, so the
  // cursor is visible, and 6 is at least 4, so it is the insert cursor. A shape of 2000h hides it.
  const uint8_t start = static_cast<uint8_t>(cursor_shape_ >> 8);
  picture.cursor_visible = (start & 0x20) == 0;
  picture.insert_cursor = (start & 0x1F) >= 4;
  return picture;
}

void DisplayBios::NotProvided(uint8_t interrupt, const Registers& r) {
  char text[96];
  std::snprintf(text, sizeof text, "INT %02Xh function AX=%04Xh is not provided by this BIOS",
                interrupt, r.ax.x);
  // Callers rely on this throw: Int33 and Int16 carry on after the call with no return of their
  // own.
  throw MachineFault(text);
}

void DisplayBios::Int10(Registers& r) {
  bool mode_changed = false;
  // The adapter gets the first look at each call. A mode it refuses also comes back false, finds
  // no case below and ends in NotProvided.
  if (adapter_.Handle(r, mode_changed)) {
    if (mode_changed && !adapter_.graphics()) display_.Show(CurrentPicture(), false);
    return;
  }
  switch (r.ax.hi()) {
    case 0x01:
      cursor_shape_ = r.cx.x;
      return;
    case 0x02:
      cursor_row_ = r.dx.hi();
      cursor_column_ = r.dx.lo();
      return;
    case 0x03:
      r.dx.set_hi(cursor_row_);
      r.dx.set_lo(cursor_column_);
      r.cx.x = cursor_shape_;
      return;
    case 0x0F:
      r.ax.set_lo(adapter_.mode());
      r.ax.set_hi(static_cast<uint8_t>(columns_));
      r.bx.set_hi(0);
      return;
    case 0x11:
      if (r.ax.lo() != 0x30) break;
      r.dx.set_lo(static_cast<uint8_t>(rows_ - 1));
      // CX is the character height in scan lines: 8 when more than 25 rows are shown, otherwise
      // 16.
      r.cx.x = rows_ > 25 ? 8 : 16;
      return;
    case 0xFE:
      r.es = kVideoSegment;
      r.di = 0;
      return;
    case 0xFF:
      // A new screen or a release ends the old console line, so later console text is not appended
      // to it.
      console_line_.clear();
      if (r.ax.lo() == 2) {
        display_.Release();
        screen_up_ = false;
      } else if (adapter_.graphics()) {
        display_.ShowGraphics(adapter_.frame(), r.ax.lo() == 1);
      } else {
        display_.Show(CurrentPicture(), r.ax.lo() == 1);
        ScreenShown();
      }
      return;
    default:
      break;
  }
  NotProvided(0x10, r);
}

void DisplayBios::Int16(Registers& r) {
  if (r.ax.hi() != 0x00 && r.ax.hi() != 0x10) NotProvided(0x16, r);
  // The picture goes out before ReadKey, so the user answers what the program last drew even if it
  // never asked for an update.
  if (adapter_.graphics()) {
    display_.ShowGraphics(adapter_.frame(), false);
  } else {
    display_.Show(CurrentPicture(), false);
    ScreenShown();
  }
  r.ax.x = display_.ReadKey();
}

DisplayBios::~DisplayBios() { FlushHeldConsole(); }

devices::ConsoleSink DisplayBios::ConsoleBeside() {
  devices::ConsoleSink host = devices::HostConsole();
  // The host's writer stays in this object because held text is also written outside the sink, at
  // a flush or in the destructor.
  host_write_ = std::move(host.write);
  return devices::ConsoleSink{
      .write =
          [this](devices::ConsoleStream stream, std::string_view bytes) {
            // Headless and graphics output goes straight to the host. On a text terminal the last
            // row takes it while a screen is up, and it is held until the first screen; after a
            // release it goes to the host again.
            if (display_.on_terminal() && !adapter_.graphics()) {
              if (screen_up_) {
                ShowOnLastLine(bytes);
                return true;
              }
              if (!screen_seen_) {
                // The bytes are copied, since the view need not outlive this call.
                held_.emplace_back(stream, std::string(bytes));
                return true;
              }
            }
            return WriteToHost(stream, bytes);
          },
      .read =
          [this, read = std::move(host.read)](std::span<uint8_t> into) {
            // What the run asks for is shown first.
            FlushHeldConsole();
            // The flush releases the terminal only when something was held, so it is released here
            // in any case before reading.
            display_.Release();
            screen_up_ = false;
            return read(into);
          },
      .flush = std::move(host.flush),
  };
}

bool DisplayBios::WriteToHost(devices::ConsoleStream stream, std::string_view bytes) {
  display_.Release();
  screen_up_ = false;
  const bool written = host_write_(stream, bytes);
  display_.ConsoleWritten(stream == devices::ConsoleStream::kError ? STDERR_FILENO : STDOUT_FILENO,
                          bytes);
  return written;
}

void DisplayBios::FlushHeldConsole() {
  std::vector<std::pair<devices::ConsoleStream, std::string>> held;
  // Emptying the member first means that a write which throws cannot leave text to be written a
  // second time.
  held.swap(held_);
  for (const auto& [stream, bytes] : held) WriteToHost(stream, bytes);
}

void DisplayBios::ScreenShown() {
  screen_up_ = true;
  // What came before the first screen was the loading: the screen says
  // the rest.
  screen_seen_ = true;
  held_.clear();
}

void DisplayBios::ShowOnLastLine(std::string_view bytes) {
  // A carriage return or a line end starts the line again with the next
  // character, so the line shows the latest text, a count in its place.
  for (const char c : bytes) {
    // Clearing waits for the next character, so a finished line stays readable: "10%\r" still
    // shows 10%, and a following "20%" replaces it.
    if (c == '\r' || c == '\n') {
      console_line_ended_ = true;
      continue;
    }
    if (console_line_ended_) console_line_.clear();
    console_line_ended_ = false;
    console_line_ += c;
  }
  devices::Picture picture = CurrentPicture();
  // Text wider than the screen keeps its end: of 100 characters on 80 columns, the last 80 are
  // shown.
  const size_t shown = std::min<size_t>(console_line_.size(), columns_);
  const std::string_view tail =
      std::string_view(console_line_).substr(console_line_.size() - shown);
  // Only the copied picture is changed. The program's video buffer keeps its own last row, which
  // comes back when the screen is next shown.
  devices::Cell* row = &picture.cells[static_cast<size_t>(rows_ - 1) * columns_];
  for (uint16_t column = 0; column < columns_; ++column)
    row[column] = devices::Cell{static_cast<uint8_t>(column < tail.size() ? tail[column] : ' '),
                                kConsoleLineAttribute};
  display_.Show(picture, false);
}

}  // namespace platform::bios
