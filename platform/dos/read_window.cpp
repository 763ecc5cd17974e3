/*
 * Serves small file reads from one buffered stretch of the file and patches that stretch as writes
 * land. A load takes its start from StartFor, fills the span from Room, then calls Loaded; until
 * then Read returns nothing and Written does nothing. A length below kCapacity also marks the end
 * of the file.
 */
#include "platform/dos/read_window.h"

#include <algorithm>

namespace platform::dos {

std::optional<uint64_t> ReadWindow::StartFor(uint64_t position, size_t count) {
  const uint64_t start = position - position % kAlignment;
  // Bytes skipped by aligning down use up room: at position 5000 the window starts at 4096,
  // leaving 64632 bytes.
  if (position - start + count > kCapacity) return std::nullopt;
  return start;
}

std::optional<uint32_t> ReadWindow::Read(uint64_t position, std::span<uint8_t> into) const {
  if (!loaded_ || position < start_) return std::nullopt;
  const uint64_t end = start_ + length_;
  const bool file_ends_here = length_ < kCapacity;
  // With start 0 and length 100, 40 bytes asked at 80 give 20, and at 100 give 0.
  if (position + into.size() > end &&
      !(file_ends_here && position + into.size() <= start_ + kCapacity))
    return std::nullopt;
  const uint64_t available = position >= end ? 0 : std::min<uint64_t>(end - position, into.size());
  std::copy_n(bytes_.get() + (position - start_), available, into.begin());
  return static_cast<uint32_t>(available);
}

std::span<uint8_t> ReadWindow::Room() {
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<uint8_t[]>(kCapacity);
  // A load that fails midway must not leave overwritten bytes readable.
  loaded_ = false;
  return {bytes_.get(), kCapacity};
}

void ReadWindow::Loaded(uint64_t start, uint32_t count) {
  start_ = start;
  length_ = std::min(count, kCapacity);
  loaded_ = true;
}

void ReadWindow::Written(uint64_t position, std::span<const uint8_t> bytes) {
  if (!loaded_ || bytes.empty()) return;
  const uint64_t end = position + bytes.size();
  // A file that ended inside the window grows: up to the write, a hole
  // reads as zeros.
  if (length_ < kCapacity && end > start_ + length_) {
    // With start 0 and length 100, 10 bytes written at 200 make the length 210.
    const auto grown = static_cast<uint32_t>(std::min<uint64_t>(kCapacity, end - start_));
    std::fill(bytes_.get() + length_, bytes_.get() + grown, uint8_t{0});
    length_ = grown;
  }
  const uint64_t from = std::max(position, start_);
  const uint64_t to = std::min(end, start_ + length_);
  if (from >= to) return;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from - position), to - from,
              bytes_.get() + (from - start_));
}

void ReadWindow::Clear() { loaded_ = false; }

}  // namespace platform::dos
