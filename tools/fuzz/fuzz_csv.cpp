// Fuzz target of the CSV reader (QVCSV).
#include <cstddef>
#include <cstdint>

#include "converters/converter_programs.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libFuzzer calls this entry point for every input; the run's directory
  // and program files are made once.
  static qv::fuzz::ConverterFuzzRun run(qv::converters::QvCsvImage(), "INPUT.CSV");
  run.Run(data, size);
  return 0;
}
