// Directory search through DOS: set the disk transfer area (1Ah), find first
// (4Eh) and find next (4Fh) over normal files, with DOS's wildcard rules.
// The whole list is gathered before any file is read, so a search may run
// while files found by another are being read or converted (their children
// and nested searches move the transfer area).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/image.h"

namespace qv::dataset {

class DirectorySearch {
 public:
  // Reserves the transfer area and the pattern buffer in the program's data.
  explicit DirectorySearch(platform::ImageSpace& space);

  // The names ("NAME.EXT") of the normal files that match, in the order DOS
  // finds them; empty when none matches or the pattern is longer than a DOS
  // path (65 characters).
  std::vector<std::string> MatchingFiles(std::string_view pattern);

 private:
  platform::ImageSpace& space_;
  platform::FarPtr transfer_area_;
  platform::FarPtr pattern_;
};

}  // namespace qv::dataset
