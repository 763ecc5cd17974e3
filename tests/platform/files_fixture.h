// A fresh machine with a file system over a temporary directory mounted as
// C:, two processes (a parent and a child prefix) with their handle tables,
// and the console captured per stream.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/file_system.h"
#include "platform/dos/psp.h"
#include "platform/machine/machine.h"
#include "support/temporary_directory.h"

namespace platform::dos::testing {

// The constructor gives a handle table to the parent alone, so a test that acts as the child must
// first call SetUpHandles for kChild. WriteText and ReadText both pass their data through kBuffer,
// so one call overwrites what the last one left there.
class FilesFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kParent = 0x2000;
  static constexpr uint16_t kChild = 0x3000;
  static constexpr FarPtr kBuffer = MakeFar(0x4000, 0x0010);

  FilesFixture() {
    files_.Mount('C', root_);
    // The sink works on this fixture's own strings: the error stream goes to error_ and other
    // streams to output_.
    files_.SetConsole(devices::ConsoleSink{
        .write =
            [this](devices::ConsoleStream stream, std::string_view text) {
              (stream == devices::ConsoleStream::kError ? error_ : output_) += text;
              return true;
            },
        .read =
            [this](std::span<uint8_t> into) {
              // Input is consumed as it is read: with "typed" waiting, a span of 3 gets "typ" and
              // "ed" stays. With nothing waiting the result is 0.
              const size_t n = std::min(into.size(), input_.size());
              std::copy_n(input_.begin(), n, into.begin());
              input_.erase(0, n);
              return n;
            },
    });
    files_.SetUpHandles(kParent, kParent);
  }
  ~FilesFixture() override {
    // The error_code overload is used because an exception leaving a destructor would end the
    // whole test program.
    std::error_code ignored;
    // A test may have taken the write permission away; the directory
    // goes when the members do.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }

  std::filesystem::path Host(const std::string& relative) const { return root_ / relative; }

  void WriteHostFile(const std::string& relative, const std::string& content) {
    std::filesystem::create_directories(Host(relative).parent_path());
    std::ofstream(Host(relative), std::ios::binary) << content;
  }
  std::string ReadHostFile(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Text into emulated memory at kBuffer, and back.
  void Put(const std::string& text) {
    auto bytes = machine_.memory().Bytes(kBuffer, static_cast<uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), bytes.begin());
  }
  std::string Get(uint16_t length, FarPtr at = kBuffer) {
    auto bytes = machine_.memory().Bytes(at, length);
    return std::string(bytes.begin(), bytes.end());
  }

  uint16_t OpenOk(const std::string& name, uint8_t mode, uint16_t psp = kParent) {
    auto handle = files_.Open(psp, name, mode);
    EXPECT_TRUE(handle.ok()) << name;
    // On failure the test goes on with 0xFFFF, which lies far beyond the 20 entries of the table.
    return handle.ok() ? handle.value() : 0xFFFF;
  }
  uint16_t CreateOk(const std::string& name, uint16_t psp = kParent) {
    auto handle = files_.Create(psp, name, 0);
    EXPECT_TRUE(handle.ok()) << name;
    return handle.ok() ? handle.value() : 0xFFFF;
  }
  void WriteText(uint16_t handle, const std::string& text, uint16_t psp = kParent) {
    Put(text);
    auto written = files_.Write(psp, handle, kBuffer, static_cast<uint16_t>(text.size()));
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(written.ok());
    ASSERT_EQ(written.value(), text.size());
  }
  std::string ReadText(uint16_t handle, uint16_t count, uint16_t psp = kParent) {
    auto read = files_.Read(psp, handle, kBuffer, count);
    EXPECT_TRUE(read.ok());
    // The length comes from the result and not from count, so a short read gives a short string
    // without stale buffer bytes.
    return read.ok() ? Get(read.value()) : std::string{};
  }

  ProgramSegmentPrefix& Prefix(uint16_t psp) {
    return machine_.memory().At<ProgramSegmentPrefix>(MakeFar(psp, 0));
  }

  // The order of these members matters. root_ refers into directory_ and files_ is built on
  // machine_, so each must follow what it uses. Destruction runs backwards, so files_ is gone
  // before the directory is.
  test_support::TemporaryDirectory directory_{"quorvex-files"};
  const std::filesystem::path& root_ = directory_.path();
  Machine machine_;
  FileSystem files_{machine_};
  std::string output_, error_, input_;
};

}  // namespace platform::dos::testing
