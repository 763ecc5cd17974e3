// The host's console as DOS and the BIOS hand bytes to it: a sink for the
// standard output and error and a source of typed bytes, and the sink over
// the host process's own standard streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform::devices {

// Where the console device's bytes go: handles 0 and 1 share one CON entry
// (standard output), handle 2 has its own (standard error).
enum class ConsoleStream : uint8_t { kOutput, kError };
struct ConsoleSink {
  // False when not every byte was delivered (a full disk or a closed pipe
  // behind standard output).
  std::function<bool(ConsoleStream, std::string_view)> write;
  // Fills the span with typed bytes; the count, 0 at the end of input.
  std::function<size_t(std::span<uint8_t>)> read;
  // Delivers what the writes gathered (none: they gather nothing); false when
  // not every byte was delivered.
  std::function<bool()> flush;
};

// The bytes with control characters shown as visible escapes, so that text
// from a file cannot drive a terminal: C0 controls other than tab, line feed
// and carriage return as "^[" (DEL as "^?"), C1 controls as "\x9b".
std::string VisibleControls(std::string_view bytes);
// The host's console: writes go to its standard output or error, through
// VisibleControls where that is a terminal (asked once, when the sink is
// made, not at every write); reads come from its standard input. Standard
// output that is not a terminal is gathered into large writes.
ConsoleSink HostConsole();

}  // namespace platform::devices
