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

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/devices/host_console.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drives.h"
#include "platform/dos/host_files.h"
#include "platform/machine/machine.h"

namespace platform::dos {

// File attributes as directory search reports them and 3Ch accepts them.
inline constexpr uint8_t kAttributeReadOnly = 0x01;
inline constexpr uint8_t kAttributeHidden = 0x02;
inline constexpr uint8_t kAttributeSystem = 0x04;
inline constexpr uint8_t kAttributeVolumeLabel = 0x08;
inline constexpr uint8_t kAttributeDirectory = 0x10;
inline constexpr uint8_t kAttributeArchive = 0x20;

// The 43-byte disk transfer area that find first and next fill. The first 21
// bytes are DOS's own: the search's drive, template and attributes, and where
// it stands, so that find next continues from the area alone.
struct __attribute__((packed)) FindRecord {
  uint8_t drive;              // 00h: 1 = A
  char pattern[11];           // 01h: name and extension template, '?' for wildcards
  uint8_t search_attributes;  // 0Ch
  uint32_t search_id;         // 0Dh: the directory snapshot the search walks
  uint32_t next_index;        // 11h: the snapshot entry to look at next
  uint8_t attribute;          // 15h
  uint16_t time;              // 16h: hours << 11 | minutes << 5 | seconds / 2
  uint16_t date;              // 18h: (year - 1980) << 9 | month << 5 | day
  uint32_t size;              // 1Ah
  char name[13];              // 1Eh: "NAME.EXT", NUL-terminated
};
static_assert(sizeof(FindRecord) == 43);
static_assert(offsetof(FindRecord, attribute) == 0x15);
static_assert(offsetof(FindRecord, time) == 0x16);
static_assert(offsetof(FindRecord, date) == 0x18);
static_assert(offsetof(FindRecord, size) == 0x1A);
static_assert(offsetof(FindRecord, name) == 0x1E);

// Interface of this header is fixed for the DOS kernel; implementation details
// (host file layer, alias table, search state) are the file system's own.
class FileSystem {
 public:
  explicit FileSystem(Machine& machine);
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // Drives: letter 'A'..'Z' mapped to a host directory; the current drive and
  // each drive's current directory (DOS form, no drive, no leading backslash).
  // The first drive mounted becomes the current drive.
  void Mount(char letter, const std::filesystem::path& host_directory,
             Privacy privacy = Privacy::kShared, DriveAccess access = DriveAccess::kReadWrite);
  Status SetCurrentDrive(char letter);  // kInvalidDrive when not mounted
  char CurrentDrive() const;
  Status ChangeDirectory(const std::string& name);            // 3Bh
  Result<std::string> CurrentDirectory(uint8_t drive) const;  // 47h: 0 = current, 1 = A
  // The DOS name of a host path below the root of drive `letter` (relative
  // to that root), with aliases where host names do not fit 8.3.
  Result<std::string> DosNameOf(char letter, const std::filesystem::path& relative) const;
  // Host path of a DOS name (for the loader's own use, e.g. reading program
  // files): the existing entry, or where a file of that name would be created.
  Result<std::filesystem::path> HostPath(const std::string& dos_name) const;
  // Makes every drive look no larger than `bytes` and able to take `bytes`
  // more from now on: free space (36h) shrinks as files grow and comes back as
  // they are cut or deleted, and a write beyond it writes fewer bytes, as on a
  // full disk. nullopt lifts the limit (tests).
  void SetDiskLimit(std::optional<uint64_t> bytes);

  // The standard devices: where CON goes (default: the host's standard
  // input, output and error) and the host file PRN appends to (none by
  // default: writing to PRN is then refused with kAccessDenied).
  void SetConsole(devices::ConsoleSink console);
  // Delivers what the console gathered, so that the host's own text comes
  // after it; false when not every byte was delivered.
  bool FlushConsole();
  // A spool of kRegularOnly is never opened through a link nor as anything
  // but a regular file; kAsGiven (a file the user named) is opened as named.
  enum class SpoolFile : uint8_t { kAsGiven, kRegularOnly };
  void SetPrinterSpool(const std::filesystem::path& host_file,
                       SpoolFile kind = SpoolFile::kAsGiven);
  // The host file layer, where tests inject faults.
  HostFiles& host_files();

  // Handle services. `psp` is the current process; its handle table maps a
  // handle to a system file table entry. Names end at their first NUL and
  // are at most 65 characters long (longer: kPathNotFound).
  Result<uint16_t> Create(uint16_t psp, const std::string& name, uint16_t attribute);     // 3Ch
  Result<uint16_t> CreateNew(uint16_t psp, const std::string& name, uint16_t attribute);  // 5Bh
  // Creates a file of a new name in `directory` ("" for the current one,
  // "C:", "C:\DIR\"): eight hexadecimal digits, drawn at random and taken
  // only when free (as 5Bh creates), so no other run or program ever gets
  // the same file. The handle and the whole name (the directory's text
  // followed by the new name).
  struct Temporary {
    uint16_t handle;
    std::string name;
  };
  Result<Temporary> CreateTemporary(uint16_t psp, const std::string& directory,
                                    uint16_t attribute);  // 5Ah
  // Puts what was written through the handle on the disk.
  Status Commit(uint16_t psp, uint16_t handle);  // 68h
  // IOCTL 4400h: bit 7 set for a device (then bit 0 standard input, bit 1
  // standard output, bit 2 NUL); otherwise the drive number (0 = A).
  Result<uint16_t> DeviceInformation(uint16_t psp, uint16_t handle);                     // 4400h
  Result<uint16_t> Open(uint16_t psp, const std::string& name, uint8_t mode);            // 3Dh
  Status Close(uint16_t psp, uint16_t handle);                                           // 3Eh
  Result<uint16_t> Read(uint16_t psp, uint16_t handle, FarPtr buffer, uint16_t count);   // 3Fh
  Result<uint16_t> Write(uint16_t psp, uint16_t handle, FarPtr buffer, uint16_t count);  // 40h
  Status Delete(const std::string& name);                                                // 41h
  // Renames or moves a file within its drive: kNotSameDevice across drives,
  // kAccessDenied when the new name is taken (DOS replaces nothing) unless
  // `replace` is asked (AL = 01h, this DOS's own): then a file of the new
  // name (never a directory, a device or a read-only file) is replaced in
  // one host rename, so the name holds the old file or the new one at every
  // instant.
  Status Rename(const std::string& old_name, const std::string& new_name,
                bool replace = false);  // 56h
  // A resulting position below 0 or beyond 4 GiB is refused with
  // kInvalidFunction and leaves the position where it was.
  Result<uint32_t> Seek(uint16_t psp, uint16_t handle, uint8_t origin, int32_t offset);  // 42h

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
  std::unique_ptr<State> state_;
};

}  // namespace platform::dos
