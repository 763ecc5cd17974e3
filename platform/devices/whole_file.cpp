/*
 * Writes the bytes and judges success only after close, because a full disk may show up only when
 * the stream's buffer is flushed.
 */
#include "platform/devices/whole_file.h"

#include <fstream>
#include <system_error>

namespace platform::devices {

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return false;
}

}  // namespace platform::devices
