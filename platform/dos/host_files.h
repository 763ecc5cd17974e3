// The one thin layer between the emulated DOS and the host's file system.
// Every host file access of the file side goes through here, so that host
// errors become DOS errors in one place and tests can inject the faults a
// real disk shows: access denied, short reads, a full disk.
//
// A host file without any write permission bit counts as read-only, as the
// DOS read-only attribute does, whoever the host user is (root included).
//
// Reads are served from a window of each open file (see ReadWindow); every
// write still goes to the host at once, so what a write reports (a full
// disk, an error) is what the host said. Changes made to an open file from
// outside this program may not show in its reads until they leave the window.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/read_window.h"

namespace platform::dos {

// What tells whether a directory's entries may have changed: its identity
// and its modification and change times.
struct DirectoryStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const DirectoryStamp&) const = default;
};

struct HostEntry {
  std::string name;  // the host's own file name
  bool directory = false;
  bool read_only = false;
  uint64_t size = 0;
  std::time_t modified = 0;
};

enum class OpenHow : uint8_t {
  kRead,
  kWrite,
  kReadWrite,
  kCreate,        // read/write, created or truncated
  kCreateNew,     // read/write, kFileExists when the name is taken
  kOpenOrCreate,  // write, created when missing, kept otherwise (the printer spool)
  // The same, never through a link and only as a regular file (the default
  // printer spool, which a link in the start directory must not redirect).
  kOpenOrCreateRegular,
};

struct HostFaults {
  std::filesystem::path only;             // the one host file they apply to; empty: every file
  bool deny_access = false;               // opening or creating fails as access denied
  std::optional<uint32_t> read_limit;     // a read delivers at most this many bytes
  std::optional<uint64_t> read_error_at;  // a read reaching this byte fails, as on a bad sector
  std::optional<uint32_t> write_limit;  // a write stores at most this many bytes, as on a full disk
  // The k-th change to a host file from now on (1: the next) fails as the
  // host's EIO: creating, writing, syncing, cutting, renaming, removing or
  // making read-only. Only changes in the directory `within` count (every
  // directory when it is empty); `only` does not apply.
  std::optional<uint32_t> fail_change;
  std::filesystem::path within;
};

class HostFiles {
 public:
  HostFiles() = default;
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;
  ~HostFiles();  // closes what is still open

  // Replaces the injected faults; they apply to files opened from now on.
  void Inject(HostFaults faults);

  // Regular files only: a directory or any other kind of host file is
  // kAccessDenied, as is writing to a read-only one.
  // A file created `owner_only` is readable and writable by this user alone.
  Result<int> Open(const std::filesystem::path& path, OpenHow how, bool owner_only = false);
  void Close(int file);
  // Fewer bytes than asked only at the end of the file (or by an injected
  // limit); an injected read error fails the read as the host's EIO does.
  // Files with injected read faults are read straight from the host.
  Result<uint32_t> ReadAt(int file, uint64_t position, std::span<uint8_t> into);
  // Fewer bytes than asked when the host disk is full (or by an injected fault).
  Result<uint32_t> WriteAt(int file, uint64_t position, std::span<const uint8_t> from);
  Result<uint64_t> Size(int file);
  // Cuts or extends (with zeros) the file to `size` bytes.
  Status Truncate(int file, uint64_t size);
  // Puts what was written to the file on the disk (fsync).
  Status Sync(int file);

  // The names of the directories and regular files of a directory, as a
  // drive shows them, and whether each is a directory: other kinds, the
  // host's hidden entries (names starting with a dot) and links that lead
  // outside the directory tree `within` are left out. Sizes and times are
  // not read (Entry gives them).
  Result<std::vector<std::string>> Names(const std::filesystem::path& directory,
                                         const std::filesystem::path& within,
                                         std::vector<bool>& directories);
  // The names of a directory that spell `name` in other letter cases
  // (ASCII), without building the whole listing: each spelling is asked
  // for when the name has few letters, the directory read otherwise.
  Result<std::vector<std::string>> Spellings(const std::filesystem::path& directory,
                                             std::string_view name);
  // One entry as a drive shows it; none when Names would leave it out.
  std::optional<HostEntry> Entry(const std::filesystem::path& path,
                                 const std::filesystem::path& within);
  // Whether anything (a link, a hidden file) occupies the path on the host.
  bool Occupied(const std::filesystem::path& path);
  std::optional<DirectoryStamp> Stamp(const std::filesystem::path& directory);
  // Whether the directory was modified so recently that a change in the
  // same tick of the host's coarse file times would not show in its stamp.
  static bool RecentlyModified(const DirectoryStamp& stamp);
  // Counts the changes to a directory made through this object (files
  // created in it or removed from it), which its times may be too coarse to show.
  uint64_t Changes(const std::filesystem::path& directory) const;
  Status Remove(const std::filesystem::path& path);
  // Gives the file a new path; an existing file there is never replaced.
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Gives the file the path `to` in one host rename(), replacing a file
  // there: at every instant `to` names the old file or the new one. The
  // new file takes the permissions of the one it replaces; the directory
  // is synced after, so the new name lasts.
  Status Replace(const std::filesystem::path& from, const std::filesystem::path& to);
  Status MakeReadOnly(const std::filesystem::path& path);

  struct Space {
    uint64_t total;
    uint64_t free;  // what an unprivileged writer can still use
  };
  Result<Space> DiskSpace(const std::filesystem::path& path);

 private:
  struct OpenHostFile {
    bool faulted = false;   // whether the injected faults apply to it
    std::string directory;  // where it lies, for the changes counted
    uint64_t device = 0, inode = 0;
    ReadWindow window;
  };

  bool Faulted(int file) const;
  // Whether the injected fault fails this change, made in `directory`.
  bool FailsChange(const std::filesystem::path& directory);
  bool FailsChange(int file);
  // Every window of the file the descriptor refers to, whichever descriptor keeps it.
  template <class Action>
  void ForEachWindow(const OpenHostFile& file, Action action);

  HostFaults faults_;
  uint32_t changes_counted_ = 0;                       // towards faults_.fail_change
  std::unordered_map<std::string, uint64_t> changes_;  // per directory
  std::unordered_map<int, OpenHostFile> open_;         // by host descriptor
};

}  // namespace platform::dos
