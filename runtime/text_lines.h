// The lines of a text read whole from a file: up to the end-of-file
// character 1Ah, split at LF, each without its CR.
#pragma once

#include <string_view>
#include <vector>

namespace qv::runtime {

inline std::vector<std::string_view> TextLines(std::string_view text) {
  const size_t stop = text.find('\x1A');
  if (stop != std::string_view::npos) text = text.substr(0, stop);
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

}  // namespace qv::runtime
