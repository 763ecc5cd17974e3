// Writing a picture file whole or not at all: a file that cannot be written
// whole (a full disk) is removed, so no part of a picture is left behind.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform::devices {

// Creates or truncates the file and writes the bytes; false, with no file
// left, when that fails.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform::devices
