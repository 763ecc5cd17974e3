/*
 * Backs swapped data with DOS files. The constructor settles directory and drive once from the
 * environment, CreateSwapFile searches for a free name there, and Move seeks and then transfers
 * one run of bytes. Registers pass through Dos by value, so results are found only in the copy it
 * returns. The swap name persists between calls, so a later search resumes at the last name tried.
 * Failures are returned as values and never stop the program.
 */
#include "storage/dxmanager.h"

#include <algorithm>

#include "platform/machine/registers.h"
#include "storage/ascii_case.h"
#include "storage/environment.h"

namespace qv::storage {
namespace {

constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kFileExists = 0x50;
constexpr uint16_t kInvalidDrive = 0xFFFF;

// The directory a variable names, or empty when it is unset or does not fit
// (a shortened path could name another directory).
std::string Directory(platform::Memory& memory, uint16_t psp, const char* name) {
  std::string value = EnvironmentValue(memory, psp, name);
  // At the limit a full path has 64 + 1 + 12 = 77 characters, which fits kPathRoom.
  return value.size() <= DXManager::kDirectoryLimit ? value : std::string();
}

}  // namespace

DXManager::DXManager(platform::ImageSpace& space, UnDoc& undoc)
    : machine_(space.machine()), undoc_(undoc), path_(space.Reserve(kPathRoom)) {
  swap_directory_ = Directory(machine_.memory(), space.psp(), "TEMP");
  // TMP is also consulted when TEMP is set but too long.
  if (swap_directory_.empty()) swap_directory_ = Directory(machine_.memory(), space.psp(), "TMP");
  // With no directory the bare file name is used, which DOS resolves against the current
  // directory, and the drive stays 0 to match.
  if (swap_directory_.empty()) return;
  if (swap_directory_.back() != '\\') swap_directory_.push_back('\\');
  if (swap_directory_.size() >= 2 && swap_directory_[1] == ':') {
    // 'C' is 43h, giving drive 3; a directory without a drive letter keeps 0.
    swap_drive_ = static_cast<uint8_t>(AsciiUpper(swap_directory_[0]) - 0x40);
  }
}

platform::Registers DXManager::Dos(platform::Registers registers) {
  machine_.Interrupt(0x21, registers);
  return registers;
}

void DXManager::AdvanceName() {
  // TOLBARIN becomes TOLBARIO; TOLBARIZ resets its last letter and carries, becoming TOLBARJA.
  for (int i = 7; i >= 0; --i) {
    if (swap_name_[i] < 'Z') {
      ++swap_name_[i];
      return;
    }
    swap_name_[i] = 'A';
  }
}

uint16_t DXManager::CreateSwapFile() {
  for (;;) {
    machine_.memory().SetString(path_, swap_directory_ + swap_name_, kPathRoom);
    platform::Registers r;
    r.ds = path_.segment;
    r.dx.x = path_.offset;
    // Function 5Bh, which refuses an existing name, came with DOS 3. Earlier versions probe by
    // opening, because 3Ch would truncate a file already there.
    if (undoc_.dos_major_version() < 3) {
      r.ax.x = 0x3D00;
      const platform::Registers probe = Dos(r);
      // The name is taken; the probe's handle is closed so that the search does not use up
      // handles.
      if (!probe.carry()) {
        platform::Registers close;
        close.ax.x = 0x3E00;
        close.bx.x = probe.ax.x;
        Dos(close);
      } else if (probe.ax.x == kFileNotFound) {
        r.ax.x = 0x3C00;
        r.cx.x = 0;
        const platform::Registers created = Dos(r);
        return created.carry() ? 0 : created.ax.x;
      } else {
        return 0;
      }
    } else {
      r.ax.x = 0x5B00;
      r.cx.x = 0;
      const platform::Registers created = Dos(r);
      if (!created.carry()) return created.ax.x;
      if (created.ax.x != kFileExists) return 0;
    }
    AdvanceName();
  }
}

bool DXManager::CloseSwapFile(uint16_t handle) {
  platform::Registers r;
  r.ax.x = 0x4202;
  r.bx.x = handle;
  // The seek result is dropped; only the close decides the return value.
  Dos(r);
  r = platform::Registers{};
  r.ax.x = 0x3E00;
  r.bx.x = handle;
  return Dos(r).carry();
}

uint32_t DXManager::DiskFree() {
  platform::Registers r;
  r.ax.x = 0x3600;
  r.dx.set_lo(swap_drive_);
  r = Dos(r);
  if (r.ax.x == kInvalidDrive) return 0;
  // A large drive's product does not fit 32 bits; it is not allowed to wrap
  // into a small free space.
  const uint64_t bytes = static_cast<uint64_t>(r.ax.x) * r.bx.x * r.cx.x;
  // AX sectors per cluster × BX free clusters × CX bytes per sector: 8 × 1000 × 512 gives 4096000.
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

uint16_t DXManager::Move(uint16_t length, BlockAddress source, BlockAddress target) {
  const bool writing = source.handle == 0;
  const BlockAddress file = writing ? target : source;
  const BlockAddress memory = writing ? source : target;
  // Rejects two memory sides as well as two file sides.
  if (file.handle == 0 || memory.handle != 0) return kNoFile;

  platform::Registers seek;
  seek.ax.x = 0x4200;
  seek.bx.x = file.handle;
  // CX:DX carries the offset: 12345h is split into 1 and 2345h.
  seek.cx.x = static_cast<uint16_t>(file.offset >> 16);
  seek.dx.x = static_cast<uint16_t>(file.offset & 0xFFFF);
  seek = Dos(seek);
  if (seek.carry()) return seek.ax.x;

  const platform::FarPtr buffer = PlaceFarPtr(memory);
  platform::Registers r;
  r.ax.x = writing ? 0x4000 : 0x3F00;
  r.bx.x = file.handle;
  r.cx.x = length;
  r.ds = buffer.segment;
  r.dx.x = buffer.offset;
  r = Dos(r);
  if (r.carry()) return r.ax.x;
  // A short count is a full disk or a file cut short: the page did not
  // travel, and saying otherwise would lose or corrupt it.
  if (r.ax.x != length) return writing ? kWriteFault : kReadFault;
  return 0;
}

}  // namespace qv::storage
