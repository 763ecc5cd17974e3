// A machine for the stream and file helpers: DOS of a chosen version with a
// temporary directory mounted as C:, and the helpers built on a space of the
// root process's own block, which is the current process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/dos/program_file.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "runtime/console.h"
#include "runtime/termination.h"
#include "storage/files.h"
#include "storage/stream.h"
#include "storage/undoc.h"

namespace qv::storage::testing {

class FilesFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kRootParagraphs = 0x0200;

  FilesFixture() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    directory_ = std::filesystem::temp_directory_path() /
                 ("qv_files_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  ~FilesFixture() override {
    stream_.reset();
    files_.reset();
    termination_.reset();
    console_.reset();
    space_.reset();
    dos_.reset();
    std::filesystem::remove_all(directory_);
  }

  void Start(platform::dos::DosConfig config = {}) {
    config.console = [](std::string_view) {};
    dos_.emplace(machine_, catalog_, config);
    // Standard input has keys waiting, so reading it by mistake shows.
    dos_->files().SetConsole(
        platform::dos::ConsoleSink{[](platform::dos::ConsoleStream, std::string_view) { return true; },
                                   [](std::span<uint8_t> into) -> size_t {
                                     const std::string keys = "typed\r";
                                     const size_t n = std::min(into.size(), keys.size());
                                     std::copy_n(keys.begin(), n, into.begin());
                                     return n;
                                   }});
    dos_->files().Mount('C', directory_);
    ASSERT_TRUE(dos_->files().SetCurrentDrive('C').ok());
    platform::dos::RootProcessSetup root;
    root.paragraphs = kRootParagraphs;
    auto created = dos_->CreateRootProcess(root);
    ASSERT_TRUE(created.ok());
    space_.emplace(machine_, created.value(), kRootParagraphs);
    console_.emplace(*space_);
    termination_.emplace(*space_, *console_);
    files_.emplace(*space_);
    undoc_.emplace(machine_);
    stream_.emplace(*space_, *files_, *undoc_, *termination_);
  }

  void WriteHostFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(directory_ / name, std::ios::binary);
    out << bytes;
  }
  std::string ReadHostFile(const std::string& name) {
    std::ifstream in(directory_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  platform::Machine machine_;
  platform::ImageCatalog catalog_;
  std::filesystem::path directory_;
  std::optional<platform::dos::Dos> dos_;
  std::optional<platform::ImageSpace> space_;
  std::optional<runtime::Console> console_;
  std::optional<runtime::Termination> termination_;
  std::optional<Files> files_;
  std::optional<UnDoc> undoc_;
  std::optional<Stream> stream_;
};

}  // namespace qv::storage::testing
