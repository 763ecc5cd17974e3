/*
 * Checks the terminal type against the terminfo database before any screen opens, returning the
 * reason for a refusal or an empty string.
 */
#include "platform/display/terminal_type.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace platform::display {

std::string TerminalProblem(const char* term, int descriptor) {
  if (term == nullptr || *term == '\0') return std::string("TERM is not set; ") + kTerminalAdvice;
  const std::string refused =
      std::string("the terminal cannot show screens (TERM=") + term + "); " + kTerminalAdvice;
  int error = 0;
  // With an error pointer supplied, setupterm returns on failure instead of printing a message and
  // ending the program.
  if (setupterm(term, descriptor, &error) != OK) return refused;
  const char* address = tigetstr("cup");
  // tigetstr gives null for an absent capability and -1 for a name that is not a string
  // capability.
  const bool addressable = address != nullptr && address != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return addressable ? std::string() : refused;
}

}  // namespace platform::display
