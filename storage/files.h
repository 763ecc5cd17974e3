// Thin layer over the DOS handle calls (INT 21h 3Ch, 3Dh, 3Eh, 3Fh, 40h,
// 41h, 5Ah, 68h, IOCTL 4400h) and the rename (56h). Every call clears the last error code and sets
// it to the DOS error code when DOS reports a failure; opening or creating gives handle -1 on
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
  // The new name may hold a file, which is replaced in one step.
  void ReplaceFile(std::string_view old_name, std::string_view new_name);  // 56h, AL = 01h
  // A new file of a name no other program or run has, in `directory` ("" for
  // the current one, else ending in "\" or ":"); `name` becomes its whole
  // name. The directory may be 52 characters long, so that the name fits.
  int16_t CreateTemporaryFile(std::string_view directory, std::string& name);  // 5Ah
  // Puts what was written through the handle on the disk. A DOS before 3.3
  // lacks the call; its close writes everything, so that is no failure.
  void CommitFile(int16_t handle);  // 68h
  // Whether the name opens a device (CON, PRN, NUL ...) rather than a file.
  bool IsDevice(std::string_view name);  // 3Dh, 4400h

  // DOS error code of the last call; 0 after a successful one.
  uint16_t last_error() const { return last_error_; }

 private:
  // Puts the name into a name buffer; false (error 3) when it is too long.
  bool SetName(std::string_view name, platform::FarPtr buffer);
  bool SetName(std::string_view name) { return SetName(name, name_); }
  // Whether the name lies on the swap directory's drive; sets error 5 when it does.
  bool RefusedOnSwapDrive(std::string_view name);
  void Rename(std::string_view old_name, std::string_view new_name, uint8_t how);
  // Runs the call; on carry records AX as the last error and returns false.
  bool Dos(platform::Registers& r);

  platform::ImageSpace& space_;
  platform::FarPtr name_;
  platform::FarPtr new_name_;        // the rename's second name
  platform::FarPtr temporary_name_;  // 5Ah's directory and the name it adds
  std::string swap_drives_;          // the drive letters of TEMP and TMP
  uint16_t last_error_ = 0;
};

}  // namespace qv::storage
