// The program's ending: termination procedures, run newest first when the
// program halts, then DOS function 4Ch with the exit code; and the run-time
// error stop for conditions the program cannot continue from.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/machine/image.h"
#include "runtime/console.h"

namespace qv::runtime {

// Exit code of the run-time error stop.
inline constexpr uint8_t kRuntimeErrorExitCode = 2;

class Termination {
 public:
  Termination(platform::ImageSpace& space, Console& console);

  // Registers a procedure to run when the program halts.
  void Add(std::function<void()> procedure);

  // Runs the termination procedures (newest first; each is removed before it
  // runs, so one that halts again does not run twice and the rest still
  // run), then ends the program with INT 21h 4Ch. Does not return.
  [[noreturn]] void Halt(uint8_t exit_code);

  // Writes a line end and " Run-time error: ", the reason and a line end to
  // the console, then halts with kRuntimeErrorExitCode.
  [[noreturn]] void RuntimeError(std::string_view reason);

 private:
  platform::ImageSpace& space_;
  Console& console_;
  std::vector<std::function<void()>> procedures_;
};

}  // namespace qv::runtime
