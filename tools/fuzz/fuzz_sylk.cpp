// Fuzz target of the SYLK reader (QVSYLK).
#include <cstddef>
#include <cstdint>

#include "converters/converter_programs.h"
#include "fuzz_harness.h"

namespace {

// Whether no Y field of a SYLK file names a row past the fuzz row limit. The
// reader takes a Y field after any field letter of a B or C record; looking
// at every Y followed by digits passes over a few inputs more than needed.
bool RowsWithinLimit(const uint8_t* data, size_t size) {
  for (size_t at = 1; at < size; ++at) {
    if (data[at] != 'Y') continue;
    uint32_t row = 0;
    for (size_t digit = at + 1; digit < size && data[digit] >= '0' && data[digit] <= '9'; ++digit) {
      row = row * 10 + (data[digit] - '0');
      if (row >= qv::fuzz::kFuzzRowLimit) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libFuzzer calls this entry point for every input; the run's directory
  // and program files are made once.
  static qv::fuzz::ConverterFuzzRun run(qv::converters::QvSylkImage(), "INPUT");
  if (!RowsWithinLimit(data, size)) return -1;
  run.Run(data, size);
  return 0;
}
