// The program's file procedures that the graphics and chart libraries import
// (open, create, close, read, write, delete, and the two steps of replacing
// a file whole: storage::FileReplacement), bound once at far addresses of
// the program over its Files module.
#pragma once

#include "platform/machine/image.h"
#include "storage/file_replacement.h"
#include "storage/files.h"

namespace qv::modules {

class FileProcedures {
 public:
  FileProcedures(platform::ImageSpace& space, storage::Files& files);

  platform::FarPtr open() const { return open_; }
  platform::FarPtr create() const { return create_; }
  platform::FarPtr close() const { return close_; }
  platform::FarPtr read() const { return read_; }
  platform::FarPtr write() const { return write_; }
  platform::FarPtr remove() const { return remove_; }
  platform::FarPtr begin_replacement() const { return begin_replacement_; }
  platform::FarPtr replace() const { return replace_; }

 private:
  platform::FarPtr open_;
  platform::FarPtr create_;
  platform::FarPtr close_;
  platform::FarPtr read_;
  platform::FarPtr write_;
  platform::FarPtr remove_;
  platform::FarPtr begin_replacement_;
  platform::FarPtr replace_;
  storage::FileReplacement replacement_;
};

}  // namespace qv::modules
