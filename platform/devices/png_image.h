// A graphics frame as a PNG file's bytes (libpng): an indexed-colour image of
// 4 bits a pixel with the adapter's palette, so that the file shows the
// colours the chart had on the screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/devices/graphics_frame.h"

namespace platform::devices {

// Empty when libpng fails.
std::vector<uint8_t> EncodePng(const GraphicsFrame& frame);

// Writes the PNG to a host file; false when it cannot be written entirely,
// and then what it began is removed.
bool WritePngFile(const GraphicsFrame& frame, const std::filesystem::path& path);

}  // namespace platform::devices
