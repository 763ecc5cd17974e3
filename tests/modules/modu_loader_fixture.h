// Runs in which programs load run-time link modules: the transform library
// QVXLIB.RLM and a small protocol-following test library TESTLIB.RLM whose
// start-up the test can make misbehave, both on the PATH with the package's
// programs. A test's body is the driver: the first program of a whole run
// under the root loader, followed by the real termination program (which
// unloads every module). The driver starts caller programs whose body the
// test gives, as the root loader starts a program, and looks at memory
// between them and after them, before the run ends. Callers are built as
// the package's programs are (ProgramCore, BlockStores, then the module
// loader) and find module files through the path search.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/link_module.h"
#include "modules/modu_loader.h"
#include "modules/qv_link.h"
#include "platform/dos/psp.h"
#include "programs/qv_transf/qv_transf.h"
#include "runtime/console.h"
#include "runtime/termination.h"
#include "support/module_fixture.h"

namespace qv::modules::testing {

using platform::FarPtr;
using platform::MakeFar;

// The modules of a caller program, in import order.
struct Caller : test_support::PackageModules {
  explicit Caller(platform::ImageSpace& image)
      : PackageModules(image),
        loader(image, core.console, core.termination),
        link(image, loader, core.console, core.termination) {}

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
      space_.machine().memory().SetString(MakeFar(space_.psp(), interfaces::kModuleNameOffset),
                                          "Other", 16);
    module_.Start(termination_, {{kAnswerSlot, answer_}, {kCellSlot, cell_}}, kTestLibraryKeep);
  }

 private:
  platform::ImageSpace& space_;
  LibraryProbe& probe_;
  interfaces::LinkModule module_;
  runtime::Console console_;
  runtime::Termination termination_;
  FarPtr answer_;
  FarPtr cell_;
};

class ModuleFixture : public test_support::ModuleFixture<> {
 protected:
  // The drive the root loader puts the installed programs on (the PATH).
  static constexpr const char* kProgramDirectory = "Q:\\";

  ModuleFixture() {
    harness().catalog().Add(programs::QvTransfImage());
    harness().catalog().Add(
        {"TestLib", "TESTLIB.RLM", 0x40,
         [this](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
           return std::make_unique<TestLibrary>(space, library_);
         }});
  }

  // Defines a caller program of the run. It finds module files through the
  // path search, as the package's programs do, unless it leaves the
  // loader's GetPath as it starts.
  void DefineCaller(const std::string& file_name, CallerBody body, bool sets_get_path = true) {
    callers_[file_name] = CallerSpec{std::move(body), sets_get_path};
    const CallerSpec& spec = callers_[file_name];
    harness().catalog().Add(
        {file_name.substr(0, file_name.find('.')), file_name,
         test_support::ModuleRun<>::kImageParagraphs,
         [&spec](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
           return std::make_unique<CallerImage>(space, spec);
         }});
  }

  // Runs the driver as the first program of a whole run; `options` are
  // quorvex's own (the DOS version). The run must end normally.
  test_support::RunResult RunDriver(const std::function<void()>& driver,
                                    std::vector<std::string> options = {}) {
    errors_taken_ = 0;
    test_support::RunResult run =
        RunProgram([&](test_support::PackageModules&) { driver(); }, std::move(options));
    EXPECT_EQ(run.status, 0) << run.report << run.errors;
    return run;
  }

  // From the driver: starts a program file of the PATH as the root loader
  // starts a program (the root segment in its first FCB, the loader block
  // in its second, both as the driver got them); `fcb2` replaces the second.
  // Gives its termination type x 256 + exit code.
  uint16_t Run(const std::string& file_name,
               const std::optional<std::string>& fcb2 = std::nullopt) {
    const auto& prefix =
        memory().At<platform::dos::ProgramSegmentPrefix>(MakeFar(program().space.psp(), 0));
    platform::dos::ProgramArguments arguments;
    std::copy_n(reinterpret_cast<const uint8_t*>(&prefix) + 0x5C, 16, arguments.fcb1.begin());
    std::copy_n(reinterpret_cast<const uint8_t*>(&prefix) + 0x6C, 16, arguments.fcb2.begin());
    if (fcb2) {
      arguments.fcb2.fill(0);
      std::copy(fcb2->begin(), fcb2->end(), arguments.fcb2.begin());
    }
    auto result = dos().RunProgram(kProgramDirectory + file_name, arguments);
    EXPECT_TRUE(result.ok()) << file_name << " did not load";
    return result.ok() ? result.value() : 0xFFFF;
  }

  // What the run's programs wrote to handle 2 since the last call.
  std::string TakeErrors() {
    const std::string& errors = harness().captured().errors;
    std::string text = errors.substr(errors_taken_);
    errors_taken_ = errors.size();
    return text;
  }

  platform::Memory& memory() { return machine().memory(); }
  uint16_t root() { return loader().loader_block().root_segment; }

  std::vector<platform::dos::MemoryArena::Block> Blocks() {
    auto blocks = dos().arena().Blocks();
    EXPECT_TRUE(blocks.ok());
    return blocks.ok() ? blocks.value() : std::vector<platform::dos::MemoryArena::Block>{};
  }
  std::vector<platform::dos::MemoryArena::Block> OwnedBy(uint16_t owner) {
    std::vector<platform::dos::MemoryArena::Block> owned;
    for (const auto& block : Blocks())
      if (block.owner == owner) owned.push_back(block);
    return owned;
  }
  // The blocks in use and their owners, to compare memory before and after
  // (free blocks are merged only when DOS next allocates).
  std::vector<std::pair<uint16_t, uint16_t>> Owners() {
    std::vector<std::pair<uint16_t, uint16_t>> owners;
    for (const auto& block : Blocks())
      if (block.owner != 0) owners.emplace_back(block.segment, block.owner);
    return owners;
  }
  // Memory blocks whose prefix carries the link marker: the resident modules.
  std::vector<uint16_t> ResidentModules() {
    std::vector<uint16_t> modules;
    for (const auto& block : Blocks())
      if (block.owner == block.segment &&
          memory().String(MakeFar(block.segment, interfaces::kLinkMarkerOffset), 12) ==
              interfaces::kLinkMarker)
        modules.push_back(block.segment);
    return modules;
  }

  LibraryProbe library_;

 private:
  struct CallerSpec {
    CallerBody body;
    bool sets_get_path = true;
  };

  class CallerImage : public platform::ProgramImage {
   public:
    CallerImage(platform::ImageSpace& space, const CallerSpec& spec)
        : spec_(spec), caller_(space) {}
    void Enter(platform::Registers&) override {
      if (spec_.sets_get_path)
        caller_.loader.SetGetPath([this](std::string_view name, std::string_view extension) {
          return caller_.core.deceiver.PathSearch(name, extension);
        });
      spec_.body(caller_);
      caller_.core.termination.Halt(0);
    }

   private:
    const CallerSpec& spec_;
    Caller caller_;
  };

  std::map<std::string, CallerSpec> callers_;
  size_t errors_taken_ = 0;
};

}  // namespace qv::modules::testing
