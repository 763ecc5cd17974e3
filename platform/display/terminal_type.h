// Whether the host's terminal type can show screens, asked before a run
// starts so that one that cannot is refused with a clear message.
#pragma once

#include <string>

namespace platform::display {

// What every refusal of the terminal advises.
inline constexpr const char* kTerminalAdvice =
    "set TERM to your terminal's type or run quorvex with --headless";

// Why the terminal named by `term` (the TERM variable, null when unset)
// cannot show screens: not set, unknown, or unable to place the cursor
// (dumb, a printing terminal); empty when it can. `descriptor` is the
// terminal's output.
std::string TerminalProblem(const char* term, int descriptor);

}  // namespace platform::display
