// A graphics frame's drawing record as an SVG file (graphics_frame.h): the
// 640 x 350 screen on the background colour 0, and each mark in drawing
// order in the adapter's palette, clipped to its rectangle. Lines run
// through the pixel centres with their style as a dash pattern, fills use
// their shading as an 8 x 8 pattern, markers their shapes as runs of
// pixels; texts stay texts (<text>, a monospace font of 14 pixels, each
// character 8 pixels wide, upward texts turned a quarter). The file scales
// as any vector picture does.
#pragma once

#include <filesystem>
#include <string>

#include "platform/devices/graphics_frame.h"

namespace platform::devices {

std::string EncodeSvg(const GraphicsFrame& frame);

// Writes the SVG to a host file; false when it cannot be written entirely,
// and then what it began is removed.
bool WriteSvgFile(const GraphicsFrame& frame, const std::filesystem::path& path);

}  // namespace platform::devices
