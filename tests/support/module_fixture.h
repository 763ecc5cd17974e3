// Module fixtures: a test program built the way the package's programs are
// (ProgramCore, then BlockStores, then the modules of the test's program
// type, constructed when DOS loads the program), run under the real root
// loader as the first program of a run and followed by the real termination
// program. Every allocation goes through the Deceiver to the root heap, and
// every file through the handle table of the process DOS has current, as in
// a user's run. The test's body is the program's main body.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/block_stores.h"
#include "modules/program_core.h"
#include "platform/dos/dos.h"
#include "platform/machine/image.h"
#include "platform/rootloader/root_heap.h"
#include "platform/rootloader/root_loader.h"
#include "support/run_harness.h"

namespace test_support {

// The modules every package program that keeps data links first, in import
// order. Test programs of more modules derive from it.
struct PackageModules {
  explicit PackageModules(platform::ImageSpace& image)
      : space(image), core(image), stores(image, core) {}
  platform::Memory& memory() { return space.machine().memory(); }

  platform::ImageSpace& space;
  qv::modules::ProgramCore core;
  qv::modules::BlockStores stores;
};

// Allocates through the program's StorageSelector until `leave` bytes (a
// multiple of 16) of the root heap are left free.
void LeaveHeapFree(qv::runtime::StorageSelector& storage, platform::rootloader::RootHeap& heap,
                   uint32_t leave);

// Whether `at` lies in the root loader's heap: a DOS block the root process
// owns other than its own process block, so that it outlives every program.
bool InRootHeap(platform::rootloader::RootLoader& loader, platform::FarPtr at);

// The real termination program and the run files it reads.
void AddTermination(RunHarness& harness);

// Gives the program just loaded (before its modules are built) an
// environment of these strings in a block of its own, as a parent's exec
// with an environment segment would: the program's memory block is cut to
// its image, the block taken from the top of memory and the inherited one
// freed. The modules then size the program's block as they always do.
void GiveEnvironment(platform::dos::Dos& dos, platform::ImageSpace& space,
                     const std::vector<std::string>& strings);

// A test program of modules `Program` run under the root loader, for
// fixtures and benchmarks alike.
template <class Program = PackageModules>
class ModuleRun {
 public:
  using Body = std::function<void(Program&)>;
  static constexpr uint16_t kImageParagraphs = 0x0800;

  ModuleRun() {
    harness_.catalog().Add(platform::ImageDescription{
        "ModuleTest", "QVINITIA.EXE", kImageParagraphs,
        [this](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
          return std::make_unique<Image>(*this, space);
        }});
    AddTermination(harness_);
  }
  ModuleRun(const ModuleRun&) = delete;
  ModuleRun& operator=(const ModuleRun&) = delete;

  // Runs the body as the test program's main body; the program then ends
  // with exit code 0 unless the body ended it. `options` are quorvex's own
  // (memory drivers, DOS version, mounts); the result is the whole run's.
  RunResult RunModules(Body body, std::vector<std::string> options = {},
                       platform::rootloader::RunEnvironment environment = {}) {
    body_ = std::move(body);
    taken_output_ = taken_errors_ = 0;
    entered_ = false;
    return harness_.Run(options, std::move(environment));
  }
  // Whether the last run entered the test program.
  bool entered() const { return entered_; }

  // The test program while its body runs.
  Program& program() { return *program_; }
  // The next runs' test program starts with this environment instead of the
  // root loader's.
  void SetProgramEnvironment(std::vector<std::string> strings) {
    environment_ = std::move(strings);
  }
  RunHarness& harness() { return harness_; }
  platform::rootloader::RootLoader& loader() { return harness_.loader(); }
  platform::rootloader::RootHeap& heap() { return harness_.loader().heap(); }
  platform::dos::Dos& dos() { return harness_.loader().dos(); }
  platform::Machine& machine() { return harness_.loader().machine(); }
  // Host directory of drive C:.
  const std::filesystem::path& c_drive() const { return harness_.drive_c(); }

  // What the run wrote to DOS handles 1 and 2 since the last call.
  std::string TakeConsole() {
    RunResult& captured = harness_.captured();
    std::string text =
        captured.output.substr(taken_output_) + captured.errors.substr(taken_errors_);
    taken_output_ = captured.output.size();
    taken_errors_ = captured.errors.size();
    return text;
  }

 private:
  class Image : public platform::ProgramImage {
   public:
    Image(ModuleRun& run, platform::ImageSpace& space)
        : run_(run), program_(Prepared(run, space)) {}
    void Enter(platform::Registers&) override {
      run_.program_ = &program_;
      run_.entered_ = true;
      struct Leave {
        ModuleRun& run;
        ~Leave() { run.program_ = nullptr; }
      } leave{run_};
      run_.body_(program_);
      program_.core.termination.Halt(0);
    }

   private:
    static platform::ImageSpace& Prepared(ModuleRun& run, platform::ImageSpace& space) {
      if (run.environment_) GiveEnvironment(run.dos(), space, *run.environment_);
      return space;
    }

    ModuleRun& run_;
    Program program_;
  };

  RunHarness harness_;
  Body body_;
  Program* program_ = nullptr;
  std::optional<std::vector<std::string>> environment_;
  bool entered_ = false;
  size_t taken_output_ = 0, taken_errors_ = 0;
};

// A gtest fixture over a ModuleRun: a run that never entered the test
// program fails the test.
template <class Program = PackageModules>
class ModuleFixture : public ::testing::Test, public ModuleRun<Program> {
 protected:
  RunResult RunProgram(typename ModuleRun<Program>::Body body,
                       std::vector<std::string> options = {},
                       platform::rootloader::RunEnvironment environment = {}) {
    RunResult run = this->RunModules(std::move(body), std::move(options), std::move(environment));
    EXPECT_TRUE(this->entered()) << "the test program did not run\n" << run.report;
    return run;
  }
};

}  // namespace test_support
