// Fuzz target of the printer definition loader: the input is Chart.PRN of
// a chart run that prints a marker chart through it.
#include <cstddef>
#include <cstdint>

#include "chart_fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::ChartFuzzRun run("Chart.PRN", {qv::modules::kMarkerStyle},
                                    "\"p\" Enter Esc");
  run.Run(data, size);
  return 0;
}
