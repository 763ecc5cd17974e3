// The whole-run harness: a temporary directory mounted as C:, a program
// directory on the PATH holding program files for the images of the test's
// catalog (and, when asked, the package's images and run files), and a run of
// the root loader with everything the programs write captured.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/image.h"
#include "platform/rootloader/root_loader.h"
#include "support/temporary_directory.h"

namespace test_support {

// What a shell command writes to its standard output.
std::string CommandOutput(const std::string& command);

struct RunResult {
  int status = 0;
  std::string output;   // DOS handle 1 and function 09h
  std::string errors;   // DOS handle 2
  std::string report;   // the root loader's own lines, each ending with "\n"
  std::string log;      // DOS's diagnostics
  std::string screens;  // the screen log of a run with keys (RunWithKeys)
};

// The text of a file of the repository's samples/.
std::string SampleText(const std::string& name);

class RunHarness {
 public:
  RunHarness();

  platform::ImageCatalog& catalog() { return catalog_; }
  // Adds the package's images and copies the run files (message file,
  // definition files) into the program directory.
  void AddPackage();
  // Writes a file under C: (relative path, '/' separated).
  std::filesystem::path WriteFile(const std::string& relative, const std::string& content);
  std::string ReadFile(const std::string& relative) const;
  const std::filesystem::path& drive_c() const { return drive_c_; }
  const std::filesystem::path& program_directory() const { return program_directory_; }

  // Parses the arguments as quorvex does and runs; `environment` sets the
  // clock, disk limit and sizes (its sinks are replaced by the harness's,
  // except the standard input its console gives).
  RunResult Run(const std::vector<std::string>& arguments,
                platform::rootloader::RunEnvironment environment = {});
  // A headless run with a key script (the key table's names and quoted
  // text); every screen shown comes back in RunResult::screens.
  RunResult RunWithKeys(std::vector<std::string> arguments, const std::string& keys,
                        platform::rootloader::RunEnvironment environment = {});
  // Runs after this one draw on the terminal (when one is attached) instead
  // of headless; for the terminal smoke test only.
  void UseTerminal() { terminal_ = true; }
  // The loader of the last run, kept for inspecting memory after it.
  platform::rootloader::RootLoader& loader() { return *loader_; }
  // What the current (or last) run has written so far, for programs of a
  // test that look at their own output while they run.
  RunResult& captured() { return *captured_; }

 private:
  TemporaryDirectory directory_;
  std::filesystem::path drive_c_;
  std::filesystem::path program_directory_;
  platform::ImageCatalog catalog_;
  std::unique_ptr<platform::rootloader::RootLoader> loader_;
  std::shared_ptr<RunResult> captured_ = std::make_shared<RunResult>();
  bool terminal_ = false;
};

}  // namespace test_support
