#include "platform/display/terminal_display.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/devices/keyboard.h"
#include "platform/display/terminal_type.h"
#include "platform/machine/code_page.h"
#include "platform/machine/memory.h"

namespace platform::display {
namespace {

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, grey) in
// curses' order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Cursor shapes of the terminals' cursor-shape sequence: a steady block and
// a steady bar.
constexpr int kBlockShape = 2;
constexpr int kBarShape = 6;
// How long a terminal has to answer a query.
constexpr int kAnswerWaitMs = 300;

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// ncursesw draws the line characters only under a UTF-8 locale; without one
// they vanish. The user's character set first, then the usual UTF-8 ones;
// only the character classes change, so numbers and case folding elsewhere
// keep the C locale's rules.
void ChooseLocale() {
  std::setlocale(LC_CTYPE, "");
  if (Utf8Locale()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) != nullptr && Utf8Locale()) return;
}

std::string FunctionKey(int n) {
  if (n >= 1 && n <= 12) return "F" + std::to_string(n);
  if (n >= 13 && n <= 24) return "S-F" + std::to_string(n - 12);
  if (n >= 25 && n <= 36) return "C-F" + std::to_string(n - 24);
  return {};
}

// A string capability of the current terminal; empty when it has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) ? value : "";
}

void Write(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// A signal that ends the run while a screen is shown: the terminal gets its
// modes, its normal screen and its cursor back, then the signal ends the
// run as it would have without the display. Only ncurses' own state is
// used, as ncurses' handlers do.
// Mouse reporting on (clicks and the wheel, SGR 1006 form) and off.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";
// Whether the signal handler switches mouse reporting off.
volatile sig_atomic_t mouse_reporting = 0;

void RestoreTerminalAndEnd(int signal) {
  if (!isendwin()) {
    if (mouse_reporting) Write(STDOUT_FILENO, kMouseOff);
    endwin();
    const char* reset = tigetstr("Se");
    if (reset != nullptr && reset != reinterpret_cast<const char*>(-1)) Write(STDOUT_FILENO, reset);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

std::string KeyNameOfTerminalKey(std::string_view name) {
  struct Pair {
    std::string_view terminal, key;
  };
  static constexpr Pair kNames[] = {
      {"KEY_UP", "Up"},       {"KEY_DOWN", "Down"},      {"KEY_LEFT", "Left"},
      {"KEY_RIGHT", "Right"}, {"KEY_HOME", "Home"},      {"KEY_END", "End"},
      {"KEY_A1", "Home"},     {"KEY_C1", "End"},         {"KEY_FIND", "Home"},
      {"KEY_SELECT", "End"},  {"KEY_PPAGE", "PgUp"},     {"KEY_NPAGE", "PgDn"},
      {"KEY_A3", "PgUp"},     {"KEY_C3", "PgDn"},        {"kPRV5", "C-PgUp"},
      {"kNXT5", "C-PgDn"},    {"KEY_IC", "Ins"},         {"KEY_DC", "Del"},
      {"KEY_BTAB", "S-Tab"},  {"KEY_BACKSPACE", "Bksp"}, {"KEY_ENTER", "Enter"},
  };
  for (const Pair& pair : kNames)
    if (pair.terminal == name) return std::string(pair.key);
  if (name.starts_with("KEY_F(") && name.ends_with(")")) {
    const std::string digits(name.substr(6, name.size() - 7));
    char* end = nullptr;
    const long n = std::strtol(digits.c_str(), &end, 10);
    if (!digits.empty() && *end == '\0') return FunctionKey(static_cast<int>(n));
  }
  return {};
}

TerminalDisplay::TerminalDisplay(std::FILE* input, std::FILE* output)
    : input_(input), output_(output), escape_delay_(EscapeDelay(std::getenv("ESCDELAY"))) {}

TerminalDisplay::~TerminalDisplay() {
  if (screen_ != nullptr) {
    Leave();
    delscreen(screen_);
  }
}

void TerminalDisplay::Open() {
  if (screen_ != nullptr) {
    if (!active_) {
      // Back from console output: curses resumes on the next refresh, and
      // the terminal no longer shows what was drawn.
      clearok(stdscr, TRUE);
      drawn_.clear();
      Enter();
    }
    return;
  }
  ChooseLocale();
  // newterm puts handlers of its own on SIGINT and SIGTERM; the display's
  // take their place while a screen is shown, the run's own ones otherwise.
  for (size_t i = 0; i < kEndingSignals.size(); ++i)
    sigaction(kEndingSignals[i], nullptr, &earlier_[i]);
  screen_ = newterm(nullptr, output_, input_);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    throw MachineFault(std::string("the terminal cannot show screens (TERM=") +
                       (term != nullptr ? term : "unset") + "); " + kTerminalAdvice);
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  decoder_ = KeyDecoder(ListedKeys());
  // Mouse reports (SGR 1006) where the terminal description has a mouse.
  mouse_ = !Capability("kmous").empty();
  mouse_reporting = mouse_;
  cursor_shape_ = Capability("Ss");
  cursor_reset_ = Capability("Se");
  colours_ = has_colors();
  if (colours_) {
    start_color();
    sixteen_colours_ = COLORS >= 16 && COLOR_PAIRS > 256;
    pair_ready_.assign(static_cast<size_t>(sixteen_colours_ ? 257 : 65), false);
  }
  Enter();
}

// What the terminal description lists for the keys: ncurses knows the
// sequences once keypad mode was on; the keys are then read as bytes.
std::vector<ListedKey> TerminalDisplay::ListedKeys() {
  keypad(stdscr, TRUE);
  std::vector<ListedKey> listed;
  for (int code = KEY_MIN; code < KEY_MAX + 512; ++code) {
    char* sequence = keybound(code, 0);
    if (sequence == nullptr) continue;
    const char* name = keyname(code);
    const uint16_t word = name != nullptr ? devices::KeyWordOfName(KeyNameOfTerminalKey(name)) : 0;
    if (word != 0) listed.push_back({sequence, word});
    std::free(sequence);
  }
  keypad(stdscr, FALSE);
  return listed;
}

void TerminalDisplay::Enter() {
  active_ = true;
  if (mouse_) Write(fileno(output_), kMouseOn);
  struct sigaction restore = {};
  restore.sa_handler = RestoreTerminalAndEnd;
  sigemptyset(&restore.sa_mask);
  for (const int signal : kEndingSignals) sigaction(signal, &restore, nullptr);
}

void TerminalDisplay::Leave() {
  if (!active_) return;
  ShapeCursor(0);
  if (mouse_) Write(fileno(output_), kMouseOff);
  endwin();
  std::fflush(output_);
  for (size_t i = 0; i < kEndingSignals.size(); ++i)
    sigaction(kEndingSignals[i], &earlier_[i], nullptr);
  active_ = false;
}

void TerminalDisplay::Release() {
  if (screen_ != nullptr) Leave();
}

void TerminalDisplay::ShapeCursor(int shape) {
  if (shape == shape_ || cursor_shape_.empty()) return;
  const std::string sequence =
      shape != 0
          ? std::string(tiparm(cursor_shape_.c_str(), shape))
          : (cursor_reset_.empty() ? std::string(tiparm(cursor_shape_.c_str(), 0)) : cursor_reset_);
  std::fflush(output_);
  Write(fileno(output_), sequence);
  shape_ = shape;
}

void TerminalDisplay::Style(uint8_t attribute, unsigned& attributes, short& pair) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;
  attributes = 0;
  pair = 0;
  if (!colours_) {
    if (background != 0) attributes |= A_REVERSE;
    if (foreground & 8) attributes |= A_BOLD;
    // An attribute and its inverse (the field being edited) differ.
    if (background != 0 && (background & 7) > (foreground & 7)) attributes |= A_UNDERLINE;
    return;
  }
  if (sixteen_colours_) {
    pair = static_cast<short>(1 + background * 16 + foreground);
    if (!pair_ready_[pair]) {
      init_pair(pair, static_cast<short>(kCursesColour[foreground & 7] + (foreground & 8)),
                static_cast<short>(kCursesColour[background & 7] + (background & 8)));
      pair_ready_[pair] = true;
    }
    return;
  }
  if (foreground & 8) attributes |= A_BOLD;
  int shown = foreground & 7;
  // Colour X on X + 8 folds onto one colour: the text gets a contrasting one.
  if (shown == (background & 7) && foreground != background) {
    constexpr bool kDark[8] = {true, true, false, false, true, true, false, false};
    shown = kDark[background & 7] ? 7 : 0;
  }
  const int index = 1 + (background & 7) * 8 + shown;
  if (index >= COLOR_PAIRS) {
    // The one combination eight-colour terminals have no pair for.
    attributes |= A_REVERSE;
    return;
  }
  pair = static_cast<short>(index);
  if (!pair_ready_[pair]) {
    init_pair(pair, kCursesColour[shown], kCursesColour[background & 7]);
    pair_ready_[pair] = true;
  }
}

void TerminalDisplay::Draw() {
  const int height = getmaxy(stdscr);
  const int width = getmaxx(stdscr);
  const int rows = std::min<int>(height, picture_.rows);
  const int columns = std::min<int>(width, picture_.columns);
  // A larger terminal shows the screen in its middle.
  const int top = std::max(0, (height - picture_.rows) / 2);
  const int left = std::max(0, (width - picture_.columns) / 2);
  const bool full = drawn_.size() != picture_.cells.size();
  if (full) {
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    drawn_.assign(picture_.cells.size(), devices::Cell{0, 0});
  }
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const size_t at = static_cast<size_t>(row) * picture_.columns + column;
      const devices::Cell cell = picture_.cells[at];
      if (!full && drawn_[at] == cell) continue;
      drawn_[at] = cell;
      unsigned attributes = 0;
      short pair = 0;
      Style(cell.attribute, attributes, pair);
      wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)), 0};
      cchar_t drawn;
      setcchar(&drawn, text, attributes, pair, nullptr);
      mvwadd_wch(stdscr, top + row, left + column, &drawn);
    }
  }
  if (height < picture_.rows || width < picture_.columns) {
    char note[96];
    std::snprintf(note, sizeof note, " the terminal is %dx%d; this screen needs %dx%d ", width,
                  height, picture_.columns, picture_.rows);
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, height - 1, 0, note, width - 1);
    wattrset(stdscr, A_NORMAL);
    drawn_.clear();  // the note covers cells: draw them all next time
  }
  const bool cursor_inside = picture_.cursor_row < rows && picture_.cursor_column < columns;
  const bool cursor_shown = picture_.cursor_visible && cursor_inside;
  curs_set(cursor_shown ? (picture_.insert_cursor ? 1 : 2) : 0);
  if (cursor_inside) wmove(stdscr, top + picture_.cursor_row, left + picture_.cursor_column);
  wrefresh(stdscr);
  if (cursor_shown) ShapeCursor(picture_.insert_cursor ? kBarShape : kBlockShape);
}

void TerminalDisplay::Repaint() {
  cell_asked_ = false;  // a new font resizes the window too
  clearok(curscr, TRUE);
  drawn_.clear();
  if (graphics_)
    DrawGraphics();
  else
    Draw();
}

void TerminalDisplay::Show(const devices::Picture& picture, bool) {
  Open();
  if (graphics_) {
    // Back from a chart: every cell is drawn again over it.
    graphics_ = false;
    clearok(stdscr, TRUE);
    drawn_.clear();
  }
  picture_ = picture;
  Draw();
}

void TerminalDisplay::ShowGraphics(const devices::GraphicsFrame& frame, bool) {
  Open();
  if (!method_known_) {
    method_ = AskPictureMethod();
    if (method_ == display::PictureMethod::kSixels) {
      sixel_limit_ = display::SixelLimitOfAnswer(AskTerminal(display::SixelLimitQuery()));
      // xterm puts its version in the environment of what it runs.
      if (sixel_limit_.width == 0 && std::getenv("XTERM_VERSION") != nullptr)
        sixel_limit_ = display::kXtermSixelLimit;
    }
    method_known_ = true;
  }
  graphics_ = true;
  frame_ = frame;
  drawn_.clear();
  DrawGraphics();
}

display::PictureMethod TerminalDisplay::AskPictureMethod() {
  // tmux answers for itself and passes no pictures unless told to.
  if (std::getenv("TMUX") != nullptr) return display::PictureMethod::kSymbols;
  return display::MethodOfTerminal(std::getenv("TERM_PROGRAM"), std::getenv("LC_TERMINAL"),
                                   AskTerminal(display::PictureQuery()));
}

std::string TerminalDisplay::AskTerminal(std::string_view query) {
  std::fwrite(query.data(), 1, query.size(), output_);
  std::fflush(output_);
  std::string answer;
  // The answer to the device attributes request ends the whole answer.
  for (;;) {
    const int c = NextByte(kAnswerWaitMs);
    if (c == ERR) break;
    if (c > 0xFF) continue;
    answer += static_cast<char>(c);
    const size_t attributes = answer.find("\x1b[?");
    if (attributes != std::string::npos && answer.find('c', attributes) != std::string::npos) break;
  }
  return answer;
}

display::CellSize TerminalDisplay::CellSize() {
  winsize window = {};
  if (ioctl(fileno(output_), TIOCGWINSZ, &window) == 0 && window.ws_col != 0 &&
      window.ws_row != 0 && window.ws_xpixel >= window.ws_col && window.ws_ypixel >= window.ws_row)
    return {static_cast<uint16_t>(window.ws_xpixel / window.ws_col),
            static_cast<uint16_t>(window.ws_ypixel / window.ws_row)};
  if (!cell_asked_) {
    cell_answer_ = display::CellSizeOfAnswer(AskTerminal(display::CellSizeQuery()),
                                             static_cast<uint16_t>(getmaxx(stdscr)),
                                             static_cast<uint16_t>(getmaxy(stdscr)));
    cell_asked_ = true;
  }
  return cell_answer_.width != 0 ? cell_answer_ : display::kDefaultCellSize;
}

void TerminalDisplay::DrawGraphics() {
  const int height = getmaxy(stdscr);
  const int width = getmaxx(stdscr);
  const display::CellSize cell = CellSize();
  const display::PictureFit fit =
      display::FitPicture(static_cast<uint16_t>(std::max(width, 1)),
                          static_cast<uint16_t>(std::max(height, 1)), cell, method_, sixel_limit_);
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  curs_set(0);
  if (method_ == display::PictureMethod::kSymbols) {
    const display::SymbolPicture symbols = display::RenderSymbols(frame_, fit.columns, fit.rows);
    for (uint16_t y = 0; y < symbols.rows; ++y) {
      for (uint16_t x = 0; x < symbols.columns; ++x) {
        const display::SymbolCell& cell = symbols.cells[size_t{y} * symbols.columns + x];
        unsigned attributes = 0;
        short pair = 0;
        Style(static_cast<uint8_t>(cell.background << 4 | cell.foreground), attributes, pair);
        wchar_t text[2] = {static_cast<wchar_t>(cell.character), 0};
        cchar_t drawn;
        setcchar(&drawn, text, attributes, pair, nullptr);
        mvwadd_wch(stdscr, fit.top + y, fit.left + x, &drawn);
      }
    }
    wrefresh(stdscr);
    return;
  }
  wmove(stdscr, 0, 0);
  wrefresh(stdscr);
  const std::string escapes = display::RenderPixels(frame_, method_, fit.columns, fit.rows, cell);
  std::fprintf(output_, "\x1b[%d;%dH", fit.top + 1, fit.left + 1);
  std::fwrite(escapes.data(), 1, escapes.size(), output_);
  std::fflush(output_);
}

int TerminalDisplay::NextByte(int wait_ms) {
  wtimeout(stdscr, wait_ms);
  for (;;) {
    const int byte = wgetch(stdscr);
    // Without a wait, ERR is an interrupted read: wait on.
    if (byte != ERR || wait_ms >= 0) return byte;
  }
}

uint16_t TerminalDisplay::ReadKey() {
  Open();
  const uint16_t repaint = devices::KeyWordOfName("C-l");
  for (;;) {
    int byte = pending_.empty() ? NextByte(-1) : 0;
    if (byte == KEY_RESIZE) {
      Repaint();
      continue;
    }
    if (byte > 0xFF) continue;  // no byte: a curses event of no use here
    if (pending_.empty()) pending_ += static_cast<char>(byte);
    DecodedKey key = decoder_.Decode(pending_, true);
    while (key.kind == DecodedKey::kIncomplete) {
      byte = NextByte(escape_delay_);
      if (byte == KEY_RESIZE) {
        Repaint();
        continue;
      }
      if (byte > 0xFF) continue;
      if (byte == ERR) {
        key = decoder_.Decode(pending_, false);
      } else {
        pending_ += static_cast<char>(byte);
        key = decoder_.Decode(pending_, true);
      }
    }
    pending_.erase(0, key.length);
    if (key.kind == DecodedKey::kRefused) flash();
    if (key.kind != DecodedKey::kKey) continue;
    if (key.word == repaint) {
      Repaint();
      continue;
    }
    if (key.word == devices::kMouseClickWord) {
      // The terminal's cell as the picture's, which a larger terminal centres.
      const int row = key.row - std::max(0, (getmaxy(stdscr) - picture_.rows) / 2);
      const int column = key.column - std::max(0, (getmaxx(stdscr) - picture_.columns) / 2);
      if (row < 0 || row >= picture_.rows || column < 0 || column >= picture_.columns) continue;
      set_last_click({static_cast<uint16_t>(row), static_cast<uint16_t>(column)});
    }
    return key.word;
  }
}

}  // namespace platform::display
