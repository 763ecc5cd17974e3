// Thin layer over the DOS handle calls (INT 21h 3Ch, 3Dh, 3Eh, 3Fh, 40h,
// 41h) and the rename (56h). Every call clears the last error code and sets it to the DOS error
// code when DOS reports a failure; opening or creating gives handle -1 on
// failure. Names go to DOS as NUL-terminated paths of at most 65
// characters; a longer name is refused with error 3 (path not found)
// without calling DOS.
//
// The drive of the swap directory (TEMP, else TMP: T:, the run's own, which
// goes with the run) holds no file of the user's: creating, opening for
// writing, deleting and renaming there are refused with error 5 (access
// denied) without calling DOS. The swap files are made by DXManager.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/image.h"

namespace qv::storage {

inline constexpr int16_t kNoHandle = -1;
inline constexpr uint16_t kMaxPathLength = 65;

// DOS function 3Dh access modes.
inline constexpr uint8_t kReadOnly = 0;
inline constexpr uint8_t kWriteOnly = 1;
inline constexpr uint8_t kReadWrite = 2;

class Files {
 public:
  // Reserves the name buffers that DOS reads paths from.
  explicit Files(platform::ImageSpace& space);

  int16_t OpenFile(std::string_view name, uint8_t mode);          // 3Dh
  int16_t CreateFile(std::string_view name, uint16_t attribute);  // 3Ch
  void CloseFile(int16_t handle);                                 // 3Eh
  // Bytes transferred; 0 on failure. The buffer lives in emulated memory.
  uint16_t ReadFile(int16_t handle, platform::FarPtr buffer, uint16_t n);   // 3Fh
  uint16_t WriteFile(int16_t handle, platform::FarPtr buffer, uint16_t n);  // 40h
  void DeleteFile(std::string_view name);                                   // 41h
  // The new name must be free: DOS replaces no file.
  void RenameFile(std::string_view old_name, std::string_view new_name);  // 56h

  // DOS error code of the last call; 0 after a successful one.
  uint16_t last_error() const { return last_error_; }

 private:
  // Puts the name into a name buffer; false (error 3) when it is too long.
  bool SetName(std::string_view name, platform::FarPtr buffer);
  bool SetName(std::string_view name) { return SetName(name, name_); }
  // Whether the name lies on the swap directory's drive; sets error 5 when it does.
  bool RefusedOnSwapDrive(std::string_view name);
  // Runs the call; on carry records AX as the last error and returns false.
  bool Dos(platform::Registers& r);

  platform::ImageSpace& space_;
  platform::FarPtr name_;
  platform::FarPtr new_name_;  // the rename's second name
  std::string swap_drives_;    // the drive letters of TEMP and TMP
  uint16_t last_error_ = 0;
};

}  // namespace qv::storage
