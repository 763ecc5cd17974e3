/*
 * Drives the root loader for tests: a prepared drive, a catalog and an argument list go in, and
 * everything the run writes is gathered in one `RunResult`. `Run()` writes the program files
 * afresh each time, so images added to the catalog at any point before it take part.
 * `RunWithKeys()` wraps it, passing keys in and screens out through files. The result is shared
 * between the sinks and `captured()`, which lets a program look at its own output in mid-run.
 */
#include "support/run_harness.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/catalog.h"
#include "host/command_line.h"
#include "platform/dos/program_file.h"

namespace test_support {

// An empty string means either that the pipe could not be opened or that the command printed
// nothing; the exit status is not passed on.
std::string CommandOutput(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// A file that cannot be opened gives an empty string, not an exception.
std::string SampleText(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Both paths are built from `directory_`, which must therefore stay declared before them in the
// class.
RunHarness::RunHarness()
    : drive_c_(directory_.path() / "c"), program_directory_(directory_.path() / "bin") {
  std::filesystem::create_directories(drive_c_);
  std::filesystem::create_directories(program_directory_);
}

// The images only enter the catalog here; their program files appear with the next `Run()`.
void RunHarness::AddPackage() {
  host::AddImages(catalog_);
  std::filesystem::copy(
      std::filesystem::path(QUORVEX_SOURCE_DIR) / "files", program_directory_,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

std::filesystem::path RunHarness::WriteFile(const std::string& relative,
                                            const std::string& content) {
  auto path = drive_c_ / relative;
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, closed when this statement ends, so the content has left its buffer
  // before the path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string RunHarness::ReadFile(const std::string& relative) const {
  std::ifstream in(drive_c_ / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

RunResult RunHarness::Run(const std::vector<std::string>& arguments,
                          platform::rootloader::RunEnvironment environment) {
  for (const auto& image : catalog_.images())
    if (!platform::dos::WriteProgramFile(program_directory_ / image.file_name, image))
      throw std::runtime_error("cannot write program file " + image.file_name);

  auto parsed = host::ParseCommandLine(arguments);
  // A test never takes over the terminal it was started from.
  if (parsed.options && !terminal_) parsed.options->headless = true;
  if (!parsed.options) throw std::runtime_error("bad test command line: " + parsed.error);
  auto options = *parsed.options;
  options.current_directory = drive_c_;
  options.install_directory = program_directory_;

  // Each sink below holds its own share, so the result outlives this call for as long as a sink
  // does, even once a later run has replaced `captured_`.
  auto result = std::make_shared<RunResult>();
  captured_ = result;
  environment.report = [result](std::string_view line) {
    result->report.append(line).append("\n");
  };
  environment.dos.log = [result](std::string_view line) { result->log.append(line).append("\n"); };
  environment.dos.console = [result](std::string_view text) { result->output.append(text); };
  // Standard input is the environment's when it gives one, else empty.
  std::function<size_t(std::span<uint8_t>)> read = [](std::span<uint8_t>) -> size_t { return 0; };
  // Must come before the console is replaced, or the caller's input would be lost.
  if (environment.console) read = environment.console->read;
  environment.console = platform::devices::ConsoleSink{
      [result](platform::devices::ConsoleStream stream, std::string_view text) {
        (stream == platform::devices::ConsoleStream::kError ? result->errors : result->output)
            .append(text);
        return true;
      },
      std::move(read)};

  // Ends the previous loader before the next is built; assignment alone would let both exist for a
  // while.
  loader_.reset();
  loader_ = std::make_unique<platform::rootloader::RootLoader>(catalog_, options, environment);
  result->status = loader_->Run();
  return *result;
}

RunResult RunHarness::RunWithKeys(std::vector<std::string> arguments, const std::string& keys,
                                  platform::rootloader::RunEnvironment environment) {
  const auto script = directory_.path() / "keys.txt";
  const auto screens = directory_.path() / "screens.log";
  std::ofstream(script, std::ios::binary) << keys;
  // Otherwise a run that logs no screens would return those of the run before.
  std::filesystem::remove(screens);
  arguments.insert(arguments.end(), {"--keys", script.string(), "--screen-log", screens.string()});
  RunResult result = Run(arguments, std::move(environment));
  std::ifstream in(screens, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Set on the returned copy only; `captured()` does not get the screens.
  result.screens = text.str();
  return result;
}

}  // namespace test_support
