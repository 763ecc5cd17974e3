/*
 * Creates swap files and moves bytes between them and memory through DOS interrupt 21h, holding
 * short writes in four buffers so that adjoining ones reach the disk together. Move joins a write
 * to its file's buffer, starts a new buffer or hands the bytes straight to Transfer; Send empties
 * a buffer as the program that owns the handle. Because bytes may still be waiting, a swap file
 * must be closed through CloseSwapFile, and DiskFree takes the waiting bytes off what DOS reports.
 */
#include "storage/dxmanager.h"

#include <algorithm>

#include "platform/machine/registers.h"
#include "runtime/ascii_case.h"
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
  return value.size() <= DXManager::kDirectoryLimit ? value : std::string();
}

}  // namespace

DXManager::DXManager(platform::ImageSpace& space, UnDoc& undoc, runtime::Termination& termination)
    : machine_(space.machine()),
      undoc_(undoc),
      termination_(termination),
      path_(space.Reserve(kPathRoom)) {
  // The swap files outlive the program: what it gathered goes to them first.
  termination.Add([this] { SendGathered(); });
  swap_directory_ = Directory(machine_.memory(), space.psp(), "TEMP");
  // TMP is tried as well when TEMP is too long, since Directory returns an empty string for both.
  if (swap_directory_.empty()) swap_directory_ = Directory(machine_.memory(), space.psp(), "TMP");
  if (swap_directory_.empty()) return;
  if (swap_directory_.back() != '\\') swap_directory_.push_back('\\');
  if (swap_directory_.size() >= 2 && swap_directory_[1] == ':') {
    // C is 43h, so it gives drive 3; a path without a drive letter leaves 0.
    swap_drive_ = static_cast<uint8_t>(runtime::AsciiUpper(swap_directory_[0]) - 0x40);
  }
}

platform::Registers DXManager::Dos(platform::Registers registers) {
  machine_.Interrupt(0x21, registers);
  return registers;
}

void DXManager::AdvanceName() {
  // TOLBARIN is followed by TOLBARIO; TOLBARIZ carries into the next letter and gives TOLBARJA.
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
    // Function 5Bh, which refuses a name that exists, needs DOS 3. Before that the name is tried
    // by opening it: success means it is taken, and only error 2 lets it be created.
    if (undoc_.dos_major_version() < 3) {
      r.ax.x = 0x3D00;
      const platform::Registers probe = Dos(r);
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
  // The bytes must go out while the handle is open; once it is closed, DOS may give its number to
  // another file.
  if (Gather* gather = GatherOf(handle); gather != nullptr && Send(*gather) != 0) return true;
  platform::Registers r;
  r.ax.x = 0x4202;
  r.bx.x = handle;
  Dos(r);
  r = platform::Registers{};
  r.ax.x = 0x3E00;
  r.bx.x = handle;
  return Dos(r).carry();
}

uint64_t DXManager::DriveFree() {
  platform::Registers r;
  r.ax.x = 0x3600;
  r.dx.set_lo(swap_drive_);
  r = Dos(r);
  if (r.ax.x == kInvalidDrive) return 0;
  // Sectors per cluster, free clusters and bytes per sector: 8 x 1000 x 512 gives 4096000.
  return static_cast<uint64_t>(r.ax.x) * r.bx.x * r.cx.x;
}

uint32_t DXManager::DiskFree() {
  const uint64_t bytes = DriveFree();
  uint64_t gathered = 0;
  // DOS still counts the room of bytes not yet written as free. An unused gather has length 0.
  for (const Gather& gather : gathers_) gathered += gather.length;
  // A large drive's product does not fit 32 bits; it is not allowed to wrap
  // into a small free space.
  return static_cast<uint32_t>(std::min<uint64_t>(bytes - std::min(bytes, gathered), 0xFFFFFFFFu));
}

bool DXManager::RoomToGather() {
  // Counts the gather about to start: with two in use, 3 x 4096 = 12288 bytes must be free.
  uint64_t active = 1;
  for (const Gather& gather : gathers_) active += gather.handle != 0;
  return TakeGatherBlock() && DriveFree() >= active * kGatherBytes;
}

bool DXManager::TakeGatherBlock() {
  // After one refusal DOS is not asked again, but a block given back can be taken anew.
  if (gather_block_ != 0 || block_refused_) return gather_block_ != 0;
  // From the top of memory (last fit), so that blocks taken after it lie
  // where they would without it.
  platform::Registers strategy;
  strategy.ax.x = 0x5800;
  strategy = Dos(strategy);
  platform::Registers set;
  set.ax.x = 0x5801;
  set.bx.x = kLastFit;
  Dos(set);
  platform::Registers r;
  r.ax.x = 0x4800;
  r.bx.x = kGathers * kGatherBytes / 16;
  r = Dos(r);
  // The strategy is put back whether or not the block was granted, since it would steer later
  // allocations too.
  set.bx.x = strategy.ax.x;
  Dos(set);
  block_refused_ = r.carry();
  if (r.carry()) return false;
  gather_block_ = r.ax.x;
  for (size_t k = 0; k < kGathers; ++k)
    gathers_[k].buffer =
        platform::MakeFar(static_cast<uint16_t>(gather_block_ + k * (kGatherBytes / 16)), 0);
  return true;
}

void DXManager::FreeGatherBlock() {
  if (gather_block_ == 0) return;
  platform::Registers r;
  r.ax.x = 0x4900;
  r.es = gather_block_;
  Dos(r);
  gather_block_ = 0;
}

DXManager::Gather* DXManager::GatherOf(uint16_t handle) {
  // Each handle has one gather at most, because Move sends the old one before starting another.
  // Handle 0 would match an unused gather, so Move turns it away first.
  for (Gather& gather : gathers_)
    if (gather.handle == handle) return &gather;
  return nullptr;
}

uint16_t DXManager::Send(Gather& gather) {
  // A handle number has meaning only in the handle table of its program, so the owner is made
  // current for the write.
  const uint16_t current = undoc_.GetCurrentProgram();
  if (current != gather.owner) undoc_.SetCurrentProgram(gather.owner);
  const uint16_t status = Transfer(true, gather.handle, gather.start, gather.length, gather.buffer);
  if (current != gather.owner) undoc_.SetCurrentProgram(current);
  // Emptied whatever the status, so that the halt does not send the same bytes again.
  gather.handle = 0;
  gather.length = 0;
  return status;
}

void DXManager::SendGathered() {
  bool failed = false;
  // A failure is only noted until all gathers have been tried and the block is free, so one bad
  // file does not hold up the rest.
  for (Gather& gather : gathers_)
    if (gather.handle != 0 && Send(gather) != 0) failed = true;
  FreeGatherBlock();
  if (failed) termination_.Halt(kSwapFileMoveFailed);
}

uint16_t DXManager::Move(uint16_t length, BlockAddress source, BlockAddress target) {
  const bool writing = source.handle == 0;
  const BlockAddress file = writing ? target : source;
  const BlockAddress memory = writing ? source : target;
  if (file.handle == 0 || memory.handle != 0) return kNoFile;
  const platform::FarPtr bytes = PlaceFarPtr(memory);
  const uint32_t end = file.offset + length;

  Gather* gather = GatherOf(file.handle);
  if (gather != nullptr) {
    // With start 1000 and length 200, a write at 1200 extends the gather and one at 1100 changes
    // its inside; one at 1300 would leave a gap. None may end beyond 5096.
    const bool joins =
        file.offset >= gather->start && file.offset <= gather->start + gather->length &&
        end <= gather->start + kGatherBytes && undoc_.GetCurrentProgram() == gather->owner;
    if (writing && joins) {
      const auto at = static_cast<uint16_t>(file.offset - gather->start);
      machine_.memory().Copy(gather->buffer.Plus(at), bytes, length);
      gather->length = static_cast<uint16_t>(std::max<uint32_t>(gather->length, at + length));
      gather->last_use = ++uses_;
      return 0;
    }
    const bool overlaps = file.offset < gather->start + gather->length && end > gather->start;
    if (writing || overlaps) {
      if (const uint16_t status = Send(*gather); status != 0) return status;
    }
  }
  // RoomToGather comes last because it takes the DOS block, which reads and long writes do not
  // need.
  if (!writing || length > kGatherBytes || !RoomToGather())
    return Transfer(writing, file.handle, file.offset, length, bytes);

  // A new gather takes a free one, else the one used longest ago.
  Gather* taken = &gathers_[0];
  for (Gather& g : gathers_) {
    if (g.handle == 0) {
      taken = &g;
      break;
    }
    if (g.last_use < taken->last_use) taken = &g;
  }
  if (taken->handle != 0) {
    if (const uint16_t status = Send(*taken); status != 0) return status;
  }
  // A handle DOS does not know fails here, not when the bytes go out.
  if (const uint16_t status = Seek(file.handle, file.offset); status != 0) return status;
  machine_.memory().Copy(taken->buffer, bytes, length);
  *taken =
      Gather{file.handle, undoc_.GetCurrentProgram(), file.offset, length, ++uses_, taken->buffer};
  return 0;
}

uint16_t DXManager::Seek(uint16_t handle, uint32_t offset) {
  platform::Registers seek;
  seek.ax.x = 0x4200;
  seek.bx.x = handle;
  // CX takes the upper half and DX the lower: 12345h goes as 1 and 2345h.
  seek.cx.x = static_cast<uint16_t>(offset >> 16);
  seek.dx.x = static_cast<uint16_t>(offset & 0xFFFF);
  seek = Dos(seek);
  return seek.carry() ? seek.ax.x : 0;
}

uint16_t DXManager::Transfer(bool writing, uint16_t handle, uint32_t offset, uint16_t length,
                             platform::FarPtr buffer) {
  if (const uint16_t status = Seek(handle, offset); status != 0) return status;

  platform::Registers r;
  r.ax.x = writing ? 0x4000 : 0x3F00;
  r.bx.x = handle;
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
