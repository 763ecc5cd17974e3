/*
 * Prepares memory and files for a test program's run. The heap helpers work through the program's
 * own allocator and the DOS memory chain, so they see what the program sees. The environment
 * helper rewrites the loaded program's prefix and must run before the modules are built.
 */
#include "support/module_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "platform/dos/environment.h"
#include "platform/dos/psp.h"
#include "programs/qv_termination/qv_termination.h"

namespace test_support {

void LeaveHeapFree(qv::runtime::StorageSelector& storage, platform::rootloader::RootHeap& heap,
                   uint32_t leave) {
  // A request must fit 16 bits, so an excess of 98400 bytes asks for at most 65520 (0xFFF0) first.
  // A nil result ends the loop, which would otherwise repeat the same failing request.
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
  // Only segments are compared: a block at 2000h of 10h paragraphs covers 2000h to 200Fh. An
  // address in no block gives false.
  for (const auto& block : blocks.value()) {
    if (at.segment >= block.segment && at.segment < block.segment + block.paragraphs)
      return block.owner == root && block.segment != root;
  }
  return false;
}

void GiveEnvironment(platform::dos::Dos& dos, platform::ImageSpace& space,
                     const std::vector<std::string>& strings) {
  platform::Memory& memory = space.machine().memory();
  auto& prefix = memory.At<platform::dos::ProgramSegmentPrefix>(platform::MakeFar(space.psp(), 0));
  platform::dos::MemoryArena& arena = dos.arena();
  const auto inherited = arena.Find(prefix.environment);
  const auto old = platform::dos::ReadEnvironment(
      memory, prefix.environment, inherited.ok() ? inherited.value().paragraphs * 16u : 0);
  // The program path stored behind the old strings is carried over, or left empty if the old
  // environment cannot be read.
  const auto bytes = platform::dos::EnvironmentBytes(
      {strings, old.ok() ? old.value().program_path : std::string()});
  // Rounds up to whole paragraphs: 33 bytes take 3.
  const uint16_t paragraphs = static_cast<uint16_t>((bytes.size() + 15) / 16);
  if (!arena.Resize(space.psp(), static_cast<uint16_t>(space.ImageEndSegment() - space.psp())).ok())
    throw std::runtime_error("cannot cut the test program's block");
  // The strategy is put back before the result is checked, so a failed allocation does not leave
  // last fit set.
  const auto strategy = arena.strategy();
  (void)arena.SetStrategy(static_cast<uint16_t>(platform::dos::AllocationStrategy::kLastFit));
  const auto block = arena.Allocate(paragraphs, space.psp());
  (void)arena.SetStrategy(static_cast<uint16_t>(strategy));
  if (!block.ok()) throw std::runtime_error("no room for the test program's environment");
  auto into =
      memory.Bytes(platform::MakeFar(block.value(), 0), static_cast<uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), into.begin());
  // Freed only now, since the old strings and path were read from it above.
  if (inherited.ok()) (void)arena.Free(prefix.environment);
  prefix.environment = block.value();
}

void AddTermination(RunHarness& harness) {
  harness.catalog().Add(qv::programs::QvTerminationImage());
  std::filesystem::copy(
      std::filesystem::path(QUORVEX_SOURCE_DIR) / "files", harness.program_directory(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace test_support
