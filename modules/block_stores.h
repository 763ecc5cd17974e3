// The block managers and the two stores built on them, in import order, as
// every program that keeps data in escaliers or chains links them.
#pragma once

#include "modules/program_core.h"
#include "storage/chaine.h"
#include "storage/dxmanager.h"
#include "storage/escalier.h"
#include "storage/exmanager.h"
#include "storage/xmanager.h"

namespace qv::modules {

struct BlockStores {
  BlockStores(platform::ImageSpace& space, modules::ProgramCore& core)
      : xmanager(space),
        exmanager(space),
        dxmanager(space, core.undoc, core.termination),
        escalier(space, xmanager, exmanager, dxmanager, core.storage, core.console,
                 core.termination),
        chaine(space, xmanager, exmanager, dxmanager, core.storage, core.termination) {}

  storage::XManager xmanager;
  storage::EXManager exmanager;
  storage::DXManager dxmanager;
  storage::ESCALIER escalier;
  storage::CHAINE chaine;
};

}  // namespace qv::modules
