// A machine with DOS on which test programs load run-time link modules: the
// transform library QVXLIB.RLM, a small protocol-following test library
// TESTLIB.RLM whose start-up the test can make misbehave, and caller
// programs whose body the test gives. Callers find module files in C:\, and
// what they write to the console (handle 2) is captured.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/link_module.h"
#include "modules/modu_loader.h"
#include "modules/qv_link.h"
#include "platform/dos_fixture.h"
#include "programs/qv_transf/qv_transf.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"

namespace qv::modules::testing {

using platform::FarPtr;
using platform::MakeFar;

// The modules of a caller program, in import order.
struct Caller {
  explicit Caller(platform::ImageSpace& image)
      : space(image),
        console(image),
        termination(image, console),
        storage(image, console, termination),
        loader(image, console, termination),
        link(image, loader, console, termination) {}

  platform::ImageSpace& space;
  runtime::Console console;
  runtime::Termination termination;
  runtime::StorageSelector storage;  // shrinks the caller to its image, as every program is
  ModuLoader loader;
  QvLink link;
};
using CallerBody = std::function<void(Caller&)>;

// How the test library behaves when DOS starts it.
enum class LibraryStart {
  kProtocol,      // as every module does
  kEndsNormally,  // ends with exit code 5 instead of staying resident
  kRenames,       // stays resident under another name than it was loaded under
};

// What the test library leaves for the test to look at.
struct LibraryProbe {
  LibraryStart start = LibraryStart::kProtocol;
  std::function<void()> on_start;  // runs first at each start
  int releases = 0;                // times its release work ran
};

inline constexpr uint16_t kTestLibrarySlots = 2;
inline constexpr uint16_t kAnswerSlot = 1;  // uint16_t(): 42
inline constexpr uint16_t kCellSlot = 2;    // pointer cell: a far pointer variable
inline constexpr uint16_t kTestLibraryKeep = 0x30;

class TestLibrary : public platform::ProgramImage {
 public:
  TestLibrary(platform::ImageSpace& space, LibraryProbe& probe)
      : space_(space),
        probe_(probe),
        module_(space, kTestLibrarySlots, [this] { ++probe_.releases; }),
        console_(space),
        termination_(space, console_),
        answer_(space.BindProcedure<uint16_t()>([] { return uint16_t{42}; })),
        cell_(space.Reserve(4)) {}

  void Enter(platform::Registers&) override {
    if (probe_.on_start) probe_.on_start();
    if (probe_.start == LibraryStart::kEndsNormally) termination_.Halt(5);
    if (probe_.start == LibraryStart::kRenames)
      space_.machine().memory().SetString(MakeFar(space_.psp(), kModuleNameOffset), "Other", 16);
    module_.Start(termination_, {{kAnswerSlot, answer_}, {kCellSlot, cell_}}, kTestLibraryKeep);
  }

 private:
  platform::ImageSpace& space_;
  LibraryProbe& probe_;
  LinkModule module_;
  runtime::Console console_;
  runtime::Termination termination_;
  FarPtr answer_;
  FarPtr cell_;
};

class ModuleFixture : public platform::dos::testing::DosFixture {
 protected:
  ModuleFixture() {
    AddImage(programs::QvTransfImage());
    AddImage({"TestLib", "TESTLIB.RLM", 0x40,
              [this](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
                return std::make_unique<TestLibrary>(space, library_);
              }});
    CaptureConsole();
  }

  // A fresh machine and DOS of the given version, files kept.
  void Restart(uint8_t major, uint8_t minor) {
    platform::dos::DosConfig config;
    config.version = {major, minor};
    Start(config);
    CaptureConsole();
  }

  void AddImage(platform::ImageDescription image) {
    ASSERT_TRUE(platform::dos::WriteProgramFile(directory_ / image.file_name, image));
    catalog_.Add(std::move(image));
  }

  // Defines a caller program; module files are looked for in C:\, unless
  // the caller leaves the loader's GetPath as it starts.
  void DefineCaller(const std::string& file_name, CallerBody body, bool sets_get_path = true) {
    DefineImage(file_name, file_name, 0x100,
                [this, body, sets_get_path](platform::ImageSpace& space, platform::Registers&) {
                  Caller caller(space);
                  if (sets_get_path)
                    caller.loader.SetGetPath([this](std::string_view name, std::string_view ext) {
                      std::string file;
                      for (char c : std::string(name) + std::string(ext))
                        file += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                      return std::filesystem::exists(directory_ / file) ? "C:\\" + file
                                                                        : std::string();
                    });
                  body(caller);
                });
  }

  // Runs a program from the root process: its termination type x 256 + exit code.
  uint16_t Run(const std::string& file_name,
               const platform::dos::ProgramArguments& arguments = {}) {
    auto result = dos().RunProgram("C:\\" + file_name, arguments);
    EXPECT_TRUE(result.ok()) << file_name << " did not load";
    return result.ok() ? result.value() : 0xFFFF;
  }

  // Memory blocks whose prefix carries the link marker: the resident modules.
  std::vector<uint16_t> ResidentModules() {
    std::vector<uint16_t> modules;
    auto blocks = dos().arena().Blocks();
    EXPECT_TRUE(blocks.ok());
    if (!blocks.ok()) return modules;
    for (const auto& block : blocks.value())
      if (block.owner == block.segment &&
          memory().String(MakeFar(block.segment, kLinkMarkerOffset), 12) == kLinkMarker)
        modules.push_back(block.segment);
    return modules;
  }

  std::string errors_;  // what programs wrote to handle 2
  LibraryProbe library_;

 private:
  void CaptureConsole() {
    dos().files().SetConsole({[this](platform::dos::ConsoleStream stream, std::string_view text) {
                                if (stream == platform::dos::ConsoleStream::kError)
                                  errors_.append(text);
                                return true;
                              },
                              [](std::span<uint8_t>) -> size_t { return 0; }});
  }
};

}  // namespace qv::modules::testing
