#include "platform/dos/drives.h"

#include <stdexcept>

#include "platform/dos/dos_names.h"

namespace platform::dos {
namespace {

char DriveLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  return letter;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

const DosEntry* Lookup(const std::vector<DosEntry>& entries, const std::string& dos_name) {
  for (const DosEntry& entry : entries)
    if (entry.dos_name == dos_name) return &entry;
  return nullptr;
}

}  // namespace

std::filesystem::path Location::HostPath() const {
  if (IsRoot()) return directory;
  return directory / (entry ? entry->host.name : path.leaf);
}

void Drives::Mount(char letter, const std::filesystem::path& host_directory) {
  letter = DriveLetter(letter);
  if (letter < 'A' || letter > 'Z') throw std::invalid_argument("drive letter outside A-Z");
  drives_[letter - 'A'] = Drive{host_directory, {}};
  if (!any_mounted_) current_ = letter;
  any_mounted_ = true;
}

const Drives::Drive* Drives::Find(char letter) const {
  letter = DriveLetter(letter);
  if (letter < 'A' || letter > 'Z' || !drives_[letter - 'A']) return nullptr;
  return &*drives_[letter - 'A'];
}

bool Drives::IsMounted(char letter) const { return Find(letter) != nullptr; }

std::optional<std::filesystem::path> Drives::Root(char letter) const {
  const Drive* drive = Find(letter);
  if (!drive) return std::nullopt;
  return drive->root;
}

Status Drives::SetCurrentDrive(char letter) {
  if (!IsMounted(letter)) return DosError::kInvalidDrive;
  current_ = DriveLetter(letter);
  return kDone;
}

Status Drives::ChangeDirectory(std::string_view name) {
  auto location = Resolve(name);
  if (!location) return location.error();
  const Location& at = location.value();
  if (!at.IsRoot() && !(at.entry && at.entry->host.directory)) return DosError::kPathNotFound;
  std::vector<std::string> current = at.path.directories;
  if (!at.IsRoot()) current.push_back(at.entry->dos_name);
  drives_[at.path.drive - 'A']->current = std::move(current);
  return kDone;
}

Result<std::string> Drives::DosNameOf(char letter, const std::filesystem::path& relative) const {
  auto root = Root(letter);
  if (!root) return DosError::kInvalidDrive;
  std::string text(1, DriveLetter(letter));
  text += ':';
  std::filesystem::path directory = *root;
  std::vector<std::string> parts;
  for (const auto& part : relative) parts.push_back(part.string());
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (last && parts[i].find_first_of("*?") != std::string::npos) {
      std::string pattern = parts[i];
      for (char& c : pattern) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return text + "\\" + pattern;
    }
    auto entries = List(directory);
    if (!entries) return DosError::kPathNotFound;
    const DosEntry* found = nullptr;
    for (const DosEntry& entry : entries.value())
      if (entry.host.name == parts[i]) found = &entry;
    if (!found || (!last && !found->host.directory))
      return last ? DosError::kFileNotFound : DosError::kPathNotFound;
    text += "\\" + found->dos_name;
    directory /= found->host.name;
  }
  return text;
}

Result<std::string> Drives::CurrentDirectory(char letter) const {
  const Drive* drive = Find(letter);
  if (!drive) return DosError::kInvalidDrive;
  std::string text;
  for (const std::string& component : drive->current) {
    if (!text.empty()) text += '\\';
    text += component;
  }
  return text;
}

Result<DosPath> Drives::Parse(std::string_view name) const {
  name = name.substr(0, name.find('\0'));
  if (name.empty() || name.size() > kMaxDosName) return DosError::kPathNotFound;
  DosPath path;
  path.drive = current_;
  if (name.size() >= 2 && name[1] == ':') {
    path.drive = DriveLetter(name[0]);
    name.remove_prefix(2);
  }
  const Drive* drive = Find(path.drive);
  if (!drive) return DosError::kPathNotFound;

  if (!name.empty() && IsSeparator(name.front())) {
    name.remove_prefix(1);
  } else {
    path.directories = drive->current;
  }
  // Each component but the last must be a directory name; an empty last one
  // (a trailing backslash) and "." or ".." name the directory reached.
  bool names_directory = true;
  while (!name.empty()) {
    size_t end = 0;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view component = name.substr(0, end);
    const bool last = end == name.size();
    name.remove_prefix(last ? end : end + 1);
    if (component == ".") {
      names_directory = true;
    } else if (component == "..") {
      if (path.directories.empty()) return DosError::kPathNotFound;
      path.directories.pop_back();
      names_directory = true;
    } else if (last) {
      path.leaf = CanonicalComponent(component);
      names_directory = false;
    } else if (IsDosComponent(component)) {
      path.directories.push_back(CanonicalComponent(component));
      names_directory = true;
    } else {
      return DosError::kPathNotFound;
    }
  }
  if (names_directory && !path.directories.empty()) {
    path.leaf = std::move(path.directories.back());
    path.directories.pop_back();
  }
  return path;
}

Result<std::vector<DosEntry>> Drives::List(const std::filesystem::path& directory) const {
  auto listed = host_.List(directory);
  if (!listed) return DosError::kPathNotFound;
  std::vector<std::string> host_names;
  for (const HostEntry& entry : listed.value()) host_names.push_back(entry.name);
  const std::vector<std::string> dos_names = AssignDosNames(host_names);
  std::vector<DosEntry> entries;
  for (size_t i = 0; i < dos_names.size(); ++i)
    entries.push_back(DosEntry{std::move(listed.value()[i]), dos_names[i]});
  return entries;
}

Result<Location> Drives::Resolve(std::string_view name) const {
  auto parsed = Parse(name);
  if (!parsed) return parsed.error();
  Location location;
  location.directory = *Root(parsed.value().drive);
  location.path = std::move(parsed.value());
  for (const std::string& component : location.path.directories) {
    auto entries = List(location.directory);
    if (!entries) return entries.error();
    const DosEntry* entry = Lookup(entries.value(), component);
    if (!entry || !entry->host.directory) return DosError::kPathNotFound;
    location.directory /= entry->host.name;
  }
  if (location.IsRoot()) return location;
  auto entries = List(location.directory);
  if (!entries) return entries.error();
  if (const DosEntry* entry = Lookup(entries.value(), location.path.leaf)) location.entry = *entry;
  return location;
}

}  // namespace platform::dos
