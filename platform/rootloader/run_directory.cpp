#include "platform/rootloader/run_directory.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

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

std::filesystem::path MakeRunDirectory(const std::filesystem::path& base) {
  std::string pattern =
      (base / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void RemoveAbandonedRunDirectories(const std::filesystem::path& base) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const auto pid = RecordedProcess(entry.path().filename().string());
    if (!pid) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || !ProcessGone(*pid))
      continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace platform::rootloader
