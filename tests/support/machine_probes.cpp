/*
 * Inspects the emulated DOS machine after a run by walking its memory chain and querying its XMS
 * driver.
 */
#include "support/machine_probes.h"

#include <stdexcept>

#include "interfaces/link_module.h"

namespace test_support {

int ResidentLinkModules(platform::rootloader::RootLoader& loader) {
  auto blocks = loader.dos().arena().Blocks();
  if (!blocks) throw std::runtime_error("the memory chain is broken");
  int count = 0;
  // Only a block that owns itself is a process block; a program's other blocks carry its segment
  // as owner and are skipped.
  for (const auto& block : blocks.value())
    if (block.owner == block.segment &&
        loader.machine().memory().String(
            platform::MakeFar(block.segment, qv::interfaces::kLinkMarkerOffset), 12) ==
            qv::interfaces::kLinkMarker)
      ++count;
  return count;
}

uint32_t ExtendedMemoryInUse(platform::rootloader::RootLoader& loader, uint32_t installed_kb) {
  platform::Machine& machine = loader.machine();
  platform::Registers r;
  // Returns the XMS driver's entry point in ES:BX.
  r.ax.x = 0x4310;
  machine.Interrupt(0x2F, r);
  platform::Registers query;
  query.ax.set_hi(0x08);
  machine.FarCall<platform::RegisterProcedure>(platform::MakeFar(r.es, r.bx.x), query);
  // DX holds total free kilobytes, AX only the largest block: 1024 installed, 1000 free gives 24.
  return installed_kb - query.dx.x;
}

}  // namespace test_support
