/*
 * Turns DOS names into host paths. Parse makes a name absolute against the current drive and
 * directory, Resolve walks its directories with Lookup, and Lookup finds each host entry directly,
 * by its spellings in other cases, or in a listing of the whole directory. Lookup, List and
 * DosNameOf share the listings kept in listings_; Kept decides whether one still holds and Listed
 * rebuilds it when it does not. A drive must be mounted before a name on it resolves.
 */
#include "platform/dos/drives.h"

#include <algorithm>
#include <stdexcept>

#include "platform/dos/dos_names.h"

namespace platform::dos {
namespace {

// Only a-z is changed. Any other character comes back as it was, so a caller must still check the
// range before using the result as an index.
char DriveLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  return letter;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::filesystem::path Location::HostPath() const {
  // For the root the directory is itself the answer. Otherwise an existing entry gives its host
  // spelling, which may differ from the leaf, and a missing one gives the DOS spelling, under
  // which it would be created.
  if (IsRoot()) return directory;
  return directory / (entry ? entry->host.name : path.leaf);
}

void Drives::Mount(char letter, const std::filesystem::path& host_directory, Privacy privacy,
                   DriveAccess access) {
  letter = DriveLetter(letter);
  if (letter < 'A' || letter > 'Z') throw std::invalid_argument("drive letter outside A-Z");
  std::error_code error;
  // Resolving links here gives the host layer a real directory to compare entries with. The weak
  // form accepts a path whose last parts do not exist yet, and on an error the path is used as
  // given.
  std::filesystem::path root = std::filesystem::weakly_canonical(host_directory, error);
  if (error) root = host_directory;
  // The whole Drive is replaced, so mounting a letter again also puts its current directory back
  // at the root.
  drives_[letter - 'A'] = Drive{root, {}, privacy, access};
  if (!any_mounted_) current_ = letter;
  any_mounted_ = true;
}

const Drives::Drive* Drives::Find(char letter) const {
  letter = DriveLetter(letter);
  if (letter < 'A' || letter > 'Z' || !drives_[letter - 'A']) return nullptr;
  // The pointer leads into drives_, so mounting the same letter again changes what it shows.
  return &*drives_[letter - 'A'];
}

bool Drives::IsMounted(char letter) const { return Find(letter) != nullptr; }

Privacy Drives::PrivacyOf(char letter) const {
  const Drive* drive = Find(letter);
  // A letter that is not mounted counts as shared here, and as writable in IsReadOnly; neither
  // call reports an error.
  return drive ? drive->privacy : Privacy::kShared;
}

bool Drives::IsReadOnly(char letter) const {
  const Drive* drive = Find(letter);
  return drive != nullptr && drive->access == DriveAccess::kReadOnly;
}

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
  // A missing entry and a plain file both fail here, and so does a device name, which Resolve
  // returns without an entry.
  if (!at.IsRoot() && !(at.entry && at.entry->host.directory)) return DosError::kPathNotFound;
  std::vector<std::string> current = at.path.directories;
  // The DOS name is stored, not the host's, because Parse puts these components in front of
  // relative names and Resolve looks them up as DOS names.
  if (!at.IsRoot()) current.push_back(at.entry->dos_name);
  // The drive is the one the name gave: changing to "D:\X" while C is current moves D's directory
  // and leaves current_ alone.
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
    // A pattern names no single entry, so it is put in upper case and appended without a lookup.
    // The directories before it have been checked by then.
    if (last && parts[i].find_first_of("*?") != std::string::npos) {
      std::string pattern = parts[i];
      for (char& c : pattern) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return text + "\\" + pattern;
    }
    // A host name in upper case that fits 8.3 is its own DOS name (see Lookup).
    std::optional<DosEntry> found;
    if (UpperCase(parts[i]) == parts[i] && HostNameFits(parts[i])) {
      if (auto host = host_.Entry(directory / parts[i], *root))
        found = DosEntry{std::move(*host), parts[i]};
    } else {
      // Any other spelling may have an alias that depends on its neighbours, so the directory's
      // full listing has to supply the DOS name.
      auto listing = Listed(directory, *root);
      if (!listing) return DosError::kPathNotFound;
      for (const DosEntry& entry : listing.value()->entries)
        if (entry.host.name == parts[i]) found = entry;
    }
    if (!found || (!last && !found->host.directory))
      return last ? DosError::kFileNotFound : DosError::kPathNotFound;
    text += "\\" + found->dos_name;
    // The two paths grow side by side: text takes the DOS name and directory the host name, which
    // the next round needs to look inside it.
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
  // Cut before the length check, so bytes after the NUL do not count towards kMaxDosName.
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
    // A relative name starts from the current directory of its own drive: "D:FILE" uses D's, even
    // when C is current. A bare "D:" leaves nothing to parse and so names that directory itself.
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
    // The separator is dropped along with its component. After "A\" the text is therefore empty,
    // the loop ends, and A remains a directory.
    name.remove_prefix(last ? end : end + 1);
    if (component == ".") {
      names_directory = true;
    } else if (component == "..") {
      if (path.directories.empty()) return DosError::kPathNotFound;
      path.directories.pop_back();
      names_directory = true;
    } else if (last) {
      // The leaf is not checked here because it may hold wildcards. Callers that need a plain name
      // test it with IsDosComponent.
      path.leaf = CanonicalComponent(component);
      names_directory = false;
    } else if (IsDosComponent(component)) {
      path.directories.push_back(CanonicalComponent(component));
      names_directory = true;
    } else {
      return DosError::kPathNotFound;
    }
  }
  // The last directory moves into the leaf, which keeps the rule that an empty leaf means the
  // root. With A\B current, ".." leaves the directories {A}, and this turns them into no
  // directories and leaf A.
  if (names_directory && !path.directories.empty()) {
    path.leaf = std::move(path.directories.back());
    path.directories.pop_back();
  }
  return path;
}

Drives::Listing* Drives::Kept(const std::filesystem::path& directory,
                              const DirectoryStamp& stamp) const {
  const auto kept = listings_.find(directory.string());
  if (kept == listings_.end()) return nullptr;
  Listing& listing = kept->second;
  // An unsettled listing is never reused, since the directory's times could miss a change made
  // just after it. The change count covers what went through the host layer.
  if (listing.settled && listing.stamp == stamp && listing.changes == host_.Changes(directory))
    return &listing;
  return nullptr;
}

Result<const Drives::Listing*> Drives::Listed(const std::filesystem::path& directory,
                                              const std::filesystem::path& root) const {
  // The stamp is taken before the names are read. A change during the reading then leaves the
  // older stamp in the listing, and the next comparison can notice it.
  const auto stamp = host_.Stamp(directory);
  if (!stamp) return DosError::kPathNotFound;
  if (const Listing* kept = Kept(directory, *stamp); kept && kept->complete) return kept;
  std::vector<bool> directories;
  auto listed = host_.Names(directory, root, directories);
  if (!listed) {
    // What was kept no longer describes a directory that cannot be read, so it is dropped.
    listings_.erase(directory.string());
    return listed.error();
  }
  const std::vector<std::string>& host_names = listed.value();
  const std::vector<std::string> dos_names = AssignDosNames(host_names);
  Listing& listing = listings_[directory.string()];
  listing = Listing{.stamp = *stamp,
                    .changes = host_.Changes(directory),
                    .settled = !HostFiles::RecentlyModified(*stamp),
                    .complete = true};
  for (size_t i = 0; i < dos_names.size(); ++i) {
    // Maps the DOS name to its index in entries; host_names, directories and dos_names all run in
    // that same order.
    listing.by_dos_name.emplace(dos_names[i], i);
    listing.entries.push_back(
        DosEntry{HostEntry{.name = host_names[i], .directory = directories[i]}, dos_names[i]});
  }
  return &listing;
}

Result<std::optional<DosEntry>> Drives::Lookup(const std::filesystem::path& directory,
                                               const std::filesystem::path& root,
                                               const std::string& dos_name) const {
  using Found = std::optional<DosEntry>;
  // A host name equal to the DOS name fits 8.3 and sorts before every other
  // spelling of it, so it keeps that name; no alias ever takes a real name.
  if (HostNameFits(dos_name)) {
    if (auto host = host_.Entry(directory / dos_name, root))
      return Found(DosEntry{std::move(*host), dos_name});
    // Without a '~' the name is no alias: only a spelling of it in other
    // cases can hold it, the first of them in host order that fits.
    const auto stamp = host_.Stamp(directory);
    if (!stamp) return DosError::kPathNotFound;
    const Listing* kept = Kept(directory, *stamp);
    // This name was already searched for in the unchanged directory and not found, so the miss is
    // answered without asking for the spellings again.
    if (kept && !kept->complete && kept->spelled == dos_name) return Found();
    if (dos_name.find('~') == std::string::npos && !kept) {
      auto spellings = host_.Spellings(directory, dos_name);
      if (!spellings) return spellings.error();
      // Sorted so that the first spelling that fits wins, whatever order the host returns them in.
      std::sort(spellings.value().begin(), spellings.value().end());
      for (const std::string& spelling : spellings.value())
        if (HostNameFits(spelling))
          if (auto host = host_.Entry(directory / spelling, root))
            return Found(DosEntry{std::move(*host), dos_name});
      // Remembers the miss. A later lookup of another name finds this incomplete listing and goes
      // on to list the whole directory, so a run of misses does not search for spellings each
      // time.
      listings_[directory.string()] = Listing{.stamp = *stamp,
                                              .changes = host_.Changes(directory),
                                              .settled = !HostFiles::RecentlyModified(*stamp),
                                              .spelled = dos_name};
      return Found();
    }
  }
  auto listing = Listed(directory, root);
  if (!listing) return listing.error();
  const auto found = listing.value()->by_dos_name.find(dos_name);
  if (found == listing.value()->by_dos_name.end()) return Found();
  const DosEntry& entry = listing.value()->entries[found->second];
  // The listing holds only names and kinds, so size and times are read now. An entry that has
  // vanished since counts as not found.
  auto now = host_.Entry(directory / entry.host.name, root);
  if (!now) return Found();
  return Found(DosEntry{std::move(*now), entry.dos_name});
}

Result<std::vector<DosEntry>> Drives::List(const Location& location) const {
  // The location must come from a successful Resolve: its drive is then mounted and Root has a
  // value.
  auto listing = Listed(location.directory, *Root(location.path.drive));
  if (!listing) return listing.error();
  return listing.value()->entries;
}

Result<Location> Drives::Resolve(std::string_view name) const {
  auto parsed = Parse(name);
  if (!parsed) return parsed.error();
  Location location;
  const std::filesystem::path root = *Root(parsed.value().drive);
  location.directory = root;
  location.path = std::move(parsed.value());
  for (const std::string& component : location.path.directories) {
    auto entry = Lookup(location.directory, root, component);
    if (!entry) return entry.error();
    // Every component before the leaf must exist and be a directory.
    if (!entry.value() || !entry.value()->host.directory) return DosError::kPathNotFound;
    location.directory /= entry.value()->host.name;
  }
  // A device name reaches the device in every directory; no host entry holds it.
  if (location.IsRoot() || DeviceOf(location.path.leaf)) return location;
  auto entry = Lookup(location.directory, root, location.path.leaf);
  if (!entry) return entry.error();
  // A missing leaf is no error. The entry stays empty, and a caller that creates files uses
  // HostPath for the new one.
  location.entry = std::move(entry.value());
  return location;
}

}  // namespace platform::dos
