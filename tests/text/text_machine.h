// The text modules as a program links them: a test program of the package's
// shape (ProgramCore, BlockStores, then ConverToken) run under the root
// loader, its allocations served by the root heap through the Deceiver.
// Each test's body runs as the program's main body.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "support/module_fixture.h"
#include "text/conver_token.h"
#include "text/message.h"

namespace qv::text::testing {

// The characters of a text, without a terminating NUL.
inline std::span<const char> Chars(std::string_view text) { return {text.data(), text.size()}; }

struct TextProgram : test_support::PackageModules {
  explicit TextProgram(platform::ImageSpace& image)
      : PackageModules(image), conver_token(core.console) {}
  ConverToken conver_token;
};

class TextMachine : public test_support::ModuleFixture<TextProgram> {
 protected:
  // Runs the body in the test program, which must end normally.
  void Run(const std::function<void()>& body) {
    const test_support::RunResult run = RunProgram([&](TextProgram&) { body(); });
    EXPECT_EQ(run.status, 0) << run.report << run.errors;
  }

  // Writes a file into C:\ and gives its DOS name.
  std::string WriteFile(const std::string& name, std::string_view content) {
    std::ofstream(c_drive() / name, std::ios::binary) << content;
    return "C:\\" + name;
  }

  platform::Memory& memory() { return program().memory(); }
  ConverToken& conver_token() { return program().conver_token; }
  Message& message() { return program().core.message; }
  runtime::StorageSelector& selector() { return program().core.storage; }
};

}  // namespace qv::text::testing
