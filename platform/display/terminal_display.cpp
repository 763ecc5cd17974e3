#include "platform/display/terminal_display.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <langinfo.h>
#include <ncursesw/curses.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/machine/memory.h"
#include "platform/display/code_page.h"
#include "platform/display/keyboard.h"

namespace platform::display {
namespace {

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, grey) in
// curses' order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kEscapeWaitMs = 30;

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// ncursesw draws the line characters only under a UTF-8 locale; without one
// they vanish. The user's locale first, then the usual UTF-8 ones.
void ChooseLocale() {
  std::setlocale(LC_ALL, "");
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

TerminalDisplay::~TerminalDisplay() {
  if (screen_ == nullptr) return;
  if (active_) endwin();
  delscreen(screen_);
}

void TerminalDisplay::Open() {
  if (screen_ != nullptr) {
    if (!active_) {
      // Back from console output: curses resumes on the next refresh, and
      // the terminal no longer shows what was drawn.
      clearok(stdscr, TRUE);
      drawn_.clear();
      active_ = true;
    }
    return;
  }
  ChooseLocale();
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    throw MachineFault(std::string("the terminal cannot show screens (TERM=") +
                       (term != nullptr ? term : "unset") +
                       "); set TERM to your terminal's type or run quorvex with --headless");
  }
  set_term(screen_);
  active_ = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  colours_ = has_colors();
  if (colours_) {
    start_color();
    sixteen_colours_ = COLORS >= 16 && COLOR_PAIRS > 256;
    pair_ready_.assign(static_cast<size_t>(sixteen_colours_ ? 257 : 65), false);
  }
}

void TerminalDisplay::Release() {
  if (screen_ == nullptr || !active_) return;
  endwin();
  std::fflush(stdout);
  active_ = false;
}

void TerminalDisplay::Style(uint8_t attribute, unsigned& attributes, short& pair) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;
  attributes = 0;
  pair = 0;
  if (!colours_) {
    if (background != 0) attributes |= A_REVERSE;
    if (foreground & 8) attributes |= A_BOLD;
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
  const int index = 1 + (background & 7) * 8 + (foreground & 7);
  if (index >= COLOR_PAIRS) {
    // The one combination eight-colour terminals have no pair for.
    attributes |= A_REVERSE;
    return;
  }
  pair = static_cast<short>(index);
  if (!pair_ready_[pair]) {
    init_pair(pair, kCursesColour[foreground & 7], kCursesColour[background & 7]);
    pair_ready_[pair] = true;
  }
}

void TerminalDisplay::Draw() {
  const int height = getmaxy(stdscr);
  const int width = getmaxx(stdscr);
  const int rows = std::min<int>(height, picture_.rows);
  const int columns = std::min<int>(width, picture_.columns);
  const bool full = drawn_.size() != picture_.cells.size();
  if (full) {
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    drawn_.assign(picture_.cells.size(), Cell{0, 0});
  }
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const size_t at = static_cast<size_t>(row) * picture_.columns + column;
      const Cell cell = picture_.cells[at];
      if (!full && drawn_[at] == cell) continue;
      drawn_[at] = cell;
      unsigned attributes = 0;
      short pair = 0;
      Style(cell.attribute, attributes, pair);
      wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)), 0};
      cchar_t drawn;
      setcchar(&drawn, text, attributes, pair, nullptr);
      mvwadd_wch(stdscr, row, column, &drawn);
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
  curs_set(picture_.cursor_visible && cursor_inside ? (picture_.insert_cursor ? 1 : 2) : 0);
  if (cursor_inside) wmove(stdscr, picture_.cursor_row, picture_.cursor_column);
  wrefresh(stdscr);
}

void TerminalDisplay::Show(const Picture& picture, bool) {
  Open();
  picture_ = picture;
  Draw();
}

uint16_t TerminalDisplay::WordOfCharacter(uint32_t character) {
  switch (character) {
    case '\r':
    case '\n':
      return KeyWordOfName("Enter");
    case '\t':
      return KeyWordOfName("Tab");
    case 8:
    case 127:
      return KeyWordOfName("Bksp");
    default:
      break;
  }
  if (character >= 1 && character <= 26) {
    const char name[4] = {'C', '-', static_cast<char>('a' + character - 1), 0};
    return KeyWordOfName(name);
  }
  return character < 0x80 ? CharacterWord(static_cast<char>(character)) : 0;
}

uint16_t TerminalDisplay::WordOfKey(int key) {
  const char* name = keyname(key);
  if (name == nullptr) return 0;
  return KeyWordOfName(KeyNameOfTerminalKey(name));
}

uint16_t TerminalDisplay::ReadKey() {
  Open();
  for (;;) {
    wint_t key = 0;
    const int kind = wget_wch(stdscr, &key);
    if (kind == ERR) continue;
    if (kind == KEY_CODE_YES) {
      if (key == KEY_RESIZE) {
        drawn_.clear();
        Draw();
        continue;
      }
      if (const uint16_t word = WordOfKey(static_cast<int>(key))) return word;
      continue;
    }
    if (key == 27) {
      // Alt arrives as Esc and the key; Esc alone is Esc.
      wtimeout(stdscr, kEscapeWaitMs);
      wint_t next = 0;
      const int next_kind = wget_wch(stdscr, &next);
      wtimeout(stdscr, -1);
      if (next_kind == OK && next < 0x80 && std::isalpha(static_cast<int>(next))) {
        const char name[4] = {'A', '-', static_cast<char>(std::tolower(static_cast<int>(next))), 0};
        return KeyWordOfName(name);
      }
      // Esc, and whatever came right after it is the next key.
      if (next_kind == KEY_CODE_YES)
        ungetch(static_cast<int>(next));
      else if (next_kind == OK)
        unget_wch(static_cast<wchar_t>(next));
      return KeyWordOfName("Esc");
    }
    if (const uint16_t word = WordOfCharacter(key)) return word;
  }
}

}  // namespace platform::display
