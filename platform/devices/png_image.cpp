/*
 * Packs a frame's pixels into 4-bit rows and lets libpng encode them, with the adapter's palette,
 * into a vector in memory. An error inside libpng jumps back into EncodePng, which frees libpng's
 * structures and returns an empty vector. WritePngFile takes that as failure before it touches the
 * disk.
 */
#include "platform/devices/png_image.h"

#include <png.h>

#include <cstdio>
#include <string_view>

#include "platform/devices/whole_file.h"

namespace platform::devices {
namespace {

// The io pointer is the vector that EncodePng hands to png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports its errors through a long jump back into EncodePng.
void Failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

std::vector<uint8_t> EncodePng(const GraphicsFrame& frame) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Failed, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  // Rows packed two pixels a byte, the left one in the high nibble.
  std::vector<uint8_t> rows(size_t{frame.height} * ((frame.width + 1) / 2), 0);
  const size_t row_bytes = (frame.width + 1) / 2;
  // Left pixel 5 and right pixel 9 give the byte 0x59; an odd width leaves the last low nibble 0.
  for (uint16_t y = 0; y < frame.height; ++y)
    for (uint16_t x = 0; x < frame.width; ++x)
      rows[y * row_bytes + x / 2] |=
          static_cast<uint8_t>((frame.At(x, y) & 0x0F) << ((x % 2 == 0) ? 4 : 0));
  std::vector<png_bytep> row_pointers(frame.height);
  // libpng is given these pointers, not copies, so both vectors must outlive png_write_png.
  for (uint16_t y = 0; y < frame.height; ++y) row_pointers[y] = &rows[y * row_bytes];
  png_color palette[kGraphicsColours];
  for (uint16_t i = 0; i < kGraphicsColours; ++i)
    palette[i] = {kAdapterPalette[i].red, kAdapterPalette[i].green, kAdapterPalette[i].blue};

  // A jump lands here with bytes perhaps half filled, hence the fresh empty vector. The vectors
  // are built above so that the jump skips none of their destructors.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
  png_set_IHDR(png, info, frame.width, frame.height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, kGraphicsColours);
  png_set_rows(png, info, row_pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

bool WritePngFile(const GraphicsFrame& frame, const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = EncodePng(frame);
  if (bytes.empty()) return false;
  return WriteWholeFile(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace platform::devices
