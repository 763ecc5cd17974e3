// The environment of a fuzzed run: nothing the run writes reaches the
// fuzzer's output, the root loader's own lines go to `report`, and the disk
// is small (2 MiB), so that runs stay fast. A run that ends as crashed, not
// loadable or not found aborts the process, which is what libFuzzer reports.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/rootloader/root_loader.h"

namespace qv::fuzz {

inline platform::rootloader::RunEnvironment QuietEnvironment(platform::dos::TextSink report) {
  platform::rootloader::RunEnvironment environment;
  environment.report = std::move(report);
  environment.dos.log = [](std::string_view) {};
  environment.dos.console = [](std::string_view) {};
  environment.dos.disk_limit = 2u << 20;
  environment.console = platform::devices::ConsoleSink{
      [](platform::devices::ConsoleStream, std::string_view) { return true; },
      [](std::span<uint8_t>) -> size_t { return 0; }};
  return environment;
}

// Programs may refuse a fuzzed file with any of their exit codes; `report`
// holds the root loader's lines.
inline void CheckRunStatus(int status, const std::string& report) {
  if (status != platform::rootloader::kStatusCrashed &&
      status != platform::rootloader::kStatusNotLoadable &&
      status != platform::rootloader::kStatusNotFound)
    return;
  std::fprintf(stderr, "fuzz check failed: the run ended with %d: %s", status, report.c_str());
  std::abort();
}

}  // namespace qv::fuzz
