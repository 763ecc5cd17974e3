// Program files: what stands on a DOS drive for a program or library
// (.EXE, .COM, .RLM, .RGM). The code itself is compiled into quorvex; the file
// is a short text that names the image in the catalog and its size in
// paragraphs after the program segment prefix:
//
//   QUORVEX IMAGE
//   image QvInitiate
//   paragraphs 2048
//
// Lines end with LF or CR LF. The first line must be exactly the signature;
// the two keyed lines follow in any order, each once. Anything else is not a
// program file, which exec reports as an invalid format (0Bh).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/machine/image.h"

namespace platform::dos {

struct ProgramFile {
  std::string image;    // name of the image in the catalog
  uint16_t paragraphs;  // image size after the 256-byte prefix, at least 1
};

inline constexpr std::string_view kProgramFileSignature = "QUORVEX IMAGE";
// Longer files are not program files; reading stops there.
inline constexpr size_t kProgramFileLimit = 1024;

std::string ProgramFileText(const ProgramFile& file);
Result<ProgramFile> ParseProgramFile(std::string_view text);

// Reads a program file from the host: kFileNotFound when it does not exist,
// kAccessDenied when it cannot be read, kInvalidFormat when it is not one.
Result<ProgramFile> ReadProgramFile(const std::filesystem::path& host_path);
// Writes the program file for an image (the build step). False when the file
// could not be written completely.
bool WriteProgramFile(const std::filesystem::path& host_path, const ImageDescription& image);

}  // namespace platform::dos
