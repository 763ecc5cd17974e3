// DXManager: swap files on disk, through DOS. Swap files go to the directory
// that TEMP (or else TMP) names, or to the current directory; they are named
// TOLBARIN.TMP and onward, the first free name being taken. A swap file grows
// as it is written and stays on disk when it is closed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine/far_ptr.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "storage/block_address.h"
#include "storage/undoc.h"

namespace qv::storage {

class DXManager {
 public:
  static constexpr size_t kDirectoryLimit = 64;
  static constexpr size_t kPathRoom = 128;
  // Move status when the file side has handle 0 (or neither side is memory).
  static constexpr uint16_t kNoFile = 0xFFFF;
  // Move status when DOS wrote or read fewer bytes than asked without an error.
  static constexpr uint16_t kWriteFault = 0x1D;
  static constexpr uint16_t kReadFault = 0x1E;

  // Reads the swap directory from the program's environment.
  DXManager(platform::ImageSpace& space, UnDoc& undoc);

  // DOS handle of a new, empty swap file; 0 when none could be created.
  uint16_t CreateSwapFile();
  // TRUE when closing failed. The file stays on disk.
  bool CloseSwapFile(uint16_t handle);
  // Free bytes on the swap drive; 0 when the drive is invalid.
  uint32_t DiskFree();
  // Exactly one side is a swap-file place: a source with handle 0 writes the
  // memory into the file, any other source reads the file into the memory
  // target. 0 on success, 0FFFFh for a file side with handle 0, else the DOS
  // error of the failing seek, read or write (1Dh/1Eh for a short write/read).
  uint16_t Move(uint16_t length, BlockAddress source, BlockAddress target);

  const std::string& swap_directory() const { return swap_directory_; }
  const std::string& swap_name() const { return swap_name_; }
  // 0 = current drive, 1 = A, ...
  uint8_t swap_drive() const { return swap_drive_; }

 private:
  // Name after the current one: the eight letters before the dot count like
  // an odometer over A to Z.
  void AdvanceName();
  platform::Registers Dos(platform::Registers registers);

  platform::Machine& machine_;
  UnDoc& undoc_;
  std::string swap_directory_;
  std::string swap_name_ = "TOLBARIN.TMP";
  uint8_t swap_drive_ = 0;
  platform::FarPtr path_;  // the full path, where DOS reads it
};

}  // namespace qv::storage
