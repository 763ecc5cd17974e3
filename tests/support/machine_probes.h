// Looks into the machine after a run: what is still resident, and how much
// extended memory is still allocated.
#pragma once

#include <cstdint>

#include "platform/rootloader/root_loader.h"

namespace test_support {

// Blocks whose own prefix carries the run-time link module marker.
int ResidentLinkModules(platform::rootloader::RootLoader& loader);
// Kilobytes of extended memory allocated through the XMS driver.
uint32_t ExtendedMemoryInUse(platform::rootloader::RootLoader& loader, uint32_t installed_kb);

}  // namespace test_support
