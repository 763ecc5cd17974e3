/*
 * Turns file requests into INT 21h calls. A name is first checked against the swap drives, then
 * copied into a reserved buffer in emulated memory, since DOS reads it through a segment and
 * offset; Dos then runs the interrupt and turns the carry flag into a result. The calls share
 * those buffers and last_error_, so an error must be read before the next call clears it.
 */
#include "storage/files.h"

#include "platform/machine/registers.h"
#include "runtime/ascii_case.h"
#include "storage/environment.h"

namespace qv::storage {

namespace {
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;
// 5Ah adds a name of up to 12 characters and its NUL after the directory.
constexpr uint16_t kTemporaryNameRoom = 13;
// 65 - 13 = 52 characters, so the name DOS adds still fits the buffer.
constexpr uint16_t kMaxTemporaryDirectory = kMaxPathLength - kTemporaryNameRoom;
constexpr uint8_t kRenameOnly = 0;
constexpr uint8_t kRenameReplacing = 1;
constexpr uint16_t kDeviceBit = 0x80;

// The drive letter a name starts with, upper case; 0 without one.
char DriveOf(std::string_view name) {
  // "t:\work" gives 'T'; "\work" and "t" give 0.
  return name.size() >= 2 && name[1] == ':' ? runtime::AsciiUpper(name[0]) : '\0';
}
}  // namespace

Files::Files(platform::ImageSpace& space)
    : space_(space),
      name_(space.Reserve(kMaxPathLength + 1)),
      new_name_(space.Reserve(kMaxPathLength + 1)),
      temporary_name_(space.Reserve(kMaxPathLength + 1)) {
  // Both variables count when both name a drive; a value without a drive letter adds nothing.
  for (const char* variable : {"TEMP", "TMP"}) {
    const char drive = DriveOf(EnvironmentValue(space.machine().memory(), space.psp(), variable));
    if (drive != '\0') swap_drives_.push_back(drive);
  }
}

bool Files::RefusedOnSwapDrive(std::string_view name) {
  const char drive = DriveOf(name);
  if (drive == '\0' || swap_drives_.find(drive) == std::string::npos) return false;
  last_error_ = kAccessDenied;
  return true;
}

bool Files::SetName(std::string_view name, platform::FarPtr buffer) {
  // DOS stops at the first NUL, so only the part before it is measured and copied.
  name = name.substr(0, name.find('\0'));
  if (name.size() > kMaxPathLength) {
    last_error_ = kPathNotFound;
    return false;
  }
  space_.machine().memory().SetString(buffer, std::string(name), kMaxPathLength + 1);
  return true;
}

bool Files::Dos(platform::Registers& r) {
  space_.machine().Interrupt(0x21, r);
  // Success leaves last_error_ alone, which is why callers clear it before they start.
  if (!r.carry()) return true;
  last_error_ = r.ax.x;
  return false;
}

int16_t Files::OpenFile(std::string_view name, uint8_t mode) {
  last_error_ = 0;
  // Reading from the swap drive is allowed; only the modes that can write are refused.
  if (mode != kReadOnly && RefusedOnSwapDrive(name)) return kNoHandle;
  if (!SetName(name)) return kNoHandle;
  platform::Registers r;
  r.ax.set_hi(0x3D);
  r.ax.set_lo(mode);
  r.ds = name_.segment;
  r.dx.x = name_.offset;
  return Dos(r) ? static_cast<int16_t>(r.ax.x) : kNoHandle;
}

int16_t Files::CreateFile(std::string_view name, uint16_t attribute) {
  last_error_ = 0;
  if (RefusedOnSwapDrive(name) || !SetName(name)) return kNoHandle;
  platform::Registers r;
  r.ax.set_hi(0x3C);
  r.cx.x = attribute;
  r.ds = name_.segment;
  r.dx.x = name_.offset;
  return Dos(r) ? static_cast<int16_t>(r.ax.x) : kNoHandle;
}

void Files::CloseFile(int16_t handle) {
  last_error_ = 0;
  platform::Registers r;
  r.ax.set_hi(0x3E);
  r.bx.x = static_cast<uint16_t>(handle);
  Dos(r);
}

uint16_t Files::ReadFile(int16_t handle, platform::FarPtr buffer, uint16_t n) {
  last_error_ = 0;
  platform::Registers r;
  r.ax.set_hi(0x3F);
  r.bx.x = static_cast<uint16_t>(handle);
  r.cx.x = n;
  r.ds = buffer.segment;
  r.dx.x = buffer.offset;
  // 0 also means end of file; last_error tells the two apart.
  return Dos(r) ? r.ax.x : 0;
}

uint16_t Files::WriteFile(int16_t handle, platform::FarPtr buffer, uint16_t n) {
  last_error_ = 0;
  platform::Registers r;
  r.ax.set_hi(0x40);
  r.bx.x = static_cast<uint16_t>(handle);
  r.cx.x = n;
  r.ds = buffer.segment;
  r.dx.x = buffer.offset;
  // A full disk gives a count below n without carry, so callers must compare the count as well as
  // look at last_error.
  return Dos(r) ? r.ax.x : 0;
}

void Files::DeleteFile(std::string_view name) {
  last_error_ = 0;
  if (RefusedOnSwapDrive(name) || !SetName(name)) return;
  platform::Registers r;
  r.ax.set_hi(0x41);
  r.ds = name_.segment;
  r.dx.x = name_.offset;
  Dos(r);
}

void Files::RenameFile(std::string_view old_name, std::string_view new_name) {
  Rename(old_name, new_name, kRenameOnly);
}

void Files::ReplaceFile(std::string_view old_name, std::string_view new_name) {
  Rename(old_name, new_name, kRenameReplacing);
}

int16_t Files::CreateTemporaryFile(std::string_view directory, std::string& name) {
  last_error_ = 0;
  name.clear();
  directory = directory.substr(0, directory.find('\0'));
  if (directory.size() > kMaxTemporaryDirectory) {
    last_error_ = kPathNotFound;
    return kNoHandle;
  }
  // The directory gets a buffer of its own because DOS appends the new name to it in place.
  if (RefusedOnSwapDrive(directory) || !SetName(directory, temporary_name_)) return kNoHandle;
  platform::Registers r;
  r.ax.set_hi(0x5A);
  r.cx.x = 0;
  r.ds = temporary_name_.segment;
  r.dx.x = temporary_name_.offset;
  if (!Dos(r)) return kNoHandle;
  // Read back from the same buffer, which now holds directory and name together; the caller needs
  // it to rename or delete the file.
  name = space_.machine().memory().String(temporary_name_, kMaxPathLength + 1);
  return static_cast<int16_t>(r.ax.x);
}

void Files::CommitFile(int16_t handle) {
  last_error_ = 0;
  platform::Registers r;
  r.ax.set_hi(0x68);
  r.bx.x = static_cast<uint16_t>(handle);
  // Only error 1, an unknown function, is forgiven; other errors stay in last_error_ for the
  // caller.
  if (!Dos(r) && last_error_ == kInvalidFunction) last_error_ = 0;
}

bool Files::IsDevice(std::string_view name) {
  // Opened for reading, so the test neither creates nor changes a file.
  const int16_t handle = OpenFile(name, kReadOnly);
  if (handle == kNoHandle) return false;
  platform::Registers r;
  r.ax.x = 0x4400;
  r.bx.x = static_cast<uint16_t>(handle);
  // DX is looked at only when the call succeeded; bit 7 marks a device.
  const bool device = Dos(r) && (r.dx.x & kDeviceBit) != 0;
  CloseFile(handle);
  return device;
}

void Files::Rename(std::string_view old_name, std::string_view new_name, uint8_t how) {
  last_error_ = 0;
  if (RefusedOnSwapDrive(old_name) || RefusedOnSwapDrive(new_name)) return;
  // One call passes both names, the old in DS:DX and the new in ES:DI, so they need separate
  // buffers.
  if (!SetName(old_name) || !SetName(new_name, new_name_)) return;
  platform::Registers r;
  r.ax.set_hi(0x56);
  r.ax.set_lo(how);
  r.ds = name_.segment;
  r.dx.x = name_.offset;
  r.es = new_name_.segment;
  r.di = new_name_.offset;
  Dos(r);
}

}  // namespace qv::storage
