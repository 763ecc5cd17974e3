// A benchmark's own program run after the start-up program has read a data
// set file, as a headless whole run: a temporary directory with drive C:
// holding the data set and the program directory holding the message file
// and the program files, the benchmark's program among them as QVBENCH.EXE.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/catalog.h"
#include "host/command_line.h"
#include "platform/dos/program_file.h"
#include "platform/machine/image.h"
#include "platform/rootloader/root_loader.h"
#include "platform/rootloader/run_options.h"
#include "support/temporary_directory.h"

namespace qv::bench {

using ProgramFactory =
    std::function<std::unique_ptr<platform::ProgramImage>(platform::ImageSpace&)>;

// Writes the data set with `write_data_set` (given the path of BENCH.QVX on
// C:), runs the start-up program on it and then the program that `make`
// builds; the run's exit status.
inline int RunAfterStartUp(const std::function<void(const std::filesystem::path&)>& write_data_set,
                           const ProgramFactory& make) {
  const test_support::TemporaryDirectory directory("quorvex-bench");
  const std::filesystem::path drive_c = directory.path() / "c", programs = directory.path() / "bin";
  std::filesystem::create_directories(drive_c);
  std::filesystem::create_directories(programs);
  std::filesystem::copy_file(std::filesystem::path(QUORVEX_INSTALL_DIR) / "QVX.MSG",
                             programs / "QVX.MSG");
  write_data_set(drive_c / "BENCH.QVX");

  platform::ImageCatalog catalog;
  host::AddImages(catalog);
  catalog.Add({"QvBench", "QVBENCH.EXE", 0x800, make});
  for (const auto& image : catalog.images())
    platform::dos::WriteProgramFile(programs / image.file_name, image);

  auto parsed = host::ParseCommandLine({"--then", "QVBENCH", "BENCH.QVX"});
  auto options = *parsed.options;
  options.headless = true;
  options.current_directory = drive_c;
  options.install_directory = programs;
  platform::rootloader::RunEnvironment environment;
  environment.report = [](std::string_view) {};
  environment.dos.log = [](std::string_view) {};
  environment.dos.console = [](std::string_view) {};
  environment.console = platform::devices::ConsoleSink{
      [](platform::devices::ConsoleStream, std::string_view) { return true; },
      [](std::span<uint8_t>) -> size_t { return 0; }};
  platform::rootloader::RootLoader loader(catalog, options, environment);
  return loader.Run();
}

}  // namespace qv::bench
