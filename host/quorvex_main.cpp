// quorvex: the host program a user runs. It reads the command line, builds the
// catalog of images compiled into it, and hands the run to the root loader.
// With --write-program-files DIR (the build's last step) it writes the
// program file of every image into DIR instead.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/catalog.h"
#include "host/command_line.h"
#include "platform/dos/program_file.h"
#include "platform/rootloader/root_loader.h"

namespace {

std::filesystem::path ExecutableDirectory(const char* argv0) {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = std::filesystem::absolute(argv0);
  return self.parent_path();
}

int WriteProgramFiles(const platform::ImageCatalog& catalog,
                      const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  for (const auto& image : catalog.images()) {
    if (!platform::dos::WriteProgramFile(directory / image.file_name, image)) {
      std::fprintf(stderr, "quorvex: cannot write %s\n", (directory / image.file_name).c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform::rootloader;
  using namespace host;
  auto parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "quorvex: %s\n%s", parsed.error.c_str(), UsageText().c_str());
    return kStatusUsage;
  }
  if (parsed.show_help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed.list_value_options) {
    std::fputs(ValueOptionsText().c_str(), stdout);
    return 0;
  }
  platform::ImageCatalog catalog;
  host::AddImages(catalog);
  if (parsed.write_program_files) return WriteProgramFiles(catalog, *parsed.write_program_files);

  RunOptions options = *parsed.options;
  std::error_code error;
  options.current_directory = std::filesystem::current_path(error);
  if (error) {
    std::fprintf(stderr, "quorvex: the current directory cannot be read: %s\n",
                 error.message().c_str());
    return kStatusUsage;
  }
  options.install_directory = ExecutableDirectory(argv[0]) / "bin";
  if (!std::filesystem::is_directory(options.install_directory, error)) {
    std::fprintf(stderr, "quorvex: the program directory %s is missing; build quorvex first\n",
                 options.install_directory.c_str());
    return kStatusNotFound;
  }
  RootLoader loader(catalog, options);
  return loader.Run();
}
