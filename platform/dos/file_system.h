// DOS's file side: drives mounted from host directories, DOS names (8.3,
// case-insensitive, with a stable short alias for host names that do not fit),
// one system file table shared by all processes, the per-process handle
// tables in the program segment prefixes, directory search with DOS wildcard
// rules, and free disk space. Every host file access goes through one thin
// layer (HostFiles) where tests can inject faults.
//
// The INT 21h dispatcher decodes registers and calls these typed services;
// the services never touch the register set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/machine/machine.h"

namespace platform::dos {

// Interface of this header is fixed for the DOS kernel; implementation details
// (host file layer, alias table, search state) are the file system's own.
class FileSystem {
 public:
  explicit FileSystem(Machine& machine);
  ~FileSystem();

  // Drives: letter 'A'..'Z' mapped to a host directory; the current drive and
  // each drive's current directory (DOS form, no drive, no leading backslash).
  void Mount(char letter, const std::filesystem::path& host_directory);
  Status SetCurrentDrive(char letter);
  char CurrentDrive() const;
  // Host path of a DOS name (for the loader's own use, e.g. reading program files).
  Result<std::filesystem::path> HostPath(const std::string& dos_name) const;
  // Limits what free space (36h) reports and how much can be written, in bytes (tests).
  void SetDiskLimit(std::optional<uint64_t> bytes);

  // Handle services. `psp` is the current process; its handle table maps a
  // handle to a system file table entry.
  Result<uint16_t> Create(uint16_t psp, const std::string& name, uint16_t attribute);     // 3Ch
  Result<uint16_t> CreateNew(uint16_t psp, const std::string& name, uint16_t attribute);  // 5Bh
  Result<uint16_t> Open(uint16_t psp, const std::string& name, uint8_t mode);             // 3Dh
  Status Close(uint16_t psp, uint16_t handle);                                            // 3Eh
  Result<uint16_t> Read(uint16_t psp, uint16_t handle, FarPtr buffer, uint16_t count);    // 3Fh
  Result<uint16_t> Write(uint16_t psp, uint16_t handle, FarPtr buffer, uint16_t count);   // 40h
  Status Delete(const std::string& name);                                                 // 41h
  Result<uint32_t> Seek(uint16_t psp, uint16_t handle, uint8_t origin, int32_t offset);   // 42h

  // Directory search into the disk transfer area (43 bytes, DOS layout).
  Status FindFirst(FarPtr dta, const std::string& pattern, uint16_t attributes);  // 4Eh
  Status FindNext(FarPtr dta);                                                    // 4Fh

  struct FreeSpace {
    uint16_t sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters;
  };
  // Drive 0 = current, 1 = A; kInvalidDrive when not mounted.
  Result<FreeSpace> DiskFree(uint8_t drive) const;  // 36h

  // Process support for the kernel: a new process's handle table (0-4 to the
  // standard devices, the rest inherited from the parent as DOS does), and
  // closing every handle of a process that ends (not when it stays resident).
  void SetUpHandles(uint16_t child_psp, uint16_t parent_psp);
  void CloseAllHandles(uint16_t psp);

 private:
  struct State;
  State* state_;
};

}  // namespace platform::dos
