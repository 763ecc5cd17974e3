#include "platform/rootloader/run_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::rootloader {
namespace {

constexpr std::string_view kPrefix = "quorvex-run-";
constexpr size_t kRandomPart = 6;  // mkdtemp's XXXXXX

// The process id a run directory's name records.
std::optional<pid_t> RecordedProcess(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  if (name.size() < kRandomPart + 2 || name[name.size() - kRandomPart - 1] != '-')
    return std::nullopt;
  const std::string_view digits = name.substr(0, name.size() - kRandomPart - 1);
  pid_t pid = 0;
  const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (failed != std::errc() || end != digits.data() + digits.size() || pid <= 0)
    return std::nullopt;
  return pid;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::filesystem::path RunFolder(const std::filesystem::path& base) {
  const std::filesystem::path folder = base / ("quorvex-" + std::to_string(::geteuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return base;
  // Whether made now or found, it must be this user's own: lstat, not stat,
  // refuses even a link to a directory of this user, since whoever made the
  // link chose where it leads; a mode other than 0700 (a folder others can
  // enter, or one the umask left unwritable) is refused too.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 0777) != 0700)
    return base;
  return folder;
}

std::filesystem::path MakeRunDirectory(const std::filesystem::path& base) {
  std::string pattern =
      (base / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void RemoveAbandonedRunDirectories(const std::filesystem::path& base) {
  // In the fallback every start reads the whole of $TMPDIR, which may hold
  // thousands of names: each is tested as plain text, and only a run
  // directory's name costs a system call.
  DIR* const directory = ::opendir(base.c_str());
  if (directory == nullptr) return;
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(directory)) {
    const auto pid = RecordedProcess(entry->d_name);
    if (!pid || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || !ProcessGone(*pid))
      continue;
    abandoned.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  for (const std::string& name : abandoned) {
    std::error_code ignored;
    std::filesystem::remove_all(base / name, ignored);
  }
}

}  // namespace platform::rootloader
