// A fresh machine with DOS on it, a temporary directory mounted as C: (the
// current drive), a root process, and images defined by the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/program_file.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "support/run_harness.h"
#include "support/test_image.h"

namespace platform::dos::testing {

using test_support::ImageBody;
using test_support::ImageProbe;

inline Registers Call21(Machine& machine, Registers registers) {
  machine.Interrupt(0x21, registers);
  return registers;
}

inline Registers Ax(uint16_t ax) {
  Registers registers;
  registers.ax.x = ax;
  return registers;
}

class DosFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kRootParagraphs = 0x100;  // the root's scratch room

  DosFixture() : directory_(temporary_.path()) { Start(DosConfig{}); }
  ~DosFixture() override {
    dos_.reset();
    machine_.reset();
  }

  // A fresh machine and DOS with `config`; the log is captured, and so is
  // 09h output unless the test wants DOS's own way of writing it.
  void Start(DosConfig config, bool capture_console = true) {
    dos_.reset();
    machine_ = std::make_unique<Machine>();
    log_.clear();
    console_.clear();
    config.log = [this](std::string_view line) { log_.append(line).append("\n"); };
    if (capture_console) config.console = [this](std::string_view text) { console_.append(text); };
    dos_ = std::make_unique<Dos>(*machine_, catalog_, std::move(config));
    dos_->files().Mount('C', directory_);
    ASSERT_TRUE(dos_->files().SetCurrentDrive('C').ok());
    auto root = dos_->CreateRootProcess(
        RootProcessSetup{{"PATH=C:\\", "TEMP=C:\\TMP"}, "C:\\QUORVEX.EXE", kRootParagraphs});
    ASSERT_TRUE(root.ok());
    root_ = root.value();
  }

  // Adds an image to the catalog and writes its program file into C:\. The
  // probe belongs to the fixture, as images may outlive the test body.
  ImageProbe& DefineImage(const std::string& name, const std::string& file_name,
                          uint16_t paragraphs, ImageBody body) {
    ImageProbe& probe = probes_.emplace_back();
    ImageDescription image = test_support::MakeTestImage(name, file_name, paragraphs, probe, body);
    EXPECT_TRUE(WriteProgramFile(directory_ / file_name, image));
    catalog_.Add(std::move(image));
    return probe;
  }

  Machine& machine() { return *machine_; }
  Memory& memory() { return machine_->memory(); }
  Dos& dos() { return *dos_; }
  Registers Call(Registers registers) { return Call21(*machine_, registers); }

  // Room for the test's own records in the root's block, after its prefix.
  FarPtr Scratch(uint16_t offset) { return MakeFar(root_ + 0x10, offset); }
  FarPtr PutString(uint16_t offset, const std::string& text) {
    memory().SetString(Scratch(offset), text, static_cast<uint32_t>(text.size() + 1));
    return Scratch(offset);
  }

  // Blocks of the chain owned by `owner`.
  std::vector<MemoryArena::Block> OwnedBy(uint16_t owner) {
    std::vector<MemoryArena::Block> owned;
    auto blocks = dos_->arena().Blocks();
    EXPECT_TRUE(blocks.ok());
    if (blocks.ok())
      for (const auto& block : blocks.value())
        if (block.owner == owner) owned.push_back(block);
    return owned;
  }

  test_support::TemporaryDirectory temporary_;
  std::filesystem::path directory_;
  std::deque<ImageProbe> probes_;
  ImageCatalog catalog_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Dos> dos_;
  uint16_t root_ = 0;
  std::string log_;
  std::string console_;
};

}  // namespace platform::dos::testing
