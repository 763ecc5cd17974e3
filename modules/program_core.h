// The modules every program of the package links first, in import order:
// console output and termination procedures, the DOS helpers, the overlay
// loader with the root heap, files and streams, and the message module.
// A program's class holds one of these as its first member and adds the
// modules of its own after it.
#pragma once

#include "modules/deceiver.h"
#include "modules/tromper.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/files.h"
#include "storage/stream.h"
#include "storage/undoc.h"
#include "text/message.h"

namespace qv::modules {

struct ProgramCore {
  explicit ProgramCore(platform::ImageSpace& space)
      : console(space),
        termination(space, console),
        undoc(space.machine()),
        tromper(space),
        storage(space, console, termination),
        deceiver(space, console, termination, undoc, tromper, storage),
        files(space),
        stream(space, files, undoc, termination),
        message(space, stream, storage, console) {}

  runtime::Console console;
  runtime::Termination termination;
  storage::UnDoc undoc;
  Tromper tromper;
  runtime::StorageSelector storage;
  Deceiver deceiver;
  storage::Files files;
  storage::Stream stream;
  text::Message message;
};

}  // namespace qv::modules
