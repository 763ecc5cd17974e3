// DXManager: swap files on disk, through DOS. Swap files go to the directory
// that TEMP (or else TMP) names, or to the current directory; they are named
// TOLBARIN.TMP and onward, the first free name being taken. A swap file grows
// as it is written and stays on disk when it is closed.
//
// Writes are gathered, in a DOS memory block taken from the top of memory at
// the first write and given back at the halt: a write that continues (or
// falls inside) what is gathered for its file joins it, and the gathered
// bytes go to DOS in one write when a write elsewhere in the file or for a
// fifth file needs the room, before a read of bytes among them, when the
// file is closed and when the program halts or stays resident (ending
// resident runs no termination procedure, so such a program calls
// SendGathered itself). A gather starts only where the
// handle seeks and the drive has room for every gather full; otherwise the
// write goes out at once, so that a full disk or a bad handle fails the
// write that meets it. Should the disk still fill meanwhile, the move or
// close that sends the bytes fails (at the halt: the program ends with
// kSwapFileMoveFailed).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine/far_ptr.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "runtime/termination.h"
#include "storage/block_address.h"
#include "storage/undoc.h"

namespace qv::storage {

// Exit code of a failed swap-file transfer.
inline constexpr uint8_t kSwapFileMoveFailed = 135;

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
  DXManager(platform::ImageSpace& space, UnDoc& undoc, runtime::Termination& termination);

  // DOS handle of a new, empty swap file; 0 when none could be created.
  uint16_t CreateSwapFile();
  // TRUE when closing failed. The file stays on disk.
  bool CloseSwapFile(uint16_t handle);
  // Free bytes on the swap drive, less what gathered writes may still take;
  // 0 when the drive is invalid.
  uint32_t DiskFree();
  // Exactly one side is a swap-file place: a source with handle 0 writes the
  // memory into the file, any other source reads the file into the memory
  // target. 0 on success, 0FFFFh for a file side with handle 0, else the DOS
  // error of the failing seek, read or write (1Dh/1Eh for a short write/read).
  uint16_t Move(uint16_t length, BlockAddress source, BlockAddress target);
  // Writes every gathered byte out and gives the gathers' block back, as the
  // program ends; a write that fails halts with kSwapFileMoveFailed.
  void SendGathered();

  const std::string& swap_directory() const { return swap_directory_; }
  const std::string& swap_name() const { return swap_name_; }
  // 0 = current drive, 1 = A, ...
  uint8_t swap_drive() const { return swap_drive_; }

 private:
  // Name after the current one: the eight letters before the dot count like
  // an odometer over A to Z.
  void AdvanceName();
  platform::Registers Dos(platform::Registers registers);

  // Bytes for one file, waiting to be written at `start`; handle 0: unused.
  struct Gather {
    uint16_t handle = 0;
    uint16_t owner = 0;  // the program whose handle it is
    uint32_t start = 0;
    uint16_t length = 0;
    uint32_t last_use = 0;
    platform::FarPtr buffer;
  };
  static constexpr size_t kGathers = 4;
  static constexpr uint16_t kGatherBytes = 4096;
  static constexpr uint16_t kLastFit = 2;

  // The DOS memory block of the gathers, taken at the first write; FALSE
  // when DOS has none to give (writes then go out one by one).
  bool TakeGatherBlock();
  void FreeGatherBlock();
  Gather* GatherOf(uint16_t handle);
  // The free bytes DOS reports for the swap drive.
  uint64_t DriveFree();
  // A new gather may start: the block is there and the drive has room for
  // every gather full, so that a full disk fails the write that meets it.
  bool RoomToGather();
  uint16_t Seek(uint16_t handle, uint32_t offset);
  // Writes the gathered bytes out and empties the gather; the move status.
  uint16_t Send(Gather& gather);
  // A seek and a write or read of `length` bytes at `buffer`; the move status.
  uint16_t Transfer(bool writing, uint16_t handle, uint32_t offset, uint16_t length,
                    platform::FarPtr buffer);

  platform::Machine& machine_;
  UnDoc& undoc_;
  runtime::Termination& termination_;
  std::string swap_directory_;
  std::string swap_name_ = "TOLBARIN.TMP";
  uint8_t swap_drive_ = 0;
  platform::FarPtr path_;  // the full path, where DOS reads it
  std::array<Gather, kGathers> gathers_;
  uint16_t gather_block_ = 0;  // segment
  bool block_refused_ = false;
  uint32_t uses_ = 0;
};

}  // namespace qv::storage
