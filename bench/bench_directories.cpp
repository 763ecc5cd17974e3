// Whole runs over crowded directories, in this process: the start-up
// program reads a data set file, the export program writes it (to a sink),
// the termination program ends the run. The argument of each benchmark is
// the number of files:
//   ExportBesideFiles   a one-line data set file beside N other files
//   PatternOverFiles    "$Data D*.DAT" over N one-line files
//   LongNamePattern     "$Data LONGNA*.DAT" over N one-line files with long names
//   NestedChain         N data set files, each naming the next in "$Data"
// Compare the time of the large N with the small one: the work grows with
// the files read, never with every file of the directory each time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/catalog.h"
#include "platform/rootloader/root_loader.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

class Directory {
 public:
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path() / name, std::ios::binary) << text;
  }
  const fs::path& path() const { return directory_.path(); }

 private:
  test_support::TemporaryDirectory directory_{"quorvex-bench"};
};

std::string Numbered(const char* format, int n) {
  char name[64];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// One run on the argument; the state reports the run's status when it fails.
void RunExport(benchmark::State& state, const Directory& directory, const std::string& argument) {
  platform::ImageCatalog catalog;
  host::AddImages(catalog);
  for (auto _ : state) {
    platform::rootloader::RunOptions options;
    options.argument = argument;
    options.then = "QVEXPORT";
    options.headless = true;
    options.current_directory = directory.path();
    options.install_directory = QUORVEX_INSTALL_DIR;
    platform::rootloader::RunEnvironment environment;
    environment.report = [](std::string_view) {};
    environment.dos.log = [](std::string_view) {};
    environment.console = platform::devices::ConsoleSink{
        [](platform::devices::ConsoleStream, std::string_view) { return true; },
        [](std::span<uint8_t>) -> size_t { return 0; }};
    platform::rootloader::RootLoader loader(catalog, options, environment);
    if (const int status = loader.Run(); status != 0) {
      state.SkipWithError(("the run ended with " + std::to_string(status)).c_str());
      return;
    }
  }
}

constexpr const char* kOneField = "$Field\r\nA #\r\n";

void ExportBesideFiles(benchmark::State& state) {
  Directory directory;
  for (int i = 0; i < state.range(0); ++i) directory.Write(Numbered("X%04d.DAT", i), "1\r\n");
  directory.Write("ONE.QVX", std::string(kOneField) + "$Data\r\n1\r\n");
  RunExport(state, directory, "ONE.QVX");
}
BENCHMARK(ExportBesideFiles)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

void PatternOverFiles(benchmark::State& state) {
  Directory directory;
  for (int i = 0; i < state.range(0); ++i) directory.Write(Numbered("D%04d.DAT", i), "1\r\n");
  directory.Write("ALL.QVX", std::string(kOneField) + "$Data D*.DAT\r\n");
  RunExport(state, directory, "ALL.QVX");
}
BENCHMARK(PatternOverFiles)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void LongNamePattern(benchmark::State& state) {
  Directory directory;
  for (int i = 0; i < state.range(0); ++i)
    directory.Write(Numbered("longname_of_a_file_%04d.dat", i), "1\r\n");
  directory.Write("ALL.QVX", std::string(kOneField) + "$Data LONGNA*.DAT\r\n");
  RunExport(state, directory, "ALL.QVX");
}
BENCHMARK(LongNamePattern)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void NestedChain(benchmark::State& state) {
  Directory directory;
  const int files = static_cast<int>(state.range(0));
  for (int i = 1; i < files; ++i)
    directory.Write(Numbered("N%04d.QVX", i),
                    std::string(kOneField) + "$Data " + Numbered("N%04d.QVX", i + 1) + "\r\n");
  directory.Write(Numbered("N%04d.QVX", files), std::string(kOneField) + "$Data\r\n1\r\n");
  RunExport(state, directory, "N0001.QVX");
}
BENCHMARK(NestedChain)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
