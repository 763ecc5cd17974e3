// Environment access: the strings NAME=value that DOS hands every program in
// the environment block whose segment is at offset 2Ch of its program
// segment prefix. The block ends with an empty string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/memory.h"

namespace qv::storage {

// The value of `name` (compared without regard to case) in the environment of
// the program whose prefix segment is `psp`; empty when it is not set.
std::string EnvironmentValue(platform::Memory& memory, uint16_t psp, std::string_view name);

}  // namespace qv::storage
