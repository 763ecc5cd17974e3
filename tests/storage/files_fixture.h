// The stream and file helpers as a program links them: a test program of the
// package's shape (ProgramCore, BlockStores) run under the root loader with a
// temporary directory as C:. Each test's body runs as the program's main
// body; standard input has keys waiting, so reading it by mistake shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/module_fixture.h"

namespace qv::storage::testing {

class FilesFixture : public test_support::ModuleFixture<> {
 protected:
  // Runs the body in the test program, which must end normally; `options`
  // are quorvex's (such as "--dos", "3.30"), `environment` sets a disk limit.
  void Run(const std::function<void()>& body, std::vector<std::string> options = {},
           platform::rootloader::RunEnvironment environment = {}) {
    environment.console = platform::devices::ConsoleSink{
        [](platform::devices::ConsoleStream, std::string_view) { return true; },
        [](std::span<uint8_t> into) -> size_t {
          const std::string keys = "typed\r";
          const size_t n = std::min(into.size(), keys.size());
          std::copy_n(keys.begin(), n, into.begin());
          return n;
        }};
    const test_support::RunResult run = RunProgram([&](test_support::PackageModules&) { body(); },
                                                   std::move(options), std::move(environment));
    EXPECT_EQ(run.status, 0) << run.report << run.errors;
  }

  void WriteHostFile(const std::string& name, const std::string& bytes) {
    std::ofstream(c_drive() / name, std::ios::binary) << bytes;
  }
  std::string ReadHostFile(const std::string& name) {
    std::ifstream in(c_drive() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  platform::Memory& memory() { return program().memory(); }
  platform::ImageSpace& space() { return program().space; }
  Files& files() { return program().core.files; }
  Stream& stream() { return program().core.stream; }
  UnDoc& undoc() { return program().core.undoc; }
};

}  // namespace qv::storage::testing
