// Reading back what a chart run wrote: PNG files (libpng) and P4 bitmaps as
// grids of the adapter's colour numbers or dots, and netpbm's verdict on a
// file.
#pragma once

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/graphics_frame.h"
#include "support/run_harness.h"

namespace qv::charts::testing {

struct ColourImage {
  int width = 0, height = 0;
  std::vector<int> pixels;  // adapter colour numbers; -1 for a colour not of the palette
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline ColourImage ReadPng(const std::filesystem::path& path) {
  ColourImage image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height, -1);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    for (int c = 0; c < 16; ++c) {
      const auto& p = platform::devices::kAdapterPalette[static_cast<size_t>(c)];
      if (rgb[3 * i] == p.red && rgb[3 * i + 1] == p.green && rgb[3 * i + 2] == p.blue) {
        image.pixels[i] = c;
        break;
      }
    }
  return image;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Dot (x, y) of a P4 file of 640 x 350 with the given header length.
inline bool BitmapDot(const std::string& file, size_t header, int x, int y) {
  const auto byte = static_cast<uint8_t>(file[header + static_cast<size_t>(y) * 80 + x / 8]);
  return (byte & (0x80 >> (x % 8))) != 0;
}

// What a shell command writes to standard output and its error output.
inline std::string CommandAnswer(const std::string& command) {
  return test_support::CommandOutput(command + " 2>&1");
}

// The charts a run's --chart-log DIR kept: CHART001.PNG, CHART002.PNG, ...
inline std::vector<ColourImage> ReadChartLog(const std::filesystem::path& directory) {
  std::vector<ColourImage> charts;
  for (int n = 1;; ++n) {
    char name[24];
    std::snprintf(name, sizeof name, "CHART%03d.PNG", n);
    if (!std::filesystem::exists(directory / name)) return charts;
    charts.push_back(ReadPng(directory / name));
  }
}

}  // namespace qv::charts::testing
