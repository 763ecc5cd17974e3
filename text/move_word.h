// MoveWord: clearing and copying byte blocks in the address space.
#pragma once

#include <cstdint>

#include "platform/machine/memory.h"

namespace qv::text {

// Sets n bytes from the target on to 0.
void ClearBytes(platform::Memory& memory, platform::FarPtr target, uint16_t n);
// Copies n bytes forward, from the lowest address up, one at a time: when
// the target overlaps the source from above, the first bytes repeat through
// the target.
void CopyBytes(platform::Memory& memory, platform::FarPtr target, platform::FarPtr source,
               uint16_t n);

}  // namespace qv::text
