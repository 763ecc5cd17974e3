#include "platform/dos/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace platform::dos {
namespace {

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
  }
  return O_RDONLY;
}

bool ReadOnly(const struct stat& info) { return (info.st_mode & 0222) == 0; }

}  // namespace

HostFiles::~HostFiles() {
  for (const auto& [file, faulted] : open_) ::close(file);
}

void HostFiles::Inject(HostFaults faults) { faults_ = std::move(faults); }

bool HostFiles::Faulted(int file) const {
  auto found = open_.find(file);
  return found != open_.end() && found->second;
}

Result<int> HostFiles::Open(const std::filesystem::path& path, OpenHow how) {
  const bool faulted =
      faults_.only.empty() || faults_.only.lexically_normal() == path.lexically_normal();
  if (faulted && faults_.deny_access) return DosError::kAccessDenied;

  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (how == OpenHow::kCreateNew) return DosError::kFileExists;
    // Opening a directory or a FIFO would succeed or block on the host; DOS refuses.
    if (!S_ISREG(info.st_mode)) return DosError::kAccessDenied;
    if (Writes(how) && ReadOnly(info)) return DosError::kAccessDenied;
  } else if (errno != ENOENT) {
    return FromErrno(errno);
  }

  const int file = ::open(path.c_str(), Flags(how) | O_CLOEXEC, 0666);
  if (file < 0) return FromErrno(errno);
  open_[file] = faulted;
  return file;
}

void HostFiles::Close(int file) {
  if (open_.erase(file) != 0) ::close(file);
}

Result<uint32_t> HostFiles::ReadAt(int file, uint64_t position, std::span<uint8_t> into) {
  if (Faulted(file) && faults_.read_limit)
    into = into.first(std::min<size_t>(into.size(), *faults_.read_limit));
  if (Faulted(file) && faults_.read_error_at && position + into.size() > *faults_.read_error_at)
    return FromErrno(EIO);
  size_t done = 0;
  while (done < into.size()) {
    const ssize_t n =
        ::pread(file, into.data() + done, into.size() - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done == 0) return FromErrno(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<uint32_t>(done);
}

Result<uint32_t> HostFiles::WriteAt(int file, uint64_t position, std::span<const uint8_t> from) {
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
  return static_cast<uint32_t>(done);
}

Result<uint64_t> HostFiles::Size(int file) {
  struct stat info {};
  if (::fstat(file, &info) != 0) return FromErrno(errno);
  return static_cast<uint64_t>(info.st_size);
}

Status HostFiles::Truncate(int file, uint64_t size) {
  if (::ftruncate(file, static_cast<off_t>(size)) != 0) return FromErrno(errno);
  return kDone;
}

Result<std::vector<HostEntry>> HostFiles::List(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::directory_iterator it(directory, error);
  if (error) {
    if (error == std::errc::permission_denied) return DosError::kAccessDenied;
    return DosError::kPathNotFound;
  }
  std::vector<HostEntry> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    struct stat info {};
    // Entries that vanish meanwhile, broken links and other kinds are not shown.
    if (::stat(it->path().c_str(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
    entries.push_back(
        HostEntry{.name = it->path().filename().string(),
                  .directory = S_ISDIR(info.st_mode),
                  .read_only = ReadOnly(info),
                  .size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0,
                  .modified = info.st_mtime});
  }
  return entries;
}

Status HostFiles::Remove(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return FromErrno(errno);
  return kDone;
}

Status HostFiles::MakeReadOnly(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FromErrno(errno);
  if (::chmod(path.c_str(), info.st_mode & ~static_cast<mode_t>(0222)) != 0)
    return FromErrno(errno);
  return kDone;
}

Result<HostFiles::Space> HostFiles::DiskSpace(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return FromErrno(errno);
  return Space{.total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize,
               .free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize};
}

}  // namespace platform::dos
