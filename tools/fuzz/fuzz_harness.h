// One fuzz input through one import converter under the root loader. The
// input's first byte chooses what the start-up prepared (FuzzOptions: the
// generated name and extension columns, staying resident, two declared
// columns with relation filters); the rest is the file. The probe start-up program converts the
// file twice, so the second pass matches its columns as a later file. Any
// crash of the emulated machine, an exit code the converters do not give,
// or records and counts that disagree abort the process, which is what
// libFuzzer reports. A converter may end with a failed chain transfer
// (138 or 139): the machine has 1 MiB of extended memory and 2 MiB of disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converters/import_probe.h"
#include "platform/dos/program_file.h"
#include "platform/rootloader/root_loader.h"
#include "quiet_environment.h"
#include "support/temporary_directory.h"

namespace qv::fuzz {

// The highest row a fuzzed worksheet may address. Far-apart rows are valid
// and make one record per row between them (up to 65,535), which takes
// seconds a run; inputs that address rows past this are passed over, so the
// fuzzer spends its time on what the readers do with the bytes.
constexpr uint32_t kFuzzRowLimit = 400;

class ConverterFuzzRun {
 public:
  ConverterFuzzRun(platform::ImageDescription converter, std::string file_name)
      : program_(converter.name), file_name_(std::move(file_name)) {
    std::filesystem::create_directories(directory_.path() / "c");
    std::filesystem::create_directories(directory_.path() / "bin");
    catalog_.Add(std::move(converter));
    catalog_.Add(converters::testing::ImportProbeImage(plan_));
    catalog_.Add(converters::testing::EndProgramImage());
    for (const auto& image : catalog_.images())
      if (!platform::dos::WriteProgramFile(directory_.path() / "bin" / image.file_name, image))
        std::abort();
    std::ofstream(directory_.path() / "bin" / "QVX.MSG", std::ios::binary)
        << converters::testing::TestMessages();
  }
  void Run(const uint8_t* data, size_t size) {
    const uint8_t options = size > 0 ? data[0] : 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                            size > 0 ? size - 1 : 0);
    std::ofstream(directory_.path() / "c" / file_name_, std::ios::binary | std::ios::trunc)
        << bytes;

    converters::testing::Outcome outcome;
    const converters::testing::Before before = converters::testing::FuzzOptions(options);
    const std::string path = "C:\\" + file_name_;
    plan_ = converters::testing::ProbePlan{
        {{program_, path}, {program_, path}}, before, &outcome, false};

    platform::rootloader::RunOptions run_options;
    run_options.current_directory = directory_.path() / "c";
    run_options.install_directory = directory_.path() / "bin";
    run_options.xms_kb = 1024;
    run_options.ems_kb = 0;
    const platform::rootloader::RunEnvironment environment =
        QuietEnvironment([this](std::string_view line) { report_line_ = std::string(line); });
    platform::rootloader::RootLoader loader(catalog_, run_options, environment);
    const int status = loader.Run();

    status_ = status;
    results_ = outcome.results;
    // A failed chain transfer (the machine's memory and disk are small) ends
    // the converter with 138 or 139 and leaves the chain unusable, so the
    // start-up program then ends with that code too.
    bool transfer_failed = false;
    for (const int result : outcome.results) {
      const bool known = result == 0 || result == 0x300 || result == 1;
      const bool transfer = result == 138 || result == 139;
      transfer_failed = transfer_failed || transfer;
      Check(known || transfer, "a converter exit code out of place");
    }
    Check(status == 0 || (transfer_failed && (status == 138 || status == 139)),
          "the run did not end normally");
    if (status != 0) return;
    Check(outcome.guards_intact, "a write past the row of cells");
    Check(outcome.records_read == outcome.observations, "records and count disagree");
    Check(outcome.observations <= outcome.chain_records, "more observations than records");
    Check(transfer_failed || outcome.chain_position == outcome.observations,
          "the chain does not stand at the last observation");
  }

 private:
  void Check(bool holds, const char* what) const {
    if (holds) return;
    std::string results;
    for (const int result : results_) results += " " + std::to_string(result);
    std::fprintf(stderr, "fuzz check failed: %s (status %d, converter results%s; %s)\n", what,
                 status_, results.c_str(), report_line_.c_str());
    std::abort();
  }

  std::string report_line_;  // the root loader's last line (a crash report)
  int status_ = 0;
  std::vector<int> results_;
  std::string program_;
  std::string file_name_;
  test_support::TemporaryDirectory directory_{"quorvex-fuzz"};
  platform::ImageCatalog catalog_;
  converters::testing::ProbePlan plan_;
};

}  // namespace qv::fuzz
