#include "text/move_down.h"

namespace qv::text {

void ShiftWords(platform::Memory& memory, platform::FarPtr array, uint16_t n) {
  // From the top down, so that each word is read before it is overwritten.
  const auto bytes = memory.Bytes(array, (static_cast<uint32_t>(n) + 1) * 2);
  for (uint32_t i = n; i > 0; --i) {
    bytes[2 * i] = bytes[2 * i - 2];
    bytes[2 * i + 1] = bytes[2 * i - 1];
  }
}

}  // namespace qv::text
