// Fuzz target of the data set reader: the input is the data set file of a
// whole run.
#include <cstddef>
#include <cstdint>

#include "package_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::PackageFuzzRun run(qv::fuzz::FuzzedFile::kDataSet, "");
  run.Run(data, size);
  return 0;
}
