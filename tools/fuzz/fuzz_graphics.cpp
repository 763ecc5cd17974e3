// Fuzz target of the graphic definition loader: the input is Graphics.GRP
// of a chart run that draws a line, a marker and a bar chart.
#include <cstddef>
#include <cstdint>

#include "chart_fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::ChartFuzzRun run(
      "Graphics.GRP",
      {qv::modules::kLineStyle, qv::modules::kMarkerStyle, qv::modules::kHistogramStyle},
      "Esc Esc Esc");
  run.Run(data, size);
  return 0;
}
