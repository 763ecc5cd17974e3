#include "platform/devices/host_console.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace platform::devices {

std::string VisibleControls(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte < 0x7F) ||
        byte >= 0xA0) {
      shown.push_back(c);
    } else if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('^');
      shown.push_back(static_cast<char>(byte ^ 0x40));
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    }
  }
  return shown;
}

namespace {

std::FILE* HostStream(ConsoleStream stream) {
  return stream == ConsoleStream::kError ? stderr : stdout;
}

bool HostIsTerminal(ConsoleStream stream) { return ::isatty(::fileno(HostStream(stream))) != 0; }

// Writes every byte to the host stream; false when not all of them went.
bool WriteOut(std::FILE* to, std::string_view bytes) {
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), to);
  const bool flushed = std::fflush(to) == 0;
  if (written == bytes.size() && flushed) return true;
  std::clearerr(to);
  return false;
}

// The host's standard output and error as the console writes them. Output
// to a terminal, and every error text, goes out at once. Output to a pipe or
// a file is gathered and written kHostOutputPiece bytes at a time (a DOS
// program writes its 512-byte buffers, each one a host write otherwise): it
// goes out when a piece is full, when the console is closed, before error
// text, before the console reads and when the sink goes. Bytes that could not
// be delivered fail the write or close of standard output that sent them, or
// else the next one, so a full disk is reported by the program writing.
class HostOutput {
 public:
  HostOutput()
      : output_terminal_(HostIsTerminal(ConsoleStream::kOutput)),
        error_terminal_(HostIsTerminal(ConsoleStream::kError)) {}
  ~HostOutput() { Send(); }
  HostOutput(const HostOutput&) = delete;
  HostOutput& operator=(const HostOutput&) = delete;

  bool Write(ConsoleStream stream, std::string_view bytes) {
    if (stream == ConsoleStream::kError) {
      Send();
      return WriteOut(stderr, error_terminal_ ? VisibleControls(bytes) : bytes);
    }
    if (output_terminal_) return WriteOut(stdout, VisibleControls(bytes));
    pending_.append(bytes);
    if (pending_.size() >= kHostOutputPiece) Send();
    return Delivered();
  }

  // Sends out what is gathered; false when some byte of standard output
  // since the last report was not delivered.
  bool Flush() {
    Send();
    return Delivered();
  }

  void Send() {
    if (pending_.empty()) return;
    if (!WriteOut(stdout, pending_)) lost_ = true;
    pending_.clear();
  }

 private:
  static constexpr size_t kHostOutputPiece = 64 * 1024;

  bool Delivered() { return !std::exchange(lost_, false); }

  const bool output_terminal_;
  const bool error_terminal_;
  std::string pending_;
  bool lost_ = false;
};

}  // namespace

ConsoleSink HostConsole() {
  const auto output = std::make_shared<HostOutput>();
  return ConsoleSink{
      .write = [output](ConsoleStream stream,
                        std::string_view bytes) { return output->Write(stream, bytes); },
      .read =
          [output](std::span<uint8_t> into) {
            // What was written before a question is on the screen before the answer is read.
            output->Send();
            const ssize_t n = ::read(STDIN_FILENO, into.data(), into.size());
            return n > 0 ? static_cast<size_t>(n) : size_t{0};
          },
      .flush = [output] { return output->Flush(); },
  };
}

}  // namespace platform::devices
