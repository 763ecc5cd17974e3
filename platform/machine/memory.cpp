/*
 * Bulk and string access to the emulated address space, with each range checked before its bytes
 * are touched, so a write that does not fit changes nothing.
 */
#include "platform/machine/memory.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace platform {

Memory::Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kSize, 1))) {
  if (!bytes_) throw std::bad_alloc();
}

void Memory::Fault(LinearAddress a, uint32_t length) {
  char text[96];
  std::snprintf(text, sizeof text, "memory access of %u bytes at linear %06X is outside the PC",
                length, a.value);
  throw MachineFault(text);
}

void Memory::Fill(FarPtr p, uint32_t length, uint8_t value) {
  auto span = Bytes(p, length);
  std::fill(span.begin(), span.end(), value);
}

void Memory::Copy(FarPtr target, FarPtr source, uint32_t length) {
  auto from = Bytes(source, length);
  auto to = Bytes(target, length);
  std::memmove(to.data(), from.data(), length);
}

std::string Memory::String(FarPtr p, uint32_t max_length) {
  std::string text;
  LinearAddress a = p.Linear();
  // Checked byte by byte, so a string ending just below the top of memory can be read even when
  // max_length reaches past it.
  for (uint32_t i = 0; i < max_length; ++i) {
    uint8_t c = *Check(LinearAddress{a.value + i}, 1);
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

void Memory::SetString(FarPtr p, const std::string& text, uint32_t room) {
  if (room == 0) return;
  // One byte is kept for the NUL: with a room of 66, at most 65 characters are stored.
  uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(text.size()), room - 1);
  auto span = Bytes(p, n + 1);
  std::memcpy(span.data(), text.data(), n);
  span[n] = 0;
}

}  // namespace platform
