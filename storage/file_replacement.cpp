/*
 * Writes the new contents to a temporary file beside the target, then swaps it in by a rename, so
 * Begin comes before Finish.
 */
#include "storage/file_replacement.h"

namespace qv::storage {
namespace {

// "C:\DIR\" of "C:\DIR\NAME.EXT", "C:" of "C:NAME", "" of "NAME".
std::string_view DirectoryOf(std::string_view name) {
  const size_t end = name.find_last_of("\\:");
  return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

}  // namespace

FileReplacement::FileReplacement(Files& files) : files_(files) {}

int16_t FileReplacement::Begin(std::string_view target) {
  target_ = target;
  return files_.CreateTemporaryFile(DirectoryOf(target), partial_);
}

bool FileReplacement::Finish(int16_t handle, bool written) {
  if (written) {
    files_.CommitFile(handle);
    // Taken before the close, which resets last_error.
    written = files_.last_error() == 0;
  }
  files_.CloseFile(handle);
  if (written && files_.last_error() == 0) {
    files_.ReplaceFile(partial_, target_);
    if (files_.last_error() == 0) return false;
  }
  // Reached by a failed rename too, as partial_ then still names the new file.
  files_.DeleteFile(partial_);
  return true;
}

}  // namespace qv::storage
