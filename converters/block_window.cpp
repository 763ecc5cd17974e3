/*
 * Reads a file forward through a two-block window addressed by file offset. Open fills it, Bytes
 * and Available call Shift until the wanted offset is covered or the file ends, and base_ and
 * filled_ record which bytes are held. Going back takes a new Open.
 */
#include "converters/block_window.h"

namespace qv::converters {

BlockWindow::BlockWindow(platform::ImageSpace& space, storage::Files& files)
    : memory_(space.machine().memory()), files_(files), window_(space.Reserve(kSize)) {}

bool BlockWindow::Open(std::string_view path) {
  Close();
  handle_ = files_.OpenFile(path, storage::kReadOnly);
  if (handle_ == storage::kNoHandle) return true;
  base_ = 0;
  filled_ = ReadBlock(window_);
  // A short first block means the file has ended, so no second read follows.
  if (filled_ == kHalf) filled_ = static_cast<uint16_t>(filled_ + ReadBlock(window_.Plus(kHalf)));
  return false;
}

void BlockWindow::Close() {
  if (handle_ != storage::kNoHandle) files_.CloseFile(handle_);
  handle_ = storage::kNoHandle;
  base_ = 0;
  filled_ = 0;
}

uint16_t BlockWindow::ReadBlock(platform::FarPtr into) {
  return handle_ == storage::kNoHandle ? 0 : files_.ReadFile(handle_, into, kHalf);
}

void BlockWindow::Shift() {
  memory_.Copy(window_, window_.Plus(kHalf), kHalf);
  base_ += kHalf;
  filled_ = static_cast<uint16_t>(kHalf + ReadBlock(window_.Plus(kHalf)));
}

// Only a full window has a next block to shift in.
platform::FarPtr BlockWindow::Bytes(uint32_t offset, uint16_t length) {
  // Summed in 64 bits so that a large offset cannot wrap. Bytes(2000, 100) ends at 2100, past
  // 2048: one Shift makes base_ 1024 and the result points 976 bytes into the window.
  const uint64_t end = static_cast<uint64_t>(offset) + length;
  while (offset >= base_ && end > base_ + kSize && filled_ == kSize) Shift();
  if (offset < base_ || end > base_ + filled_) return platform::kNil;
  return window_.Plus(static_cast<uint16_t>(offset - base_));
}

uint16_t BlockWindow::Available(uint32_t offset) {
  while (offset >= base_ && offset - base_ > kHalf && filled_ == kSize) Shift();
  if (offset < base_ || offset - base_ >= filled_) return 0;
  return static_cast<uint16_t>(filled_ - (offset - base_));
}

}  // namespace qv::converters
