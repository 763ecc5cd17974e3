// DOS environment blocks: "NAME=value" strings, each ended by NUL, an empty
// string that ends the list, then (as DOS 3 and later add it) the word 1 and
// the program's full path, NUL-ended. An empty list is written as two NULs so
// that a search for the double NUL finds its end too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/machine/memory.h"

namespace platform::dos {

struct Environment {
  std::vector<std::string> strings;
  std::string program_path;  // empty: the block has no path part
};

std::vector<uint8_t> EnvironmentBytes(const Environment& environment);

// Reads the block at segment:0, at most `limit` bytes (the block's size).
// kInvalidEnvironment when the strings do not end within the limit.
Result<Environment> ReadEnvironment(Memory& memory, uint16_t segment, uint32_t limit);

}  // namespace platform::dos
