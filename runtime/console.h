// Console output of every program: text to DOS handle 2 (standard error)
// through INT 21h function 40h, with CR LF line ends. Progress lines and the
// overlay loader's failure texts go here.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine/image.h"

namespace qv::runtime {

class Console {
 public:
  // Reserves the transfer buffer that DOS reads the text from.
  explicit Console(platform::ImageSpace& space);

  void Write(std::string_view text);
  void WriteChar(char c);
  // CR LF.
  void WriteLn();
  // The text, then CR LF.
  void WriteLine(std::string_view text);
  // Decimal numbers, right-aligned in `width` characters (no padding when 0
  // or when the number is wider).
  void WriteCardinal(uint32_t value, unsigned width = 0);
  void WriteInteger(int32_t value, unsigned width = 0);
  // Upper-case hexadecimal, zero-padded to `digits`.
  void WriteHex(uint32_t value, unsigned digits = 4);

 private:
  static constexpr uint16_t kBufferSize = 128;

  void WritePadded(std::string_view digits, unsigned width);

  platform::ImageSpace& space_;
  platform::FarPtr buffer_;
};

}  // namespace qv::runtime
