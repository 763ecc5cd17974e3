// Removes the run's temporary directory (and the swap files in it) when the
// process is ended by SIGINT, SIGTERM or SIGHUP, which would otherwise leave
// it behind. The signals are blocked in the calling thread and waited for by
// a thread of the watch's own; on one, the directory is removed and the
// signal is raised again in that thread with what is installed for it (the
// terminal display's handler gives the terminal back first), so the process
// ends as the signal ends it. SIGPIPE is ignored meanwhile: a closed standard output
// then fails as a short write, which the programs report.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <filesystem>

namespace platform::rootloader {

class SignalWatch {
 public:
  explicit SignalWatch(std::filesystem::path directory);
  ~SignalWatch();  // the signals as they were before
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  static void* Watch(void* watch);

  std::filesystem::path directory_;
  sigset_t watched_{};
  sigset_t previous_mask_{};
  struct sigaction previous_pipe_ {};
  std::atomic<bool> stopping_{false};
  // A POSIX thread: a std::thread frees its start record in the new
  // thread, which gives that thread a memory arena of its own (64 MiB
  // mapped and unmapped) at every start.
  pthread_t thread_{};
};

}  // namespace platform::rootloader
