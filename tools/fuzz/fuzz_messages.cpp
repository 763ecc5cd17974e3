// Fuzz target of the message file loader: the input is the message file of
// a whole run over a small data set, whose warnings and export show
// messages.
#include <cstddef>
#include <cstdint>

#include "package_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::PackageFuzzRun run(qv::fuzz::FuzzedFile::kMessages,
                                      "$Field\nA #\nB\n$Data\n1 x\n2 y\nbad\n$End\n");
  run.Run(data, size);
  return 0;
}
