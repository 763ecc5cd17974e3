// A pseudo-terminal for the terminal display: the display reads and writes
// its slave side; what it writes is read away on the master side as a
// terminal would, and kept for the caller to wait for. Used by tests and by
// the benchmarks, so header-only.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "support/wait_until.h"

namespace test_support {

class PseudoTerminal {
 public:
  // `keep`: whether what the display writes is kept for `WaitFor()`.
  PseudoTerminal(uint16_t rows, uint16_t columns, bool keep = true) : keep_(keep) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    const winsize size = {rows, columns, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("no pseudo-terminal");
    input_ = fdopen(slave, "r");
    output_ = fdopen(dup(slave), "w");
    reader_ = std::thread([this] {
      char buffer[65536];
      ssize_t n = 0;
      while ((n = read(master_, buffer, sizeof buffer)) > 0) {
        if (!keep_) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        written_.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  ~PseudoTerminal() {
    std::fclose(input_);
    std::fclose(output_);
    reader_.join();
    close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  std::FILE* input() { return input_; }
  std::FILE* output() { return output_; }
  // Bytes as the user's terminal sends them for keys.
  void Type(std::string_view bytes) { (void)write(master_, bytes.data(), bytes.size()); }
  // Waits until the display has written `text` since the last text waited
  // for; false after test_support::kTerminalWait.
  bool WaitFor(std::string_view text) {
    std::fflush(output_);
    return test_support::WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      const size_t at = written_.find(text);
      if (at == std::string::npos) return false;
      written_.erase(0, at + text.size());
      return true;
    });
  }

 private:
  bool keep_;
  int master_ = -1;
  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::string written_;
};

}  // namespace test_support
