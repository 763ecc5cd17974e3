// The environment of a fuzzed run: nothing the run writes reaches the
// fuzzer's output, the root loader's own lines go to `report`, and the disk
// is small (2 MiB), so that runs stay fast.
#pragma once

#include <span>
#include <string_view>

#include "platform/rootloader/root_loader.h"

namespace qv::fuzz {

inline platform::rootloader::RunEnvironment QuietEnvironment(platform::dos::TextSink report) {
  platform::rootloader::RunEnvironment environment;
  environment.report = std::move(report);
  environment.dos.log = [](std::string_view) {};
  environment.dos.console = [](std::string_view) {};
  environment.dos.disk_limit = 2u << 20;
  environment.console =
      platform::dos::ConsoleSink{[](platform::dos::ConsoleStream, std::string_view) { return true; },
                                 [](std::span<uint8_t>) -> size_t { return 0; }};
  return environment;
}

}  // namespace qv::fuzz
