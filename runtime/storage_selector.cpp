#include "runtime/storage_selector.h"

#include <utility>

#include "platform/machine/registers.h"

namespace qv::runtime {

StorageSelector::StorageSelector(platform::ImageSpace& space, Console& console,
                                 Termination& termination)
    : console_(console), termination_(termination) {
  Install([this](platform::FarPtr&, uint16_t) { NotInstalled(); },
          [this](platform::FarPtr&, uint16_t) { NotInstalled(); });
  // Give back what DOS allocated beyond the image; the overlay loader sizes
  // the block afterwards. A refusal leaves the block as it was, which is
  // harmless here.
  platform::Registers r;
  r.ax.set_hi(0x4A);
  r.es = space.psp();
  r.bx.x = static_cast<uint16_t>(space.ImageEndSegment() - space.psp());
  space.machine().Interrupt(0x21, r);
}

void StorageSelector::Allocate(platform::FarPtr& address, uint16_t size) {
  allocate_(address, size);
}

void StorageSelector::Deallocate(platform::FarPtr& address, uint16_t size) {
  deallocate_(address, size);
}

void StorageSelector::Install(HeapProcedure allocate, HeapProcedure deallocate) {
  allocate_ = std::move(allocate);
  deallocate_ = std::move(deallocate);
}

void StorageSelector::NotInstalled() {
  console_.WriteLine("StorageSelector");
  console_.Write(" Install ALLOCATE from one of the Cheatlib, deceiver or Storage. ");
  termination_.Halt(kNoAllocatorExitCode);
}

}  // namespace qv::runtime
