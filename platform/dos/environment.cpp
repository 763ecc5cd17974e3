/*
 * Writes an Environment as the bytes of a DOS block and reads one back from emulated memory, both
 * following the same layout of strings, list end and optional program path. Empty strings do not
 * survive the trip, because one would end the list.
 */
#include "platform/dos/environment.h"

#include <algorithm>

namespace platform::dos {

std::vector<uint8_t> EnvironmentBytes(const Environment& environment) {
  std::vector<uint8_t> bytes;
  for (const std::string& text : environment.strings) {
    if (text.empty()) continue;  // an empty string would end the list early
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
  }
  // With no strings this adds the first of the two NULs that mark an empty list; "A=1" alone gives
  // 41 3D 31 00 00.
  if (bytes.empty()) bytes.push_back(0);
  bytes.push_back(0);
  if (!environment.program_path.empty()) {
    bytes.push_back(1);
    bytes.push_back(0);
    bytes.insert(bytes.end(), environment.program_path.begin(), environment.program_path.end());
    bytes.push_back(0);
  }
  return bytes;
}

Result<Environment> ReadEnvironment(Memory& memory, uint16_t segment, uint32_t limit) {
  const uint32_t start = static_cast<uint32_t>(segment) * 16u;
  // Keeps the view inside emulated memory when the block is said to reach past its end.
  limit = std::min(limit, Memory::kSize - start);
  const auto bytes = memory.Bytes(LinearAddress{start}, limit);
  Environment environment;
  uint32_t at = 0;
  for (;;) {
    if (at >= limit) return DosError::kInvalidEnvironment;
    const auto end = std::find(bytes.begin() + at, bytes.end(), uint8_t{0});
    if (end == bytes.end()) return DosError::kInvalidEnvironment;
    const uint32_t length = static_cast<uint32_t>(end - (bytes.begin() + at));
    if (length == 0) break;
    environment.strings.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length + 1;
  }
  ++at;
  // Steps over the second NUL of an empty list, which would otherwise hide the word 1 before the
  // path.
  if (environment.strings.empty() && at < limit && bytes[at] == 0) ++at;
  if (at + 2 <= limit && bytes[at] == 1 && bytes[at + 1] == 0) {
    at += 2;
    // A path without a NUL is taken up to the limit.
    const auto end = std::find(bytes.begin() + at, bytes.end(), uint8_t{0});
    environment.program_path.assign(reinterpret_cast<const char*>(bytes.data() + at),
                                    static_cast<size_t>(end - (bytes.begin() + at)));
  }
  return environment;
}

}  // namespace platform::dos
