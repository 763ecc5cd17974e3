/*
 * Carries out file and directory work on the host through POSIX calls and turns failures into DOS
 * errors. Open records each descriptor in open_ with its device, inode, directory and read window;
 * ReadAt serves from that window where it can, while WriteAt, Truncate and a truncating Open bring
 * the windows of every descriptor on the same file up to date. Calls that create, remove or rename
 * names raise a per-directory count in changes_, which Changes reports. Injected faults are
 * consulted before the host is asked, so a failure made this way leaves the host untouched.
 * Descriptors passed in should come from Open and go back through Close, which drops the record
 * along with the descriptor.
 */
#include "platform/dos/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform::dos {
namespace {

// The host gives ENOENT for a missing directory on the way as well as for a missing file, so both
// come out as kFileNotFound here. ENOSPC and the EIO of injected faults fall to the default.
DosError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::kPathNotFound;
    case EEXIST:
      return DosError::kFileExists;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    default:  // EACCES, EPERM, EROFS, EISDIR, EIO and the like
      return DosError::kAccessDenied;
  }
}

bool Writes(OpenHow how) { return how != OpenHow::kRead; }

// Only kCreate empties an existing file; kOpenOrCreate keeps its bytes. O_EXCL makes the host
// itself refuse a name that appeared after any earlier check.
int Flags(OpenHow how) {
  switch (how) {
    case OpenHow::kRead:
      return O_RDONLY;
    case OpenHow::kWrite:
      return O_WRONLY;
    case OpenHow::kReadWrite:
      return O_RDWR;
    case OpenHow::kCreate:
      return O_RDWR | O_CREAT | O_TRUNC;
    case OpenHow::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case OpenHow::kOpenOrCreate:
      return O_WRONLY | O_CREAT;
    case OpenHow::kOpenOrCreateRegular:
      // Not blocking on a FIFO put there between the check and the open.
      return O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK;
  }
  return O_RDONLY;
}

// Reads until the span is full or the file ends. A failure after some bytes
// ends the read with them; `complete` tells whether it ended at the end of
// the file (or full) rather than by a failure.
Result<uint32_t> ReadFully(int file, uint64_t position, std::span<uint8_t> into, bool& complete) {
  size_t done = 0;
  complete = true;
  // pread may return fewer bytes than asked for, so the loop goes on from position + done. An
  // empty span returns 0 without asking the host.
  while (done < into.size()) {
    const ssize_t n =
        ::pread(file, into.data() + done, into.size() - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      complete = false;
      // With nothing read yet the error is the result; otherwise the bytes so far are returned and
      // only `complete` shows that a failure, not the end of the file, stopped the read.
      if (done == 0) return FromErrno(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<uint32_t>(done);
}

// Read-only means that nobody has a write bit: 0444 is read-only, 0644 is not, whichever user owns
// the file.
bool ReadOnly(const struct stat& info) { return (info.st_mode & 0222) == 0; }

// Gives an entry only for regular files and directories; devices, sockets and FIFOs yield nullopt.
// A directory's size is reported as 0.
std::optional<HostEntry> EntryOf(std::string name, const struct stat& info) {
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return std::nullopt;
  return HostEntry{.name = std::move(name),
                   .directory = S_ISDIR(info.st_mode),
                   .read_only = ReadOnly(info),
                   .size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0,
                   .modified = info.st_mtime};
}

// Whether a link's target lies inside the tree (itself canonical).
bool LeadsWithin(const std::filesystem::path& link, const std::filesystem::path& within) {
  std::error_code error;
  // canonical resolves every link on the way and fails for a missing target or a loop, which then
  // counts as outside.
  const std::filesystem::path target = std::filesystem::canonical(link, error);
  if (error) return false;
  // Compares whole path components, not characters: with the tree /srv/c, /srv/c/x is inside but
  // /srv/cd/x is not, as "cd" differs from "c". The tree itself counts as inside.
  auto [tree_end, target_at] =
      std::mismatch(within.begin(), within.end(), target.begin(), target.end());
  return tree_end == within.end();
}

}  // namespace

HostFiles::~HostFiles() {
  for (const auto& [file, open] : open_) ::close(file);
}

// Replaces all earlier faults and restarts the count of changes. Files already open keep the
// `faulted` mark they got when opened.
void HostFiles::Inject(HostFaults faults) {
  faults_ = std::move(faults);
  changes_counted_ = 0;
}

bool HostFiles::Faulted(int file) const {
  auto found = open_.find(file);
  return found != open_.end() && found->second.faulted;
}

// Counts the changes that fall under faults_.within (all of them when it is empty) and fails
// exactly one: with fail_change = 3 the first two pass, the third fails and later ones pass again.
// Each call counts, so an operation must ask once only.
bool HostFiles::FailsChange(const std::filesystem::path& directory) {
  if (!faults_.fail_change) return false;
  if (!faults_.within.empty() && faults_.within.lexically_normal() != directory.lexically_normal())
    return false;
  return ++changes_counted_ == *faults_.fail_change;
}

// Charges a change through a descriptor to the directory its file was opened in; an unknown
// descriptor counts with an empty path.
bool HostFiles::FailsChange(int file) {
  auto found = open_.find(file);
  if (found == open_.end()) return FailsChange(std::filesystem::path());
  return FailsChange(std::filesystem::path(found->second.directory));
}

// Matches by device and inode rather than by name, so it reaches descriptors opened through
// another hard link, and `file` itself too.
template <class Action>
void HostFiles::ForEachWindow(const OpenHostFile& file, Action action) {
  for (auto& [descriptor, other] : open_)
    if (other.device == file.device && other.inode == file.inode) action(other.window);
}

// Checks the path, opens it, then records the descriptor. The order matters: refusals by the
// checks do not use up a counted change, and nothing is created when the injected fault strikes.
Result<int> HostFiles::Open(const std::filesystem::path& path, OpenHow how, bool owner_only) {
  const bool faulted =
      faults_.only.empty() || faults_.only.lexically_normal() == path.lexically_normal();
  if (faulted && faults_.deny_access) return DosError::kAccessDenied;

  struct stat info {};
  const bool regular_only = how == OpenHow::kOpenOrCreateRegular;
  // lstat looks at a link itself, so for kOpenOrCreateRegular a link is not a regular file and is
  // refused below; the other modes follow it.
  if ((regular_only ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info)) == 0) {
    if (how == OpenHow::kCreateNew) return DosError::kFileExists;
    // Opening a directory or a FIFO would succeed or block on the host; DOS refuses.
    if (!S_ISREG(info.st_mode)) return DosError::kAccessDenied;
    // Tested here and not left to the host, since a privileged user may write to a file without
    // write bits.
    if (Writes(how) && ReadOnly(info)) return DosError::kAccessDenied;
  } else if (errno != ENOENT) {
    // ENOENT alone goes on to the open, which either creates the file or reports the error itself.
    return FromErrno(errno);
  }

  if ((Flags(how) & O_CREAT) && FailsChange(path.parent_path())) return FromErrno(EIO);
  const int file = ::open(path.c_str(), Flags(how) | O_CLOEXEC, owner_only ? 0600 : 0666);
  if (file < 0) return FromErrno(errno);
  if (Flags(how) & O_CREAT) ++changes_[path.parent_path().string()];
  OpenHostFile& opened = open_[file];
  opened.faulted = faulted;
  opened.directory = path.parent_path().string();
  const bool known = ::fstat(file, &info) == 0;
  // Looks again at what was really opened, since the path may have come to name something else
  // after the check above. Close erases the record that `opened` refers to, so the reference must
  // not be used after it.
  if (regular_only && !(known && S_ISREG(info.st_mode))) {
    Close(file);
    return DosError::kAccessDenied;
  }
  if (known) {
    opened.device = static_cast<uint64_t>(info.st_dev);
    opened.inode = static_cast<uint64_t>(info.st_ino);
  }
  // Creating over an open file empties it under its other descriptors.
  if (Flags(how) & O_TRUNC) ForEachWindow(opened, [](ReadWindow& window) { window.Clear(); });
  return file;
}

void HostFiles::Close(int file) {
  // Closes only descriptors that have a record, so a second Close of the same number does not
  // reach a descriptor the host has since given to other code.
  if (open_.erase(file) != 0) ::close(file);
}

Result<uint32_t> HostFiles::ReadAt(int file, uint64_t position, std::span<uint8_t> into) {
  const bool faulted = Faulted(file);
  // The limit cuts the span before the error position is tested: with a limit of 100 and an error
  // at 1000, a read of 200 bytes at 900 shrinks to 100, ends at 1000 and succeeds.
  if (faulted && faults_.read_limit)
    into = into.first(std::min<size_t>(into.size(), *faults_.read_limit));
  if (faulted && faults_.read_error_at && position + into.size() > *faults_.read_error_at)
    return FromErrno(EIO);
  // Reads with injected faults go straight to the host.
  const bool read_faulted = faulted && (faults_.read_limit || faults_.read_error_at);
  bool complete = true;
  auto open = open_.find(file);
  if (read_faulted || open == open_.end()) return ReadFully(file, position, into, complete);
  ReadWindow& window = open->second.window;
  if (auto served = window.Read(position, into)) return *served;
  if (const auto start = ReadWindow::StartFor(position, into.size())) {
    auto loaded = ReadFully(file, *start, window.Room(), complete);
    // A load cut short by a failure is not kept, because its length would pass for the end of the
    // file. The direct read at the end then gets the bytes or reports the error.
    if (loaded && complete) {
      window.Loaded(*start, loaded.value());
      if (auto served = window.Read(position, into)) return *served;
    }
  }
  return ReadFully(file, position, into, complete);
}

// Returns how many bytes were written, which may be fewer than given: after a partial write any
// failure just ends the loop, and a disk full from the start gives 0 rather than an error.
Result<uint32_t> HostFiles::WriteAt(int file, uint64_t position, std::span<const uint8_t> from) {
  if (FailsChange(file)) return FromErrno(EIO);
  if (Faulted(file) && faults_.write_limit)
    from = from.first(std::min<size_t>(from.size(), *faults_.write_limit));
  size_t done = 0;
  while (done < from.size()) {
    const ssize_t n =
        ::pwrite(file, from.data() + done, from.size() - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A full disk is a short write, as DOS reports it; other failures are errors.
      if (done == 0 && errno != ENOSPC) return FromErrno(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  // Only the bytes that reached the file are passed to the windows, so they match the host after a
  // short write too.
  if (auto open = open_.find(file); open != open_.end() && done > 0) {
    ForEachWindow(open->second,
                  [&](ReadWindow& window) { window.Written(position, from.first(done)); });
  }
  return static_cast<uint32_t>(done);
}

Result<uint64_t> HostFiles::Size(int file) {
  struct stat info {};
  if (::fstat(file, &info) != 0) return FromErrno(errno);
  return static_cast<uint64_t>(info.st_size);
}

Status HostFiles::Truncate(int file, uint64_t size) {
  if (FailsChange(file)) return FromErrno(EIO);
  if (::ftruncate(file, static_cast<off_t>(size)) != 0) return FromErrno(errno);
  // Windows may hold bytes beyond the new end, or an end that has moved, so they are emptied, not
  // patched.
  if (auto open = open_.find(file); open != open_.end())
    ForEachWindow(open->second, [](ReadWindow& window) { window.Clear(); });
  return kDone;
}

// Counts as a change, so an injected fault can strike here as well.
Status HostFiles::Sync(int file) {
  if (FailsChange(file)) return FromErrno(EIO);
  if (::fsync(file) != 0) return FromErrno(errno);
  return kDone;
}

// Fills two lists in step: directories[i] tells whether names[i] is a directory. The order is the
// host's, unsorted, and names with a leading dot are left out, "." and ".." among them.
Result<std::vector<std::string>> HostFiles::Names(const std::filesystem::path& directory,
                                                  const std::filesystem::path& within,
                                                  std::vector<bool>& directories) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr)
    return errno == EACCES ? DosError::kAccessDenied : DosError::kPathNotFound;
  std::vector<std::string> names;
  directories.clear();
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name.front() == '.') continue;
    // The kind from the listing where the host gives it; a stat otherwise,
    // and for links, which must lead inside the tree.
    bool directory_kind = item->d_type == DT_DIR;
    // Links and entries whose type the host leaves unknown arrive here; Entry drops links that
    // lead outside `within`.
    if (item->d_type != DT_REG && item->d_type != DT_DIR) {
      const auto entry = Entry(directory / name, within);
      if (!entry) continue;
      directory_kind = entry->directory;
    }
    names.emplace_back(name);
    directories.push_back(directory_kind);
  }
  ::closedir(listing);
  return names;
}

// Finds every host name equal to `name` but for letter case, since a case-sensitive host may hold
// several. It either probes each spelling or reads the directory, and an empty list means no
// match.
Result<std::vector<std::string>> HostFiles::Spellings(const std::filesystem::path& directory,
                                                      std::string_view name) {
  // A name of few letters has few spellings: asking for each costs less
  // than reading a large directory, but more than reading one of a single
  // block (or one that cannot be read).
  constexpr int kMostLettersAskedFor = 6;
  constexpr off_t kOneBlock = 4096;
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(name[i]))) letters.push_back(i);
  const bool few_spellings = letters.size() <= kMostLettersAskedFor;
  struct stat info {};
  // Probing could not tell a missing directory from one without a match, so the directory is
  // checked first.
  if (few_spellings && (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
    return DosError::kPathNotFound;
  DIR* listing = few_spellings && info.st_size > kOneBlock ? nullptr : ::opendir(directory.c_str());
  if (listing == nullptr && !few_spellings)
    return errno == EACCES ? DosError::kAccessDenied : DosError::kPathNotFound;
  if (listing == nullptr) {
    std::vector<std::string> spellings;
    std::string spelling(name);
    // Each bit of `cases` picks the case of one letter, set for lower: "A1.B" has two letters and
    // gives A1.B, a1.B, A1.b and a1.b. Six letters make at most 64 probes.
    for (uint32_t cases = 0; cases < (1u << letters.size()); ++cases) {
      for (size_t k = 0; k < letters.size(); ++k) {
        const auto c = static_cast<unsigned char>(name[letters[k]]);
        spelling[letters[k]] =
            static_cast<char>((cases >> k & 1) ? std::tolower(c) : std::toupper(c));
      }
      if (::lstat((directory / spelling).c_str(), &info) == 0) spellings.push_back(spelling);
    }
    return spellings;
  }
  std::vector<std::string> spellings;
  while (const dirent* item = ::readdir(listing)) {
    // The lengths are compared first because strncasecmp, bounded by name.size(), would accept a
    // longer name with the same beginning.
    if (std::strlen(item->d_name) == name.size() &&
        ::strncasecmp(item->d_name, name.data(), name.size()) == 0)
      spellings.emplace_back(item->d_name);
  }
  ::closedir(listing);
  return spellings;
}

std::optional<HostEntry> HostFiles::Entry(const std::filesystem::path& path,
                                          const std::filesystem::path& within) {
  std::string name = path.filename().string();
  if (name.empty() || name.front() == '.') return std::nullopt;
  struct stat info {};
  // Entries that vanish meanwhile, broken links and other kinds are not shown.
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  // For a link that stays inside the tree, stat overwrites `info` with the target's data, so the
  // entry has the link's name but the target's kind, size and time.
  if (S_ISLNK(info.st_mode) && (!LeadsWithin(path, within) || ::stat(path.c_str(), &info) != 0))
    return std::nullopt;
  return EntryOf(std::move(name), info);
}

// Uses lstat so that a broken link, which Entry does not show, still counts as holding its name.
bool HostFiles::Occupied(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Joins seconds and nanoseconds into one number: 5 s and 7 ns become 5000000007. A path that is
// not a directory gives nullopt.
std::optional<DirectoryStamp> HostFiles::Stamp(const std::filesystem::path& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return DirectoryStamp{
      .device = static_cast<uint64_t>(info.st_dev),
      .inode = static_cast<uint64_t>(info.st_ino),
      .modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
      .changed_ns = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

Status HostFiles::Remove(const std::filesystem::path& path) {
  if (FailsChange(path.parent_path())) return FromErrno(EIO);
  // unlink removes a link itself, not its target.
  if (::unlink(path.c_str()) != 0) return FromErrno(errno);
  ++changes_[path.parent_path().string()];
  return kDone;
}

Status HostFiles::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A hard link then the unlink: the new name appears only when free, and
  // the file is never without a name.
  if (FailsChange(to.parent_path())) return FromErrno(EIO);
  // link fails with EEXIST when the new name is taken, which becomes kFileExists.
  if (::link(from.c_str(), to.c_str()) != 0) return FromErrno(errno);
  if (::unlink(from.c_str()) != 0) {
    // Saved first, as the unlink that takes the new name back may overwrite errno.
    const int error = errno;
    ::unlink(to.c_str());
    return FromErrno(error);
  }
  // Both directories are counted, so a rename within one directory raises its count by two.
  ++changes_[from.parent_path().string()];
  ++changes_[to.parent_path().string()];
  return kDone;
}

Status HostFiles::Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (FailsChange(to.parent_path())) return FromErrno(EIO);
  // The new file keeps the permissions the replaced one had.
  struct stat replaced {};
  // Done before the rename, so the name never shows the new file with other permissions. When `to`
  // does not exist this step is skipped and the rename simply moves the file.
  if (::stat(to.c_str(), &replaced) == 0 && ::chmod(from.c_str(), replaced.st_mode & 07777) != 0)
    return FromErrno(errno);
  if (::rename(from.c_str(), to.c_str()) != 0) return FromErrno(errno);
  ++changes_[from.parent_path().string()];
  ++changes_[to.parent_path().string()];
  // The rename is done whatever the directory's sync says: both names are
  // right already, only their lasting through a power cut is at stake.
  const int directory = ::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return kDone;
}

Status HostFiles::MakeReadOnly(const std::filesystem::path& path) {
  if (FailsChange(path.parent_path())) return FromErrno(EIO);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FromErrno(errno);
  // Clears the write bits for everyone and keeps the rest: 0644 becomes 0444, which ReadOnly then
  // recognises.
  if (::chmod(path.c_str(), info.st_mode & ~static_cast<mode_t>(0222)) != 0)
    return FromErrno(errno);
  return kDone;
}

bool HostFiles::RecentlyModified(const DirectoryStamp& stamp) {
  // Host file times advance by the kernel's clock tick (up to 10 ms); twice
  // that leaves a margin.
  constexpr int64_t kCoarseTick = 20'000'000;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t now_ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  // A change this recent may be followed by another within the same tick, leaving the stamp equal,
  // so an equal stamp proves nothing yet. A stamp 15 ms old gives true, one 25 ms old false; a
  // time in the future also gives true.
  return now_ns - std::max(stamp.modified_ns, stamp.changed_ns) < kCoarseTick;
}

uint64_t HostFiles::Changes(const std::filesystem::path& directory) const {
  // The key is the path's text as the changing call spelled it, not normalised, so "a/b" and
  // "a/./b" have separate counts. A directory without recorded changes gives 0.
  const auto found = changes_.find(directory.string());
  return found == changes_.end() ? 0 : found->second;
}

Result<HostFiles::Space> HostFiles::DiskSpace(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return FromErrno(errno);
  // Both block counts are in units of f_frsize: 1000 blocks of 4096 make 4096000 bytes. f_bavail
  // leaves out the blocks reserved for privileged users, and the casts widen before multiplying.
  return Space{.total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize,
               .free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize};
}

}  // namespace platform::dos
