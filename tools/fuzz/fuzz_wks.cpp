// Fuzz target of the WKS reader (QVWKS).
#include <cstddef>
#include <cstdint>

#include "converters/converter_programs.h"
#include "fuzz_harness.h"

namespace {

// Whether every cell record of a WKS file (after the options byte) stays
// within the fuzz row limit: records are an opcode word, a length word and
// the body; a cell body holds a format byte, the column and the row.
bool RowsWithinLimit(const uint8_t* data, size_t size) {
  const auto word = [data](size_t at) {
    return static_cast<uint32_t>(data[at] | data[at + 1] << 8);
  };
  for (size_t at = 1; at + 4 <= size;) {
    const uint32_t opcode = word(at), length = word(at + 2);
    const size_t body = at + 4;
    if (opcode >= 13 && opcode <= 16 && body + 5 <= size &&
        word(body + 3) >= qv::fuzz::kFuzzRowLimit)
      return false;
    at = body + length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libFuzzer calls this entry point for every input; the run's directory
  // and program files are made once.
  static qv::fuzz::ConverterFuzzRun run(qv::converters::QvWksImage(), "INPUT.WKS");
  if (!RowsWithinLimit(data, size)) return -1;
  run.Run(data, size);
  return 0;
}
