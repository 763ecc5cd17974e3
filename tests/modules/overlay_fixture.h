// Runs test programs built of the overlay loader's modules under the real
// root loader (through the whole-run harness), or on a bare DOS without one.
// Program bodies are given by the tests; the fixture counts how often each
// image is made and entered, keeps what the programs write to handle 2, and
// keeps the machine after the run so that tests can look at the memory chain.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/deceiver.h"
#include "modules/program_core.h"
#include "modules/tromper.h"
#include "platform/dos/dos.h"
#include "platform/dos/program_file.h"
#include "platform/machine/image.h"
#include "platform/rootloader/root_loader.h"
#include "records/loader_block.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/undoc.h"
#include "support/run_harness.h"

namespace qv::modules::testing {

// The modules every program links first, as the programs build them, named
// as the overlay tests use them.
struct OverlayProgram {
  explicit OverlayProgram(platform::ImageSpace& image)
      : space(image),
        core(image),
        console(core.console),
        termination(core.termination),
        tromper(core.tromper),
        undoc(core.undoc),
        storage(core.storage),
        deceiver(core.deceiver) {}

  platform::Memory& memory() { return space.machine().memory(); }
  records::LoaderBlock& block() { return deceiver.Block(); }

  platform::ImageSpace& space;
  ProgramCore core;
  runtime::Console& console;
  runtime::Termination& termination;
  Tromper& tromper;
  storage::UnDoc& undoc;
  runtime::StorageSelector& storage;
  Deceiver& deceiver;
};

// What the fixture saw of one image.
struct ImageLog {
  int made = 0;
  int entered = 0;
  uint16_t psp = 0;
};

// One memory control block of the chain.
struct MemoryBlock {
  uint16_t segment;  // of the block itself, after its header
  uint16_t owner;
  uint16_t paragraphs;
};

class OverlayFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kParagraphs = 0x0400;

  // Every run ends with the termination program.
  OverlayFixture() {
    AddProgram("Terminate", "QVTERMIN.EXE", std::function<void(OverlayProgram&)>([](auto&) {}));
  }

  // A program of the overlay loader's modules (or of the modules a test's
  // Program type holds); the body runs at every entry and the program ends
  // with exit code 0 when the body returns.
  template <class Program = OverlayProgram>
  void AddProgram(const std::string& image, const std::string& file_name,
                  std::function<void(Program&)> body, uint16_t paragraphs = kParagraphs) {
    harness_.catalog().Add(platform::ImageDescription{
        image, file_name, paragraphs,
        [this, image,
         body](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
          logs_[image].made++;
          logs_[image].psp = space.psp();
          return std::make_unique<Image<Program>>(*this, image, space, body);
        }});
  }

  // A file in the program directory, on the PATH.
  void WriteProgramDirectoryFile(const std::string& file_name, const std::string& text) {
    std::ofstream(harness_.program_directory() / file_name) << text;
  }

  // A whole run of the root loader; its exit status. console_ gets what the
  // programs wrote to handle 2.
  int RunRoot(platform::rootloader::RunEnvironment environment = {}) {
    result_ = harness_.Run({"--xms", "0", "--ems", "0"}, environment);
    console_ = result_.errors;
    return result_.status;
  }

  // The program file run by 4B00h from a bare DOS without a root loader,
  // with the given FCBs; what 4Dh gives.
  uint16_t RunAlone(const std::string& file_name, platform::dos::ProgramArguments arguments = {}) {
    for (const auto& image : harness_.catalog().images())
      EXPECT_TRUE(
          platform::dos::WriteProgramFile(harness_.program_directory() / image.file_name, image));
    bare_dos_.emplace(bare_machine_, harness_.catalog());
    bare_dos_->files().Mount('Q', harness_.program_directory());
    bare_dos_->files().SetConsole(platform::devices::ConsoleSink{
        [this](platform::devices::ConsoleStream stream, std::string_view text) {
          if (stream == platform::devices::ConsoleStream::kError) console_ += text;
          return true;
        },
        [](std::span<uint8_t>) -> size_t { return 0; }});
    platform::dos::RootProcessSetup root;
    root.paragraphs = 0x40;
    EXPECT_TRUE(bare_dos_->CreateRootProcess(root).ok());
    auto result = bare_dos_->RunProgram("Q:\\" + file_name, arguments);
    EXPECT_TRUE(result.ok());
    return result.ok() ? result.value() : 0xFFFF;
  }

  platform::rootloader::RootLoader& root_loader() { return harness_.loader(); }
  records::LoaderBlock& loader_block() {
    return machine().memory().At<records::LoaderBlock>(root_loader().loader_block_address());
  }
  platform::Machine& machine() { return bare_dos_ ? bare_machine_ : root_loader().machine(); }

  // The memory control block chain as it stands.
  std::vector<MemoryBlock> Chain() {
    std::vector<MemoryBlock> blocks;
    platform::Memory& memory = machine().memory();
    platform::Registers r;
    r.ax.set_hi(0x52);
    machine().Interrupt(0x21, r);
    uint32_t segment = memory.Word(platform::MakeFar(r.es, static_cast<uint16_t>(r.bx.x - 2)));
    for (;;) {
      const platform::FarPtr header = platform::MakeFar(static_cast<uint16_t>(segment), 0);
      const uint8_t type = memory.Byte(header);
      if (type != 'M' && type != 'Z') {
        ADD_FAILURE() << "memory chain broken at " << segment;
        break;
      }
      const uint16_t paragraphs = memory.Word(header.Plus(3));
      blocks.push_back(
          {static_cast<uint16_t>(segment + 1), memory.Word(header.Plus(1)), paragraphs});
      if (type == 'Z') break;
      segment += paragraphs + 1u;
    }
    return blocks;
  }
  int BlocksOwnedBy(uint16_t psp) {
    int count = 0;
    for (const auto& block : Chain()) count += block.owner == psp;
    return count;
  }

  std::string console_;  // what the programs wrote to handle 2
  test_support::RunResult result_;
  std::map<std::string, ImageLog> logs_;

 private:
  template <class Program>
  class Image : public platform::ProgramImage {
   public:
    Image(OverlayFixture& fixture, std::string name, platform::ImageSpace& space,
          std::function<void(Program&)> body)
        : fixture_(fixture), name_(std::move(name)), body_(std::move(body)), program_(space) {}
    void Enter(platform::Registers&) override {
      fixture_.logs_[name_].entered++;
      body_(program_);
      program_.termination.Halt(0);
    }

   private:
    OverlayFixture& fixture_;
    std::string name_;
    std::function<void(Program&)> body_;
    Program program_;
  };

  test_support::RunHarness harness_;
  platform::Machine bare_machine_;
  std::optional<platform::dos::Dos> bare_dos_;
};

}  // namespace qv::modules::testing
