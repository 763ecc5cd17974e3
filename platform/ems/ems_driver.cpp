/*
 * Provides expanded memory to programs through INT 67h, keeping each handle's pages in a host
 * buffer. The constructor writes a device header into the driver's segment, binds the handler
 * there and takes over the vector; the destructor removes the binding. An interrupt enters at
 * Dispatch, which picks a service by AH and returns its status there. Allocate, Free and
 * Reallocate must change allocated_pages_ together with the block buffers, or the page accounting
 * drifts from what the handles hold.
 */
#include "platform/ems/ems_driver.h"

#include <cstring>
#include <functional>

#include "platform/machine/layout.h"

namespace platform::ems {
namespace {

constexpr uint16_t kHandlerOffset = 0x0020;  // after the device header
constexpr uint32_t kDriverBytes = 16 * 16;   // the driver's paragraphs 00B0h to 00BFh
constexpr uint8_t kEmsInterrupt = 0x67;
constexpr uint32_t kMegabyte = 0x100000;
constexpr char kDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};

// The handler shares its segment with the device header, so a program that takes the segment from
// the INT 67h vector finds the device name at offset 10.
constexpr FarPtr Handler() { return MakeFar(layout::kEmsDriverSegment, kHandlerOffset); }

}  // namespace

EmsDriver::EmsDriver(Machine& machine, uint16_t size_kb, uint8_t version)
    : machine_(machine),
      total_pages_(static_cast<uint16_t>(size_kb / (kPageBytes / 1024))),
      version_(version) {
  if (!installed()) return;
  auto& header = machine_.memory().At<DeviceHeader>(MakeFar(layout::kEmsDriverSegment, 0));
  // FFFF:FFFF ends a DOS device chain, and bit 15 of the attributes marks a character device.
  header.next = MakeFar(0xFFFF, 0xFFFF);
  header.attributes = 0x8000;
  // DOS never sends this device requests: programs reach the driver by INT 67h only.
  header.strategy = 0;
  header.interrupt = 0;
  std::memcpy(header.name, kDeviceName, sizeof header.name);
  machine_.BindRegisterProcedure(Handler(), [this](Registers& r) { Dispatch(r); });
  previous_vector_ = machine_.Vector(kEmsInterrupt);
  machine_.SetVector(kEmsInterrupt, Handler());
}

EmsDriver::~EmsDriver() {
  if (!installed()) return;
  // Restored only while the vector still points here; a handler that hooked INT 67h later stays in
  // place.
  if (machine_.Vector(kEmsInterrupt) == Handler())
    machine_.SetVector(kEmsInterrupt, previous_vector_);
  machine_.UnbindRange(MakeFar(layout::kEmsDriverSegment, 0).Linear(), kDriverBytes);
}

// The one place that turns registers into service calls and results into
// registers: result registers on success, the status in AH always.
void EmsDriver::Dispatch(Registers& r) {
  EmsStatus status = EmsStatus::kOk;
  switch (r.ax.hi()) {
    case 0x40:
      break;
    case 0x42:
      r.bx.x = UnallocatedPages();
      r.dx.x = total_pages_;
      break;
    case 0x43: {
      uint16_t handle = 0;
      status = Allocate(r.bx.x, handle);
      if (status == EmsStatus::kOk) r.dx.x = handle;
      break;
    }
    case 0x45:
      status = Free(r.dx.x);
      break;
    case 0x46:
      r.ax.set_lo(version_);
      break;
    case 0x51:
      status = HasVersion4() ? Reallocate(r.dx.x, r.bx.x) : EmsStatus::kNotImplemented;
      break;
    case 0x57:
      // Only subfunction 0, the move, is served; AL is tested before DS:SI is taken as a
      // descriptor.
      status = HasVersion4() && r.ax.lo() == 0x00
                   ? Move(machine_.memory().At<MoveDescriptor>(MakeFar(r.ds, r.si)))
                   : EmsStatus::kNotImplemented;
      break;
    default:
      status = EmsStatus::kNotImplemented;
      break;
  }
  r.ax.set_hi(static_cast<uint8_t>(status));
}

EmsStatus EmsDriver::Allocate(uint16_t pages, uint16_t& handle) {
  if (pages == 0) return EmsStatus::kZeroPages;
  if (pages > total_pages_) return EmsStatus::kMoreThanTotal;
  if (pages > UnallocatedPages()) return EmsStatus::kMoreThanUnallocated;
  // The first free entry is reused, and its index plus one is the handle, so entry 0 gives handle
  // 1 and 0 stays invalid. The zero fill wipes what an earlier owner left.
  for (size_t i = 0; i < blocks_.size(); ++i) {
    Block& block = blocks_[i];
    if (block.in_use) continue;
    block.in_use = true;
    block.bytes.assign(size_t{pages} * kPageBytes, 0);
    allocated_pages_ = static_cast<uint16_t>(allocated_pages_ + pages);
    handle = static_cast<uint16_t>(i + 1);
    return EmsStatus::kOk;
  }
  return EmsStatus::kNoHandles;
}

EmsStatus EmsDriver::Free(uint16_t handle) {
  Block* block = Find(handle);
  if (block == nullptr) return EmsStatus::kInvalidHandle;
  // The page count comes from the buffer's size, so it must be taken before the buffer is emptied.
  allocated_pages_ = static_cast<uint16_t>(allocated_pages_ - block->bytes.size() / kPageBytes);
  block->in_use = false;
  block->bytes = {};
  return EmsStatus::kOk;
}

// Zero pages is allowed here, unlike in allocation: the handle stays valid.
EmsStatus EmsDriver::Reallocate(uint16_t handle, uint16_t pages) {
  Block* block = Find(handle);
  if (block == nullptr) return EmsStatus::kInvalidHandle;
  const auto old_pages = static_cast<uint16_t>(block->bytes.size() / kPageBytes);
  if (pages > total_pages_) return EmsStatus::kMoreThanTotal;
  // Only the growth needs free pages: going from 4 to 10 asks for 6, and shrinking skips the test.
  if (pages > old_pages && pages - old_pages > UnallocatedPages())
    return EmsStatus::kMoreThanUnallocated;
  block->bytes.resize(size_t{pages} * kPageBytes, 0);
  allocated_pages_ = static_cast<uint16_t>(allocated_pages_ - old_pages + pages);
  return EmsStatus::kOk;
}

// Refuses the whole move before copying anything. Overlapping regions (only
// possible within one handle or within conventional memory) are copied as if
// through a buffer and reported with status 92h.
EmsStatus EmsDriver::Move(const MoveDescriptor& move) {
  // Copied out first because the descriptor lies in machine memory, which the move may overwrite;
  // the overlap test after the copy still needs the length.
  const uint32_t length = move.length;
  if (length > kMegabyte) return EmsStatus::kLengthOverMegabyte;
  Place source{}, target{};
  EmsStatus status = Locate(move.source, length, source);
  if (status != EmsStatus::kOk) return status;
  status = Locate(move.target, length, target);
  if (status != EmsStatus::kOk) return status;
  if (length == 0) return EmsStatus::kOk;
  std::memmove(target.at, source.at, length);
  // std::less orders pointers even into separate buffers, where a plain < gives no specified
  // result. Regions that merely touch do not overlap: 100 bytes from 0 to 100 return kOk.
  const std::less<const uint8_t*> before;
  const bool overlap = source.conventional == target.conventional &&
                       before(source.at, target.at + length) &&
                       before(target.at, source.at + length);
  return overlap ? EmsStatus::kOverlapMoved : EmsStatus::kOk;
}

EmsDriver::Block* EmsDriver::Find(uint16_t handle) {
  if (handle == 0 || handle > blocks_.size()) return nullptr;
  Block& block = blocks_[handle - 1];
  return block.in_use ? &block : nullptr;
}

EmsStatus EmsDriver::Locate(const MoveRegion& region, uint32_t length, Place& place) {
  if (region.memory_type == 0) {
    const uint32_t linear = uint32_t{region.segment_or_page} * 16 + region.offset;
    // The first test keeps the subtraction from wrapping, since FFFF:FFFF is 10FFEFh. At F000:FFF0
    // (FFFF0h) 16 bytes still fit and 17 are refused.
    if (linear >= kMegabyte || length > kMegabyte - linear) return EmsStatus::kWrapsMegabyte;
    place = Place{machine_.memory().Bytes(LinearAddress{linear}, length).data(), true};
    return EmsStatus::kOk;
  }
  if (region.memory_type != 1) return EmsStatus::kInvalidMemoryType;
  Block* block = Find(region.handle);
  if (block == nullptr) return EmsStatus::kInvalidHandle;
  if (region.offset >= kPageBytes) return EmsStatus::kOffsetOutsidePage;
  const size_t pages = block->bytes.size() / kPageBytes;
  if (region.segment_or_page >= pages) return EmsStatus::kPageOutOfRange;
  const size_t start = size_t{region.segment_or_page} * kPageBytes + region.offset;
  // The checks above put `start` inside the buffer, so the subtraction cannot wrap. A region may
  // cross page boundaries up to the handle's last byte.
  if (length > block->bytes.size() - start) return EmsStatus::kBeyondHandle;
  place = Place{block->bytes.data() + start, false};
  return EmsStatus::kOk;
}

}  // namespace platform::ems
