// DOS drives: letters mounted on host directories, the current drive and
// each drive's current directory, and the resolution of a DOS name such as
// "C:\DIR\FILE.EXT", "FILE.EXT" or "..\X" to the host entry it names. Every
// directory on the way is looked up under its DOS name, so host names that do
// not fit 8.3 are reached under their aliases. A drive shows only what lies
// inside its directory once links are followed, and none of the host's
// hidden (dot) entries.
//
// The DOS names of a directory are worked out once and kept while the
// directory's times and the count of changes made through the host layer
// stay the same (and the directory was not modified in the last moments,
// when its times may not show a change yet). A name that the host holds as
// it stands (upper case) is its own DOS name and needs no listing at all;
// the first lookup in a directory of another name that fits 8.3 only looks
// for its spellings in other cases.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_files.h"

namespace platform::dos {

// A name split into its parts, absolute and with "." and ".." applied.
struct DosPath {
  char drive = 'C';
  std::vector<std::string> directories;  // from the root, canonical
  // The last component, canonical and not yet checked (it may be a pattern);
  // empty only for the root itself.
  std::string leaf;
};

// A host entry under the name DOS sees.
struct DosEntry {
  HostEntry host;
  std::string dos_name;
};

// Where a name leads: the host directory that holds its last component and
// that component's entry, when it exists.
struct Location {
  DosPath path;
  std::filesystem::path directory;
  std::optional<DosEntry> entry;

  bool IsRoot() const { return path.leaf.empty(); }
  // The existing entry, or where a file of that name would be created.
  std::filesystem::path HostPath() const;
};

// Who may read the files created on a drive: as the user's settings allow,
// or the user alone (the run's own swap files).
enum class Privacy : uint8_t { kShared, kOwnerOnly };
// Whether DOS may change what a drive holds: a read-only drive (the
// installed programs) refuses every create, open for writing, delete and
// rename on it with access denied.
enum class DriveAccess : uint8_t { kReadWrite, kReadOnly };

class Drives {
 public:
  explicit Drives(HostFiles& host) : host_(host) {}

  // `letter` A-Z in either case; mounting again replaces the drive. The first
  // drive mounted becomes the current drive. The directory is taken with
  // its links resolved.
  void Mount(char letter, const std::filesystem::path& host_directory,
             Privacy privacy = Privacy::kShared, DriveAccess access = DriveAccess::kReadWrite);
  bool IsMounted(char letter) const;
  Privacy PrivacyOf(char letter) const;
  bool IsReadOnly(char letter) const;
  std::optional<std::filesystem::path> Root(char letter) const;

  Status SetCurrentDrive(char letter);  // kInvalidDrive when not mounted
  char CurrentDrive() const { return current_; }
  // 3Bh: the directory becomes its drive's current directory (kPathNotFound
  // when it is no directory).
  Status ChangeDirectory(std::string_view name);
  // 47h form: no drive, no leading backslash; kInvalidDrive when not mounted.
  Result<std::string> CurrentDirectory(char letter) const;
  // The DOS name ("X:\DIR\FILE.EXT") of a host path below drive `letter`'s
  // root, each component under the name DOS sees; a last component with
  // wildcards is kept as it is. kPathNotFound when a directory on the way
  // does not exist, kFileNotFound when the last component does not.
  Result<std::string> DosNameOf(char letter, const std::filesystem::path& relative) const;

  // Names longer than kMaxDosName, on a drive that is not mounted, going
  // above the root, or with a directory component that is no DOS name are
  // kPathNotFound. The text ends at its first NUL.
  Result<DosPath> Parse(std::string_view name) const;
  // Parse, then every directory must exist (kPathNotFound otherwise).
  Result<Location> Resolve(std::string_view name) const;
  // The entries of the directory that holds the location's last component,
  // under their DOS names: host names and kinds only (HostFiles::Entry reads
  // an entry's size and times when it is used).
  Result<std::vector<DosEntry>> List(const Location& location) const;

 private:
  struct Drive {
    std::filesystem::path root;
    std::vector<std::string> current;  // canonical components from the root
    Privacy privacy = Privacy::kShared;
    DriveAccess access = DriveAccess::kReadWrite;
  };
  // The DOS names of one host directory, as last listed.
  struct Listing {
    DirectoryStamp stamp;
    uint64_t changes = 0;
    bool settled = false;  // listed when the directory's times could show every change
    // False while lookups have only looked for one name's spellings (the
    // entries are then empty): a lookup of another name lists the directory.
    bool complete = false;
    std::string spelled;  // that name, when it has no entry
    std::vector<DosEntry> entries;
    std::unordered_map<std::string, size_t> by_dos_name;
  };
  const Drive* Find(char letter) const;
  // The kept listing of a directory, complete or not, when it still holds.
  Listing* Kept(const std::filesystem::path& directory, const DirectoryStamp& stamp) const;
  // The listing of a directory below `root`, listed again when it may have changed.
  Result<const Listing*> Listed(const std::filesystem::path& directory,
                                const std::filesystem::path& root) const;
  // The entry of that DOS name in a directory below `root`, with its size,
  // times and kind as they are now.
  Result<std::optional<DosEntry>> Lookup(const std::filesystem::path& directory,
                                         const std::filesystem::path& root,
                                         const std::string& dos_name) const;

  HostFiles& host_;
  mutable std::unordered_map<std::string, Listing> listings_;
  std::array<std::optional<Drive>, 26> drives_;
  char current_ = 'C';
  bool any_mounted_ = false;
};

}  // namespace platform::dos
