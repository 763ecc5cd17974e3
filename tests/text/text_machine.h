// A machine for the text modules: DOS with a temporary directory mounted as
// C:, a root process whose block holds the modules' data area and, above it,
// the heap that ALLOCATE and DEALLOCATE reach, and the modules the text layer
// imports, in import order. What the modules write to the console is kept.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "platform/rootloader/root_heap.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/files.h"
#include "storage/stream.h"
#include "storage/undoc.h"
#include "text/conver_token.h"
#include "text/message.h"

namespace qv::text::testing {

// The characters of a text, without a terminating NUL.
inline std::span<const char> Chars(std::string_view text) { return {text.data(), text.size()}; }

class TextMachine : public ::testing::Test {
 protected:
  static constexpr uint16_t kRootParagraphs = 0x2000;
  static constexpr uint16_t kImageParagraphs = 0x0400;
  static constexpr uint16_t kHeapParagraphs = 0x1800;

  TextMachine() : temp_(TemporaryDirectory()) {
    dos_.emplace(machine_, catalog_);
    dos_->files().SetConsole(platform::dos::ConsoleSink{
        [this](platform::dos::ConsoleStream, std::string_view text) {
          console_text_ += text;
          return true;
        },
        [](std::span<uint8_t>) -> std::size_t { return 0; }});
    dos_->files().Mount('C', temp_);
    EXPECT_TRUE(dos_->files().SetCurrentDrive('C').ok());
    platform::dos::RootProcessSetup root;
    root.paragraphs = kRootParagraphs;
    const auto created = dos_->CreateRootProcess(root);
    EXPECT_TRUE(created.ok());
    const uint16_t psp = created.ok() ? created.value() : 0;
    space_.emplace(machine_, psp, kImageParagraphs);
    console_.emplace(*space_);
    termination_.emplace(*space_, *console_);
    selector_.emplace(*space_, *console_, *termination_);
    heap_.emplace(static_cast<uint16_t>(psp + 0x10 + kImageParagraphs), kHeapParagraphs);
    selector_->Install(
        [this](platform::FarPtr& at, uint16_t size) {
          at = size <= heap_limit_ ? heap_->Allocate(size) : platform::kNil;
        },
        [this](platform::FarPtr& at, uint16_t size) { heap_->Deallocate(at, size); });
    files_.emplace(*space_);
    undoc_.emplace(machine_);
    stream_.emplace(*space_, *files_, *undoc_, *termination_);
    conver_token_.emplace(*console_);
    message_.emplace(*space_, *stream_, *selector_, *console_);
  }

  ~TextMachine() override {
    message_.reset();
    stream_.reset();
    dos_.reset();
    std::filesystem::remove_all(temp_);
  }

  // Writes a file into C:\ and gives its DOS name.
  std::string WriteFile(const std::string& name, std::string_view content) {
    std::ofstream out(temp_ / name, std::ios::binary);
    out << content;
    return "C:\\" + name;
  }

  // What the modules wrote to the console since the last call.
  std::string TakeConsole() { return std::exchange(console_text_, std::string()); }

  // Allocations larger than this many bytes fail, as on a full heap.
  void LimitAllocations(uint16_t bytes) { heap_limit_ = bytes; }

  platform::Memory& memory() { return machine_.memory(); }
  platform::rootloader::RootHeap& heap() { return *heap_; }
  platform::ImageSpace& space() { return *space_; }
  ConverToken& conver_token() { return *conver_token_; }
  Message& message() { return *message_; }
  runtime::StorageSelector& selector() { return *selector_; }

 private:
  static std::filesystem::path TemporaryDirectory() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    auto path = std::filesystem::temp_directory_path() /
                ("qv_text_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }

  std::filesystem::path temp_;
  std::string console_text_;
  uint16_t heap_limit_ = 0xFFFF;
  platform::Machine machine_;
  platform::ImageCatalog catalog_;
  std::optional<platform::dos::Dos> dos_;
  std::optional<platform::ImageSpace> space_;
  std::optional<runtime::Console> console_;
  std::optional<runtime::Termination> termination_;
  std::optional<runtime::StorageSelector> selector_;
  std::optional<platform::rootloader::RootHeap> heap_;
  std::optional<storage::Files> files_;
  std::optional<storage::UnDoc> undoc_;
  std::optional<storage::Stream> stream_;
  std::optional<ConverToken> conver_token_;
  std::optional<Message> message_;
};

}  // namespace qv::text::testing
