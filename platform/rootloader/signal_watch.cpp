#include "platform/rootloader/signal_watch.h"

#include <string>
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
  if (const int error = pthread_create(&thread_, nullptr, &SignalWatch::Watch, this); error != 0)
    throw std::system_error(error, std::generic_category(), "the signal watch's thread");
}

SignalWatch::~SignalWatch() {
  // The watcher wakes on a signal of its set sent to it alone.
  stopping_ = true;
  pthread_kill(thread_, SIGTERM);
  pthread_join(thread_, nullptr);
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void* SignalWatch::Watch(void* watch) {
  SignalWatch& self = *static_cast<SignalWatch*>(watch);
  int signal = 0;
  if (sigwait(&self.watched_, &signal) != 0 || self.stopping_) return nullptr;
  // The run goes on until the signal ends it and may create a swap file
  // meanwhile: the directory is first moved away, so that nothing more can
  // be created in it, then removed. The new name is the run's own with
  // "ending" for its six random letters, so that the next run removes it
  // should this one end before.
  std::error_code ignored;
  const std::filesystem::path& directory = self.directory_;
  const std::string name = directory.filename().string();
  const std::filesystem::path ending =
      directory.parent_path() / (name.substr(0, name.rfind('-') + 1) + "ending");
  std::filesystem::rename(directory, ending, ignored);
  std::filesystem::remove_all(ignored ? directory : ending, ignored);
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
  return nullptr;
}

}  // namespace platform::rootloader
