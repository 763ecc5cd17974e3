// The read window of the binary formats (worksheets and dBASE files): 2048
// bytes in two halves of 1024, filled from the file one 1024-byte block at a
// time through DOS. Moving on copies the second half over the first and
// reads the next block into the second half, as often as needed: so the
// first 2048 bytes of the file (a dBASE header) are read in place, and
// anything of up to 1024 bytes is whole in the window once asked for. Bytes
// beyond the end of the file, or behind the window, are never handed out.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine/image.h"
#include "storage/files.h"

namespace qv::converters {

class BlockWindow {
 public:
  static constexpr uint16_t kHalf = 1024;
  static constexpr uint16_t kSize = 2 * kHalf;

  // Reserves the window in the program's data area.
  BlockWindow(platform::ImageSpace& space, storage::Files& files);

  // Opens the file and reads its first two blocks. TRUE on failure.
  bool Open(std::string_view path);
  // Closes the file; harmless when none is open.
  void Close();

  // The far pointer to `length` bytes at file offset `offset`, moving the
  // window on only when they reach beyond it; NIL when they are not all in
  // the file or lie behind the window.
  platform::FarPtr Bytes(uint32_t offset, uint16_t length);
  // How many bytes of the file from `offset` on the window holds, after
  // moving on until `offset` lies in its first half (or the file ends); 0
  // when none.
  uint16_t Available(uint32_t offset);

 private:
  void Shift();
  uint16_t ReadBlock(platform::FarPtr into);

  platform::Memory& memory_;
  storage::Files& files_;
  platform::FarPtr window_;
  int16_t handle_ = storage::kNoHandle;
  uint32_t base_ = 0;    // file offset of the window's first byte
  uint16_t filled_ = 0;  // bytes of the window that came from the file
};

}  // namespace qv::converters
