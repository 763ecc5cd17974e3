// Replacing a user's file whole. The new contents go to a file that DOS
// names for this save alone (5Ah) in the target's directory; once written,
// it is committed to the disk (68h), closed, and renamed over the target in
// one step (56h with AL = 01h). At every instant the target's name holds
// the old file or the new one; saves that run at once leave one of them
// whole, the last. A failure removes the new file and leaves the old one as
// it was. Nothing else in the directory is touched: a new file left by a
// run that was killed is nobody's to take or remove.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/files.h"

namespace qv::storage {

class FileReplacement {
 public:
  explicit FileReplacement(Files& files);

  // Creates the new file beside `target` (the target itself is not opened);
  // its handle, or kNoHandle with the DOS error in Files::last_error.
  int16_t Begin(std::string_view target);
  // Ends the replacement Begin started. `written`: every byte went out;
  // then the file is committed, closed and given the target's name. TRUE on
  // failure (nothing written, or a refused commit, close or rename): the
  // new file is closed and removed, the target keeps what it held.
  bool Finish(int16_t handle, bool written);

 private:
  Files& files_;
  std::string target_;
  std::string partial_;  // the new file's name while it is written
};

}  // namespace qv::storage
