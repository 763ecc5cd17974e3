/*
 * Carries out the DOS file calls on host files and on the built-in devices. A handle indexes a
 * byte table that the process's prefix points to, and each byte there is the number of an entry in
 * one table shared by all processes. Names go through Drives::Resolve first, and OpenAt, Delete
 * and Rename then apply the DOS rules before they touch the host. Under a disk limit, a running
 * balance of bytes is charged when files grow and credited when they shrink or go. SetUpHandles
 * must prepare a prefix before its handles are used, and FindNext continues from the record that
 * FindFirst filled.
 */
#include "platform/dos/file_system.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/dos/psp.h"

namespace platform::dos {
namespace {

// DOS's open mode: the access code in bits 0-2, sharing in 4-6, and bit 7
// keeping the handle from child processes.
constexpr uint8_t kAccessMask = 0x07;
constexpr uint8_t kReadAccess = 0;
constexpr uint8_t kWriteAccess = 1;
constexpr uint8_t kReadWriteAccess = 2;
constexpr uint8_t kNoInherit = 0x80;

constexpr uint16_t kHandleTableSize = 20;
constexpr uint16_t kStandardHandles = 5;
// Table bytes are entry numbers; FFh marks a free handle, so 255 entries at most.
constexpr size_t kSystemFileTableSize = 255;
// Find first keeps a snapshot of the directory for find next; searches that are
// never finished are forgotten oldest first beyond this many.
constexpr size_t kKeptSearches = 32;
// The highest position a 32-bit file pointer can hold. It bounds writes and seeks, and caps the
// size reported by a search.
constexpr uint32_t kMaxPosition = 0xFFFFFFFFu;
// Names 5Ah draws before it gives up: each is taken by someone else only by
// chance, one in four thousand million.
constexpr int kTemporaryNameTries = 64;
// IOCTL 4400h device information.
constexpr uint16_t kIsDevice = 0x80;
constexpr uint16_t kStandardInputDevice = 0x01;
constexpr uint16_t kStandardOutputDevice = 0x02;
constexpr uint16_t kNullDevice = 0x04;

// The entries of the standard devices, made once and kept while unused.
enum StandardEntry : uint8_t { kConsoleEntry, kErrorEntry, kAuxEntry, kPrinterEntry };
// Handles 0-4: standard input and output share the console entry.
constexpr uint8_t kStandardHandleEntries[kStandardHandles] = {
    kConsoleEntry, kConsoleEntry, kErrorEntry, kAuxEntry, kPrinterEntry};

// An entry of the shared table. Handles that refer to the same entry, in one process or several,
// share its position and mode, and references counts them. The host descriptor in file has a
// meaning only when device is empty.
struct OpenFile {
  bool in_use = false;
  bool permanent = false;
  std::optional<DosDevice> device;  // none: a host file
  devices::ConsoleStream stream = devices::ConsoleStream::kOutput;
  int file = -1;
  uint32_t position = 0;
  uint8_t mode = kReadAccess;
  uint16_t references = 0;
};

// Anything but write and read-write becomes a read, so Open refuses access codes above 2 before it
// calls this.
OpenHow HowFor(uint8_t access) {
  if (access == kWriteAccess) return OpenHow::kWrite;
  if (access == kReadWriteAccess) return OpenHow::kReadWrite;
  return OpenHow::kRead;
}

// Directories do not get the archive bit. Hidden and system are never reported, since a host entry
// only tells its kind and whether it is read-only.
uint8_t AttributeOf(const DosEntry& entry) {
  uint8_t attribute = entry.host.directory ? kAttributeDirectory : kAttributeArchive;
  if (entry.host.read_only) attribute |= kAttributeReadOnly;
  return attribute;
}

// Normal, read-only and archived files are always found; hidden, system and
// directory entries only when the search asks for them.
bool AttributesAllowed(uint8_t attribute, uint8_t asked) {
  // Each special bit an entry has must also be in the search's mask. A directory with a mask of 0
  // keeps its bit and is refused, while read-only and archive are masked out and never exclude a
  // file.
  constexpr uint8_t kSpecial = kAttributeHidden | kAttributeSystem | kAttributeDirectory;
  return (attribute & kSpecial & ~asked) == 0;
}

// Packs a host time, as local time, into the two DOS words. The year has 7 bits counted from 1980,
// so times outside 1980-2107 are moved to the nearest end of that range.
void SetTimeAndDate(std::time_t modified, FindRecord& record) {
  std::tm local{};
  localtime_r(&modified, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) {
    local = std::tm{.tm_mday = 1};
    year = 1980;
  } else if (year > 2107) {
    local = std::tm{.tm_sec = 58, .tm_min = 59, .tm_hour = 23, .tm_mday = 31, .tm_mon = 11};
    year = 2107;
  }
  // Hours start at bit 11, minutes at bit 5, and seconds are halved to fit 5 bits: 13:45:30
  // becomes 13<<11 | 45<<5 | 15 = 6DAFh.
  record.time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  // The year starts at bit 9 and the month at bit 5: 5 March 2000 becomes 20<<9 | 3<<5 | 5 =
  // 2865h.
  record.date = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

}  // namespace

// The state behind FileSystem, with the steps its public calls share. The members that take a PSP
// read and write handle tables in the machine's memory; the others work on table entries and the
// host.
struct FileSystem::State {
  explicit State(Machine& m)
      : machine(m), drives(host), console(devices::HostConsole()), names(std::random_device{}()) {
    table.resize(kPrinterEntry + 1);
    // In the order of StandardEntry, since the index becomes the entry number. The error entry is
    // the console as well and differs only in its stream.
    const std::optional<DosDevice> devices[] = {DosDevice::kConsole, DosDevice::kConsole,
                                                DosDevice::kAux, DosDevice::kPrinter};
    // These entries start with no references; SetUpHandles adds them for each process. Being
    // permanent, they stay in place when the count falls back to 0.
    for (uint8_t i = 0; i <= kPrinterEntry; ++i)
      table[i] = OpenFile{.in_use = true,
                          .permanent = true,
                          .device = devices[i],
                          .stream = i == kErrorEntry ? devices::ConsoleStream::kError
                                                     : devices::ConsoleStream::kOutput,
                          .mode = kReadWriteAccess};
  }

  ProgramSegmentPrefix& Prefix(uint16_t psp) {
    return machine.memory().At<ProgramSegmentPrefix>(MakeFar(psp, 0));
  }
  // Goes through the prefix's pointer instead of its built-in array, so a table placed elsewhere
  // is followed. The handle is not checked here; callers compare it with handle_count first.
  FarPtr Slot(uint16_t psp, uint16_t handle) { return Prefix(psp).handle_pointer.Plus(handle); }

  // The table never grows beyond 255 entries, so the free mark FFh can never pass as a valid
  // entry.
  bool Valid(uint8_t entry) const { return entry < table.size() && table[entry].in_use; }

  // The entry a handle of the process refers to.
  Result<uint8_t> EntryOf(uint16_t psp, uint16_t handle) {
    // The count must be checked before the byte is read, or memory behind the table would be taken
    // for an entry number.
    if (handle >= Prefix(psp).handle_count) return DosError::kInvalidHandle;
    const uint8_t entry = machine.memory().Byte(Slot(psp, handle));
    if (!Valid(entry)) return DosError::kInvalidHandle;
    return entry;
  }

  Result<uint16_t> FreeHandle(uint16_t psp) {
    const uint16_t count = Prefix(psp).handle_count;
    // The lowest free handle is chosen, as programs expect of DOS. Nothing is reserved until
    // Install writes the byte, so no other open may come between the two.
    for (uint16_t handle = 0; handle < count; ++handle)
      if (machine.memory().Byte(Slot(psp, handle)) == kUnusedHandle) return handle;
    return DosError::kTooManyOpenFiles;
  }

  // Gives the process a handle on a new entry. A host file is closed again
  // when no entry is free, so that nothing leaks.
  Result<uint16_t> Install(uint16_t psp, uint16_t handle, OpenFile file) {
    size_t entry = 0;
    while (entry < table.size() && table[entry].in_use) ++entry;
    if (entry == kSystemFileTableSize) {
      if (!file.device) host.Close(file.file);
      return DosError::kTooManyOpenFiles;
    }
    // Growing may move the whole table, so a reference to an OpenFile must not be held across this
    // call.
    if (entry == table.size()) table.emplace_back();
    file.in_use = true;
    file.references = 1;
    table[entry] = file;
    machine.memory().SetByte(Slot(psp, handle), static_cast<uint8_t>(entry));
    return handle;
  }

  // Takes one reference away and closes the host file with the last one. The caller still has to
  // mark its own handle byte as free.
  void Release(uint8_t entry) {
    OpenFile& file = table[entry];
    if (file.references > 0) --file.references;
    if (file.references > 0 || file.permanent) return;
    if (!file.device) host.Close(file.file);
    // Clears in_use, which lets Install give the number out again; the table itself never shrinks.
    file = OpenFile{};
  }

  // Open, Create and CreateNew once the name has been resolved: devices in
  // every directory, then the host file.
  Result<uint16_t> OpenAt(uint16_t psp, const std::string& name, OpenHow how, uint8_t mode,
                          uint16_t attribute) {
    // Checked before anything touches the host: a process without a free handle must not leave a
    // file created or emptied behind.
    auto handle = FreeHandle(psp);
    if (!handle) return handle.error();
    auto resolved = drives.Resolve(name);
    if (!resolved) return resolved.error();
    const Location& at = resolved.value();
    const bool creates = how == OpenHow::kCreate || how == OpenHow::kCreateNew;

    // Devices come before the drive and entry checks, so a device name opens on a read-only drive
    // too, and creating one simply opens it.
    if (!at.IsRoot()) {
      if (auto device = DeviceOf(at.path.leaf))
        return Install(psp, handle.value(), OpenFile{.device = device, .mode = mode});
    }
    if (how != OpenHow::kRead && ReadOnlyDrive(at)) return DosError::kAccessDenied;
    if (at.IsRoot() || (at.entry && at.entry->host.directory))
      return how == OpenHow::kCreateNew ? DosError::kFileExists : DosError::kAccessDenied;
    if (!IsDosComponent(at.path.leaf))
      return creates ? DosError::kPathNotFound : DosError::kFileNotFound;
    if (!at.entry && !creates) return DosError::kFileNotFound;
    // A name the drive does not show may still be taken on the host (a link
    // leading outside the drive, a hidden file): never created through.
    if (!at.entry && host.Occupied(at.HostPath())) return DosError::kAccessDenied;

    // The size from before the open is needed, because a plain create discards the old contents
    // and their bytes go back to the disk limit.
    const uint64_t old_size = at.entry ? at.entry->host.size : 0;
    auto opened =
        host.Open(at.HostPath(), how, drives.PrivacyOf(at.path.drive) == Privacy::kOwnerOnly);
    if (!opened) return opened.error();
    if (how == OpenHow::kCreate) GiveBack(old_size);
    if (creates && (attribute & kAttributeReadOnly)) {
      // The new file is read-only from now on; this handle may still write it.
      if (Status made = host.MakeReadOnly(at.HostPath()); !made) {
        // The descriptor is not in the table yet, so no later Close would reach it.
        host.Close(opened.value());
        return made.error();
      }
    }
    return Install(psp, handle.value(), OpenFile{.file = opened.value(), .mode = mode});
  }

  // The installed programs' drive: nothing on it is created, written,
  // deleted or renamed.
  bool ReadOnlyDrive(const Location& at) const { return drives.IsReadOnly(at.path.drive); }

  // Does nothing without a limit. The balance may rise above the limit when files that were there
  // before it was set are deleted.
  void GiveBack(uint64_t bytes) {
    if (room) *room += static_cast<int64_t>(bytes);
  }
  // How far a file may grow from `size` under the disk limit.
  uint64_t AllowedEnd(uint64_t size) const {
    // Without a limit only the range of the file pointer counts. With one, a file of 1000 bytes
    // and 200 bytes of room may end at 1200; a balance below zero counts as no room.
    if (!room) return kMaxPosition;
    return size + static_cast<uint64_t>(std::max<int64_t>(*room, 0));
  }
  // Charges only growth past the old end: from 1000 to 1200 costs 200 bytes, and rewriting bytes
  // inside the file costs nothing.
  void Take(uint64_t size_before, uint64_t end) {
    if (room && end > size_before) *room -= static_cast<int64_t>(end - size_before);
  }

  // Writes at the entry's position and moves it on. A full disk is no error but a short count,
  // down to 0, which is how DOS reports it.
  Result<uint16_t> WriteFile(OpenFile& file, std::span<const uint8_t> bytes) {
    // The file's size counts only for a write of 0 bytes and under a disk
    // limit; other writes ask the host for nothing but the write.
    uint64_t size = 0;
    if (room || bytes.empty()) {
      auto known = host.Size(file.file);
      if (!known) return known.error();
      size = known.value();
    }
    if (bytes.empty()) {
      // A write of 0 bytes sets the file's end at the position, growing it if need be.
      const uint64_t end = std::min<uint64_t>(file.position, AllowedEnd(size));
      if (Status cut = host.Truncate(file.file, end); !cut) return cut.error();
      // At most one of these two calls changes the balance, depending on whether the file shrank
      // or grew. The position stays where it was.
      if (end < size) GiveBack(size - end);
      Take(size, end);
      return uint16_t{0};
    }
    const uint64_t limit = std::min<uint64_t>(AllowedEnd(size), kMaxPosition);
    // With the position at 900, 500 bytes to write and a limit of 1200, 300 bytes fit. The
    // comparison comes first because the unsigned subtraction would wrap for a position beyond the
    // limit.
    const size_t fits =
        file.position >= limit ? 0 : std::min<uint64_t>(bytes.size(), limit - file.position);
    if (fits == 0) return uint16_t{0};
    auto written = host.WriteAt(file.file, file.position, bytes.first(fits));
    if (!written) return written.error();
    // The charge follows what the host really wrote, and runs from the old end, so a gap left by
    // seeking past it is paid for too. Without a limit size is still 0 here, but Take then does
    // nothing.
    Take(size, file.position + written.value());
    // Cannot wrap, since the write was cut to end at kMaxPosition or before.
    file.position += written.value();
    return static_cast<uint16_t>(written.value());
  }

  Result<uint16_t> WriteDevice(const OpenFile& file, std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (*file.device) {
      case DosDevice::kConsole:
        // A console that takes fewer bytes is a full disk: nothing counts as written.
        if (!text.empty() && console.write && !console.write(file.stream, text)) return uint16_t{0};
        // With no write callback the output is dropped and still counts as written.
        return static_cast<uint16_t>(bytes.size());
      case DosDevice::kPrinter: {
        // Printing fails with access denied until SetPrinterSpool has given a path.
        if (spool_path.empty()) return DosError::kAccessDenied;
        // Opened at the first write and kept for the later ones, so a run that never prints does
        // not create a spool file.
        if (!spool) {
          auto opened = host.Open(spool_path, spool_kind == SpoolFile::kRegularOnly
                                                  ? OpenHow::kOpenOrCreateRegular
                                                  : OpenHow::kOpenOrCreate);
          if (!opened) return opened.error();
          spool = opened.value();
        }
        // The end is asked for at each write, so output is appended whichever handle it comes
        // through. The position in the entry is not used, and the disk limit is not charged.
        auto end = host.Size(*spool);
        if (!end) return end.error();
        auto written = host.WriteAt(*spool, end.value(), bytes);
        if (!written) return written.error();
        return static_cast<uint16_t>(written.value());
      }
      case DosDevice::kAux:
      case DosDevice::kNull:
        return static_cast<uint16_t>(bytes.size());
    }
    return DosError::kInvalidHandle;
  }

  // Find next from the disk transfer area alone: the next snapshot entry
  // that matches its template and attributes.
  Status Continue(FindRecord& record) {
    const uint32_t search_id = record.search_id;  // a packed field: copied, never bound
    auto search = searches.find(search_id);
    // An id that is unknown, finished or pushed out by newer searches simply ends the search.
    if (search == searches.end()) return DosError::kNoMoreFiles;
    FcbName pattern;
    std::memcpy(pattern.data(), record.pattern, pattern.size());
    const Search& found = search->second;
    for (uint32_t i = record.next_index; i < found.entries.size(); ++i) {
      const std::string& dos_name = found.entries[i].dos_name;
      // A file is found when the pattern matches either its DOS name or its host name.
      if (!MatchesTemplate(pattern, ToFcbName(dos_name)) &&
          !MatchesHostName(pattern, found.entries[i].host.name))
        continue;
      // The entry as it is now: the listing may be older than its last write.
      auto now = host.Entry(found.directory / found.entries[i].host.name, found.root);
      // Deleted since the snapshot was taken, so it is passed over.
      if (!now) continue;
      const DosEntry entry{std::move(*now), dos_name};
      const uint8_t attribute = AttributeOf(entry);
      if (!AttributesAllowed(attribute, record.search_attributes)) continue;
      // The position is kept in the caller's record and not in the snapshot, so the next call
      // resumes from whatever record it is given. Entries that were skipped are not looked at
      // again.
      record.next_index = i + 1;
      record.attribute = attribute;
      SetTimeAndDate(entry.host.modified, record);
      // The field has 32 bits, so a larger file is shown with the greatest size instead of the low
      // bits of its own.
      record.size = static_cast<uint32_t>(std::min<uint64_t>(entry.host.size, kMaxPosition));
      // Cleared first so that a name shorter than the previous one leaves none of the old letters
      // behind.
      std::memset(record.name, 0, sizeof record.name);
      std::memcpy(record.name, entry.dos_name.data(), entry.dos_name.size());
      return kDone;
    }
    // The snapshot has served its purpose. Another find next with this record gets the same error
    // from the lookup above.
    searches.erase(search);
    return DosError::kNoMoreFiles;
  }

  Machine& machine;
  // Must stay declared before drives, which is constructed with a reference to it; members are
  // initialised in the order of their declaration.
  HostFiles host;
  Drives drives;
  devices::ConsoleSink console;
  std::vector<OpenFile> table;
  std::filesystem::path spool_path;
  SpoolFile spool_kind = SpoolFile::kAsGiven;
  // The open spool descriptor; empty until the first write to the printer and again after
  // SetPrinterSpool.
  std::optional<int> spool;
  // The limit as it was set. DiskFree shows it as the disk's size, while room holds the changing
  // balance; both are set or empty together.
  std::optional<uint64_t> limit;
  std::optional<int64_t> room;  // bytes the drives can still take under the limit
  // What find first found for find next: the entries of one directory.
  struct Search {
    std::filesystem::path directory;
    std::filesystem::path root;  // of the drive
    std::vector<DosEntry> entries;
  };
  // Ordered by id, and ids count up from 1, so the first element is the oldest search and the one
  // to forget.
  std::map<uint32_t, Search> searches;
  uint32_t next_search = 1;
  std::mt19937 names;  // of temporary files (5Ah)
};

FileSystem::FileSystem(Machine& machine) : state_(std::make_unique<State>(machine)) {}
FileSystem::~FileSystem() = default;

void FileSystem::Mount(char letter, const std::filesystem::path& host_directory, Privacy privacy,
                       DriveAccess access) {
  state_->drives.Mount(letter, host_directory, privacy, access);
}

Status FileSystem::SetCurrentDrive(char letter) { return state_->drives.SetCurrentDrive(letter); }

char FileSystem::CurrentDrive() const { return state_->drives.CurrentDrive(); }

Status FileSystem::ChangeDirectory(const std::string& name) {
  return state_->drives.ChangeDirectory(name);
}

Result<std::string> FileSystem::CurrentDirectory(uint8_t drive) const {
  // Drive numbers here are 0 for the current drive and 1-26 for A-Z, so 3 gives 'A' + 2 = C.
  if (drive > 26) return DosError::kInvalidDrive;
  const char letter = drive == 0 ? CurrentDrive() : static_cast<char>('A' + drive - 1);
  return state_->drives.CurrentDirectory(letter);
}

Result<std::string> FileSystem::DosNameOf(char letter,
                                          const std::filesystem::path& relative) const {
  return state_->drives.DosNameOf(letter, relative);
}

Result<std::filesystem::path> FileSystem::HostPath(const std::string& dos_name) const {
  // The last component need not exist: the result is then the path where it would be created. A
  // missing directory before it is an error.
  auto location = state_->drives.Resolve(dos_name);
  if (!location) return location.error();
  return location.value().HostPath();
}

void FileSystem::SetDiskLimit(std::optional<uint64_t> bytes) {
  state_->limit = bytes;
  state_->room.reset();
  // The balance starts at the full limit, whatever the drives already hold. It is signed, hence
  // the cap at INT64_MAX.
  if (bytes) state_->room = static_cast<int64_t>(std::min<uint64_t>(*bytes, INT64_MAX));
}

void FileSystem::SetConsole(devices::ConsoleSink console) {
  // Output already gathered belongs to the old console, so it is delivered before that one is
  // replaced.
  FlushConsole();
  state_->console = std::move(console);
}

// A console without a flush callback has nothing to deliver and counts as a success.
bool FileSystem::FlushConsole() { return !state_->console.flush || state_->console.flush(); }

void FileSystem::SetPrinterSpool(const std::filesystem::path& host_file, SpoolFile kind) {
  // The old spool is closed here and the new one opened by the next write to the printer, so a
  // path that cannot be opened shows up there and not in this call.
  if (state_->spool) state_->host.Close(*state_->spool);
  state_->spool.reset();
  state_->spool_path = host_file;
  state_->spool_kind = kind;
}

HostFiles& FileSystem::host_files() { return state_->host; }

Result<uint16_t> FileSystem::Create(uint16_t psp, const std::string& name, uint16_t attribute) {
  // Create makes plain files only, so asking for a volume label or a directory is refused before
  // the name is looked at.
  if (attribute & (kAttributeVolumeLabel | kAttributeDirectory)) return DosError::kAccessDenied;
  return state_->OpenAt(psp, name, OpenHow::kCreate, kReadWriteAccess, attribute);
}

Result<uint16_t> FileSystem::CreateNew(uint16_t psp, const std::string& name, uint16_t attribute) {
  if (attribute & (kAttributeVolumeLabel | kAttributeDirectory)) return DosError::kAccessDenied;
  return state_->OpenAt(psp, name, OpenHow::kCreateNew, kReadWriteAccess, attribute);
}

Result<FileSystem::Temporary> FileSystem::CreateTemporary(uint16_t psp,
                                                          const std::string& directory,
                                                          uint16_t attribute) {
  if (attribute & (kAttributeVolumeLabel | kAttributeDirectory)) return DosError::kAccessDenied;
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    char drawn[9];
    // 32 random bits give exactly eight hex digits, a full DOS base name: the value ABCh becomes
    // "00000ABC", and the ninth byte holds the NUL.
    std::snprintf(drawn, sizeof drawn, "%08X", static_cast<unsigned>(state_->names()));
    // Joined as it stands, so the caller's directory brings its own trailing separator.
    std::string name = directory + drawn;
    auto created = state_->OpenAt(psp, name, OpenHow::kCreateNew, kReadWriteAccess, attribute);
    if (created) return Temporary{created.value(), std::move(name)};
    // Only a name already taken is worth another draw. Any other error, such as a missing
    // directory, would come back each time.
    if (created.error() != DosError::kFileExists) return created.error();
  }
  return DosError::kFileExists;
}

Status FileSystem::Commit(uint16_t psp, uint16_t handle) {
  auto entry = state_->EntryOf(psp, handle);
  if (!entry) return entry.error();
  const OpenFile& file = state_->table[entry.value()];
  // Devices have no host file to sync, so committing one succeeds at once.
  if (file.device) return kDone;
  return state_->host.Sync(file.file);
}

Result<uint16_t> FileSystem::DeviceInformation(uint16_t psp, uint16_t handle) {
  auto entry = state_->EntryOf(psp, handle);
  if (!entry) return entry.error();
  const OpenFile& file = state_->table[entry.value()];
  if (!file.device) return static_cast<uint16_t>(CurrentDrive() - 'A');
  // The console reports 80h | 01h | 02h = 83h, the null device 84h, and the other devices plain
  // 80h.
  uint16_t information = kIsDevice;
  if (*file.device == DosDevice::kConsole)
    information |= kStandardInputDevice | kStandardOutputDevice;
  if (*file.device == DosDevice::kNull) information |= kNullDevice;
  return information;
}

Result<uint16_t> FileSystem::Open(uint16_t psp, const std::string& name, uint8_t mode) {
  const uint8_t access = mode & kAccessMask;
  // Three bits can hold 0-7 but only 0-2 are access codes. The full mode byte is passed on,
  // because SetUpHandles later needs its no-inherit bit.
  if (access > kReadWriteAccess) return DosError::kInvalidAccess;
  return state_->OpenAt(psp, name, HowFor(access), mode, 0);
}

Status FileSystem::Close(uint16_t psp, uint16_t handle) {
  auto entry = state_->EntryOf(psp, handle);
  if (!entry) return entry.error();
  // Closing the console delivers what it gathered; bytes it could not deliver fail the close.
  const bool console = state_->table[entry.value()].device == DosDevice::kConsole;
  // Flushed while the handle is still open, but the result is only reported at the end: the handle
  // is given up even when the delivery failed.
  const bool delivered = !console || FlushConsole();
  state_->Release(entry.value());
  // Without this the byte would still name the entry, and the closed handle would reach whichever
  // file is given that number next.
  state_->machine.memory().SetByte(state_->Slot(psp, handle), kUnusedHandle);
  if (!delivered) return DosError::kWriteFault;
  return kDone;
}

Result<uint16_t> FileSystem::Read(uint16_t psp, uint16_t handle, FarPtr buffer, uint16_t count) {
  auto entry = state_->EntryOf(psp, handle);
  if (!entry) return entry.error();
  OpenFile& file = state_->table[entry.value()];
  if ((file.mode & kAccessMask) == kWriteAccess) return DosError::kAccessDenied;
  if (count == 0) return uint16_t{0};
  const std::span<uint8_t> into = state_->machine.memory().Bytes(buffer, count);
  if (file.device) {
    // Devices other than the console, and a console without a read callback, read as end of file:
    // 0 bytes and no error.
    if (*file.device != DosDevice::kConsole || !state_->console.read) return uint16_t{0};
    return static_cast<uint16_t>(std::min<size_t>(state_->console.read(into), count));
  }
  auto read = state_->host.ReadAt(file.file, file.position, into);
  if (!read) return read.error();
  // At the end of the file the host returns 0 bytes, so the position stays where it is.
  file.position += read.value();
  return static_cast<uint16_t>(read.value());
}

Result<uint16_t> FileSystem::Write(uint16_t psp, uint16_t handle, FarPtr buffer, uint16_t count) {
  auto entry = state_->EntryOf(psp, handle);
  if (!entry) return entry.error();
  OpenFile& file = state_->table[entry.value()];
  if ((file.mode & kAccessMask) == kReadAccess) return DosError::kAccessDenied;
  const std::span<const uint8_t> bytes = state_->machine.memory().Bytes(buffer, count);
  if (file.device) return state_->WriteDevice(file, bytes);
  return state_->WriteFile(file, bytes);
}

Status FileSystem::Delete(const std::string& name) {
  auto resolved = state_->drives.Resolve(name);
  if (!resolved) return resolved.error();
  const Location& at = resolved.value();
  // Tested before the entry is looked at, so a device name gives access denied and not file not
  // found.
  if (at.IsRoot() || DeviceOf(at.path.leaf) || state_->ReadOnlyDrive(at))
    return DosError::kAccessDenied;
  if (!IsDosComponent(at.path.leaf) || !at.entry) return DosError::kFileNotFound;
  if (at.entry->host.directory || at.entry->host.read_only) return DosError::kAccessDenied;
  // The room is given back only after the host has really removed the file, using the size Resolve
  // read beforehand.
  if (Status removed = state_->host.Remove(at.HostPath()); !removed) return removed;
  state_->GiveBack(at.entry->host.size);
  return kDone;
}

Status FileSystem::Rename(const std::string& old_name, const std::string& new_name, bool replace) {
  auto from = state_->drives.Resolve(old_name);
  if (!from) return from.error();
  auto to = state_->drives.Resolve(new_name);
  if (!to) return to.error();
  const Location& old_at = from.value();
  const Location& new_at = to.value();
  if (state_->ReadOnlyDrive(old_at) || state_->ReadOnlyDrive(new_at))
    return DosError::kAccessDenied;
  if (old_at.IsRoot() || DeviceOf(old_at.path.leaf)) return DosError::kAccessDenied;
  if (!IsDosComponent(old_at.path.leaf) || !old_at.entry) return DosError::kFileNotFound;
  if (old_at.entry->host.directory) return DosError::kAccessDenied;
  // A rename only changes names within one drive; nothing here copies data from one drive to
  // another.
  if (new_at.path.drive != old_at.path.drive) return DosError::kNotSameDevice;
  if (new_at.IsRoot() || DeviceOf(new_at.path.leaf)) return DosError::kAccessDenied;
  // An existing target stops the rename unless the caller asked to replace it, and even then a
  // directory or a read-only file stays.
  if (new_at.entry && (!replace || new_at.entry->host.directory || new_at.entry->host.read_only))
    return DosError::kAccessDenied;
  if (!IsDosComponent(new_at.path.leaf)) return DosError::kPathNotFound;
  if (new_at.entry) {
    // The file replaced gives its room back; the same file under both names keeps it.
    const bool same = old_at.HostPath() == new_at.HostPath();
    if (Status replaced = state_->host.Replace(old_at.HostPath(), new_at.HostPath()); !replaced)
      return replaced;
    // The size comes from before the replacement, when the entry still described the file that was
    // overwritten.
    if (!same) state_->GiveBack(new_at.entry->host.size);
    return kDone;
  }
  // As for creating: a name the drive does not show may be taken on the host.
  if (state_->host.Occupied(new_at.HostPath())) return DosError::kAccessDenied;
  // A plain rename changes no sizes, so the disk limit is not touched.
  return state_->host.Rename(old_at.HostPath(), new_at.HostPath());
}

Result<uint32_t> FileSystem::Seek(uint16_t psp, uint16_t handle, uint8_t origin, int32_t offset) {
  auto entry = state_->EntryOf(psp, handle);
  if (!entry) return entry.error();
  if (origin > 2) return DosError::kInvalidFunction;
  OpenFile& file = state_->table[entry.value()];
  if (file.device) return uint32_t{0};
  // Worked out in 64 bits so that both ends can be checked: from position 10, an offset of -20
  // gives -10 and is refused, where 32 bits would wrap to a huge position.
  int64_t base = 0;
  if (origin == 1) base = file.position;
  if (origin == 2) {
    auto size = state_->host.Size(file.file);
    if (!size) return size.error();
    base = static_cast<int64_t>(size.value());
  }
  const int64_t position = base + offset;
  if (position < 0 || position > kMaxPosition) return DosError::kInvalidFunction;
  // Stored only after the checks, so a refused seek leaves the old position. A position past the
  // end is accepted, and the file does not grow until something is written.
  file.position = static_cast<uint32_t>(position);
  return file.position;
}

Status FileSystem::FindFirst(FarPtr dta, const std::string& pattern, uint16_t attributes) {
  FindRecord& record = state_->machine.memory().At<FindRecord>(dta);
  auto resolved = state_->drives.Resolve(pattern);
  if (!resolved) return resolved.error();
  const Location& at = resolved.value();
  // No drive carries a volume label, so a search for one alone finds nothing.
  if (at.IsRoot() || !IsDosComponent(at.path.leaf, true) || attributes == kAttributeVolumeLabel)
    return DosError::kFileNotFound;
  // Copied into the search, so entries created or renamed later do not shift the indexes that find
  // next counts by.
  std::vector<DosEntry> entries;
  if (at.path.leaf.find_first_of("*?") == std::string::npos) {
    // A name without wildcards finds its own entry alone.
    if (at.entry) entries.push_back(*at.entry);
  } else {
    auto listed = state_->drives.List(at);
    if (!listed) return listed.error();
    entries = std::move(listed.value());
    // Gives programs the same order by DOS name whatever order the host lists the directory in.
    std::sort(entries.begin(), entries.end(),
              [](const DosEntry& a, const DosEntry& b) { return a.dos_name < b.dos_name; });
  }

  const uint32_t id = state_->next_search++;
  state_->searches[id] =
      State::Search{at.directory, *state_->drives.Root(at.path.drive), std::move(entries)};
  while (state_->searches.size() > kKeptSearches) state_->searches.erase(state_->searches.begin());

  // DOS counts drives from 1 in this record, so A is 1.
  record.drive = static_cast<uint8_t>(at.path.drive - 'A' + 1);
  const FcbName fcb = ToFcbName(at.path.leaf);
  std::memcpy(record.pattern, fcb.data(), fcb.size());
  record.search_attributes = static_cast<uint8_t>(attributes);
  record.search_id = id;
  record.next_index = 0;
  // The first match is found by the same step as the later ones, so both calls share one set of
  // matching rules. The record must be filled completely before it.
  Status found = state_->Continue(record);
  // Finding nothing at all has its own error for find first; "no more files" is left to find next.
  if (!found && found.error() == DosError::kNoMoreFiles) return DosError::kFileNotFound;
  return found;
}

Status FileSystem::FindNext(FarPtr dta) {
  return state_->Continue(state_->machine.memory().At<FindRecord>(dta));
}

Result<FileSystem::FreeSpace> FileSystem::DiskFree(uint8_t drive) const {
  if (drive > 26) return DosError::kInvalidDrive;
  const char letter = drive == 0 ? CurrentDrive() : static_cast<char>('A' + drive - 1);
  const auto root = state_->drives.Root(letter);
  if (!root) return DosError::kInvalidDrive;
  auto space = state_->host.DiskSpace(*root);
  if (!space) return DosError::kInvalidDrive;
  uint64_t total = space.value().total;
  uint64_t free = space.value().free;
  if (state_->limit) {
    total = std::min(total, *state_->limit);
    // The room has a value whenever the limit does. A balance below zero is shown as no free
    // space.
    free = std::min<uint64_t>(free, static_cast<uint64_t>(std::max<int64_t>(*state_->room, 0)));
  }
  // Deleting files from before the limit can lift the balance above it, and free space must not
  // exceed the disk's size.
  free = std::min(free, total);
  // 512-byte sectors and the smallest cluster that counts the disk in 16 bits,
  // up to 64 sectors: DOS's 2 GiB ceiling for larger disks.
  constexpr uint64_t kSector = 512;
  // For a disk of 100 MiB, 1 sector gives 204800 clusters and 2 give 102400, both too many for 16
  // bits; 4 give 51200, which fits.
  uint64_t sectors = 1;
  while (sectors < 64 && total / (sectors * kSector) > 0xFFFF) sectors *= 2;
  const uint64_t cluster = sectors * kSector;
  const uint64_t total_clusters = std::min<uint64_t>(total / cluster, 0xFFFF);
  return FreeSpace{.sectors_per_cluster = static_cast<uint16_t>(sectors),
                   .free_clusters = static_cast<uint16_t>(std::min(free / cluster, total_clusters)),
                   .bytes_per_sector = static_cast<uint16_t>(kSector),
                   .total_clusters = static_cast<uint16_t>(total_clusters)};
}

// Gives a new process its handle table: the five standard handles on the built-in devices, then
// the parent's other handles under the same numbers. Each byte written adds a reference, which a
// later Close takes away.
void FileSystem::SetUpHandles(uint16_t child_psp, uint16_t parent_psp) {
  State& s = *state_;
  Memory& memory = s.machine.memory();
  ProgramSegmentPrefix& child = s.Prefix(child_psp);
  child.handle_count = kHandleTableSize;
  child.handle_pointer = MakeFar(child_psp, offsetof(ProgramSegmentPrefix, handle_table));
  std::memset(child.handle_table, kUnusedHandle, sizeof child.handle_table);
  // Handles 0 and 1 name the same entry, so each process adds two references to the console entry.
  // These five come from the fixed table and not from the parent.
  for (uint16_t handle = 0; handle < kStandardHandles; ++handle) {
    child.handle_table[handle] = kStandardHandleEntries[handle];
    ++s.table[kStandardHandleEntries[handle]].references;
  }
  // A process without a parent, or one named as its own parent, has nothing to inherit.
  if (parent_psp == 0 || parent_psp == child_psp) return;
  const uint16_t parent_count = s.Prefix(parent_psp).handle_count;
  for (uint16_t handle = kStandardHandles; handle < std::min(kHandleTableSize, parent_count);
       ++handle) {
    const uint8_t entry = memory.Byte(s.Slot(parent_psp, handle));
    // Free handles fail the first test and files opened with the no-inherit bit the second; both
    // leave the child's handle unused.
    if (!s.Valid(entry) || (s.table[entry].mode & kNoInherit)) continue;
    child.handle_table[handle] = entry;
    // The child shares the entry itself, so its reads and seeks move the parent's position too,
    // and the host file stays open until both have closed it.
    ++s.table[entry].references;
  }
}

void FileSystem::CloseAllHandles(uint16_t psp) {
  const uint16_t count = state_->Prefix(psp).handle_count;
  // Unused handles make Close return an error, which is ignored here, so every handle is tried
  // whatever happened to those before it.
  for (uint16_t handle = 0; handle < count; ++handle) Close(psp, handle);
}

}  // namespace platform::dos
