// One fuzz input as a file of a whole package run: the start-up program on
// a data set file, then the export program, then the termination program,
// with the package's own programs and run files. The input replaces one
// file of the run (the data set file, or the message file of the program
// drive); the others are fixed: the package's samples lie beside the data
// set file, for its "$Data" lines to name. The programs may refuse the
// input with any of their exit codes (CheckRunStatus).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/catalog.h"
#include "platform/dos/program_file.h"
#include "platform/rootloader/root_loader.h"
#include "quiet_environment.h"
#include "support/temporary_directory.h"

namespace qv::fuzz {

// Which file of the run the input is.
enum class FuzzedFile { kDataSet, kMessages };

inline constexpr auto kCopyAll =
    std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;

class PackageFuzzRun {
 public:
  // `data_set`: the data set file's text when the input is another file.
  PackageFuzzRun(FuzzedFile fuzzed, std::string data_set) : fuzzed_(fuzzed) {
    std::filesystem::create_directories(directory_.path() / "c");
    std::filesystem::create_directories(directory_.path() / "bin");
    host::AddImages(catalog_);
    for (const auto& image : catalog_.images())
      if (!platform::dos::WriteProgramFile(directory_.path() / "bin" / image.file_name, image))
        std::abort();
    std::filesystem::copy(QUORVEX_FILES_DIR, directory_.path() / "bin", kCopyAll);
    std::filesystem::copy(QUORVEX_SAMPLES_DIR, directory_.path() / "c", kCopyAll);
    std::ofstream(directory_.path() / "c" / "INPUT.QVX", std::ios::binary) << data_set;
  }
  void Run(const uint8_t* data, size_t size) {
    const auto target = fuzzed_ == FuzzedFile::kDataSet ? directory_.path() / "c" / "INPUT.QVX"
                                                        : directory_.path() / "bin" / "QVX.MSG";
    std::ofstream(target, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    platform::rootloader::RunOptions options;
    options.argument = "INPUT.QVX";
    options.then = "QVEXPORT";
    options.headless = true;
    options.xms_kb = 1024;
    options.ems_kb = 0;
    options.current_directory = directory_.path() / "c";
    options.install_directory = directory_.path() / "bin";
    std::string report;
    const platform::rootloader::RunEnvironment environment =
        QuietEnvironment([&report](std::string_view line) { report += std::string(line) + "\n"; });
    const int status = [&] {
      platform::rootloader::RootLoader loader(catalog_, options, environment);
      return loader.Run();
    }();
    CheckRunStatus(status, report);
  }

 private:
  FuzzedFile fuzzed_;
  test_support::TemporaryDirectory directory_{"quorvex-fuzz"};
  platform::ImageCatalog catalog_;
};

}  // namespace qv::fuzz
