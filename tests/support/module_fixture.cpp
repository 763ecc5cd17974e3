#include "support/module_fixture.h"

#include <algorithm>

#include "programs/qv_termination/qv_termination.h"

namespace test_support {

void LeaveHeapFree(qv::runtime::StorageSelector& storage, platform::rootloader::RootHeap& heap,
                   uint32_t leave) {
  while (heap.FreeBytes() > leave) {
    const uint32_t size =
        std::min<uint32_t>({heap.FreeBytes() - leave, heap.LargestFreeBytes(), 0xFFF0});
    platform::FarPtr at;
    storage.Allocate(at, static_cast<uint16_t>(size));
    if (at.IsNil()) break;
  }
}

bool InRootHeap(platform::rootloader::RootLoader& loader, platform::FarPtr at) {
  const uint16_t root = loader.loader_block().root_segment;
  const auto blocks = loader.dos().arena().Blocks();
  if (!blocks.ok()) return false;
  for (const auto& block : blocks.value()) {
    if (at.segment >= block.segment && at.segment < block.segment + block.paragraphs)
      return block.owner == root && block.segment != root;
  }
  return false;
}

void AddTermination(RunHarness& harness) {
  harness.catalog().Add(qv::programs::QvTerminationImage());
  std::filesystem::copy(std::filesystem::path(QUORVEX_SOURCE_DIR) / "files",
                        harness.program_directory(),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

}  // namespace test_support
