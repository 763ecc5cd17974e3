// DOS drives: letters mounted on host directories, the current drive and
// each drive's current directory, and the resolution of a DOS name such as
// "C:\DIR\FILE.EXT", "FILE.EXT" or "..\X" to the host entry it names. Every
// directory on the way is looked up under its DOS name, so host names that do
// not fit 8.3 are reached under their aliases.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

class Drives {
 public:
  explicit Drives(HostFiles& host) : host_(host) {}

  // `letter` A-Z in either case; mounting again replaces the drive. The first
  // drive mounted becomes the current drive.
  void Mount(char letter, const std::filesystem::path& host_directory);
  bool IsMounted(char letter) const;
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
  // The entries of a host directory under their DOS names.
  Result<std::vector<DosEntry>> List(const std::filesystem::path& directory) const;

 private:
  struct Drive {
    std::filesystem::path root;
    std::vector<std::string> current;  // canonical components from the root
  };
  const Drive* Find(char letter) const;

  HostFiles& host_;
  std::array<std::optional<Drive>, 26> drives_;
  char current_ = 'C';
  bool any_mounted_ = false;
};

}  // namespace platform::dos
