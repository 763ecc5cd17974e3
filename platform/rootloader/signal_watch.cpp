#include "platform/rootloader/signal_watch.h"

#include <pthread.h>

#include <system_error>

namespace platform::rootloader {

SignalWatch::SignalWatch(std::filesystem::path directory) : directory_(std::move(directory)) {
  sigemptyset(&watched_);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&watched_, signal);
  pthread_sigmask(SIG_BLOCK, &watched_, &previous_mask_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe_);
  thread_ = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch() {
  // The watcher wakes on a signal of its set sent to it alone.
  stopping_ = true;
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void SignalWatch::Watch() {
  int signal = 0;
  if (sigwait(&watched_, &signal) != 0 || stopping_) return;
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
  // The signal again, now in this thread, with what is installed for it
  // (the terminal display's restoring handler while a screen is shown); it
  // ends the process as it would have. Should that return, the default does.
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  raise(signal);
}

}  // namespace platform::rootloader
