/*
 * Sends text to DOS by copying it into a buffer reserved in the machine's memory, since the
 * interrupt can only read from there. The number and line routines format their text first and
 * hand it to Write.
 */
#include "runtime/console.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/machine/registers.h"

namespace qv::runtime {

namespace {
constexpr uint16_t kStandardError = 2;
}  // namespace

Console::Console(platform::ImageSpace& space)
    : space_(space), buffer_(space.Reserve(kBufferSize)) {}

void Console::Write(std::string_view text) {
  auto& memory = space_.machine().memory();
  while (!text.empty()) {
    // Longer text goes out in pieces of at most 128 bytes: 300 characters take three calls, of
    // 128, 128 and 44.
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(text.size(), kBufferSize));
    auto bytes = memory.Bytes(buffer_, length);
    std::copy_n(text.begin(), length, bytes.begin());
    platform::Registers r;
    r.ax.set_hi(0x40);
    r.bx.x = kStandardError;
    r.cx.x = length;
    r.ds = buffer_.segment;
    r.dx.x = buffer_.offset;
    space_.machine().Interrupt(0x21, r);
    // Nothing useful can be done when the console refuses output.
    text.remove_prefix(length);
  }
}

void Console::WriteChar(char c) { Write(std::string_view(&c, 1)); }

void Console::WriteLn() { Write("\r\n"); }

void Console::WriteLine(std::string_view text) {
  Write(text);
  WriteLn();
}

void Console::WritePadded(std::string_view digits, unsigned width) {
  // The widths are unsigned, so the comparison keeps a long number from wrapping the count; "42"
  // in width 5 gets three spaces.
  std::string text(width > digits.size() ? width - digits.size() : 0, ' ');
  text += digits;
  Write(text);
}

void Console::WriteCardinal(uint32_t value, unsigned width) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  WritePadded(text, width);
}

void Console::WriteInteger(int32_t value, unsigned width) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  WritePadded(text, width);
}

void Console::WriteHex(uint32_t value, unsigned digits) {
  char text[16];
  // The width is a minimum: with 4 digits 0x1F gives 001F, but 0x12345 keeps all five.
  std::snprintf(text, sizeof text, "%0*X", static_cast<int>(std::min(digits, 8u)), value);
  Write(text);
}

}  // namespace qv::runtime
