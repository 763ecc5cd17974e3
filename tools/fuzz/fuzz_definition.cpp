// Fuzz target of a definition file loader: the input is the run file
// QUORVEX_FUZZED_FILE (Graphics.GRP, Chart.PRN, Chart.MSG or Chart.scr) of
// a chart editor's run.
#include <cstddef>
#include <cstdint>

#include "chart_fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::ChartFuzzRun run(QUORVEX_FUZZED_FILE);
  run.Run(data, size);
  return 0;
}
