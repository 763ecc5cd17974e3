// Waiting in tests for what another process or thread shows.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// How long a test waits for a terminal to show something: long enough for a
// machine busy with the other tests run beside it.
inline constexpr std::chrono::seconds kTerminalWait{20};

// Asks `ready` every 20 ms until it holds; false after kTerminalWait.
template <class Ready>
bool WaitUntil(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + kTerminalWait;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace test_support
