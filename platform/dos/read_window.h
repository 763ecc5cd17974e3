// A window of a host file's bytes kept for reading. DOS programs read files
// in small pieces (a stream's 512-byte refill, a 40-byte record of a swap
// file), and one host call a piece costs far more than copying it. The
// window holds up to 64 KiB from a 4 KiB boundary as the host gave them.
// Every write to the file goes to the host first and is then copied in, so
// the window holds what the file holds; a window the host filled only in
// part ends where the file ends, and keeps ending there as writes grow the
// file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace platform::dos {

class ReadWindow {
 public:
  static constexpr uint32_t kCapacity = 64 * 1024;
  static constexpr uint32_t kAlignment = 4 * 1024;

  // Where a window serving a read of `count` bytes at `position` starts;
  // nothing for a read too long for one window.
  static std::optional<uint64_t> StartFor(uint64_t position, size_t count);

  // The read served from the window (fewer bytes than asked, or none, at
  // the end of the file); nothing when the window does not hold it.
  std::optional<uint32_t> Read(uint64_t position, std::span<uint8_t> into) const;
  // The room a load from `start` fills; then Loaded with the count the host
  // gave, fewer than the room only at the end of the file.
  std::span<uint8_t> Room();
  void Loaded(uint64_t start, uint32_t count);
  // Bytes the host file took at `position`.
  void Written(uint64_t position, std::span<const uint8_t> bytes);
  // Forgets the bytes (the file was cut, or the load failed).
  void Clear();

 private:
  // Made at the first load, its bytes unset: only the loaded ones are read
  // (and zeros the window puts after them), so a short file touches one
  // page of it.
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t start_ = 0;
  uint32_t length_ = 0;
  bool loaded_ = false;
};

}  // namespace platform::dos
