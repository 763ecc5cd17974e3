// Whole runs of the package's own programs on a bundled sample: start-up,
// a program that links the transform library, and termination.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "support/machine_probes.h"
#include "support/run_harness.h"
#include "support/test_image.h"

namespace qv::programs {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// Stands in for the chart editor: links the transform library, then quits
// without naming a successor.
class LinkingEditor : public platform::ProgramImage {
 public:
  explicit LinkingEditor(platform::ImageSpace& space)
      : core_(space), loader_(space, core_.console, core_.termination) {}
  void Enter(platform::Registers&) override {
    loader_.SetGetPath([this](std::string_view name, std::string_view extension) {
      return core_.deceiver.PathSearch(name, extension);
    });
    platform::FarPtr entry;
    loader_.LoadModule("QVXLib", entry);
    core_.termination.Halt(0);
  }

 private:
  modules::ProgramCore core_;
  modules::ModuLoader loader_;
};

class PackageRunTest : public ::testing::Test {
 protected:
  PackageRunTest() {
    harness_.AddPackage();
    harness_.WriteFile("SAMPLES/SALES.QVX", test_support::SampleText("SALES.QVX"));
  }
  test_support::RunHarness harness_;
};

TEST_F(PackageRunTest, SampleRunEndsWithEverythingReleased) {
  harness_.catalog().Add(
      {"QvGraph", "QVGRAPH.EXE", 0x400,
       [](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
         return std::make_unique<LinkingEditor>(space);
       }});
  auto result = harness_.Run({"SAMPLES/SALES.QVX"});
  EXPECT_EQ(result.status, 0) << result.errors << result.report;
  EXPECT_EQ(result.report, "");
  EXPECT_THAT(result.errors, HasSubstr(" Load C:\\SAMPLES\\SALES.QVX\r"));
  EXPECT_THAT(result.errors, HasSubstr("Loading            Q:\\QVXLIB.RLM\r\n"));
  EXPECT_THAT(result.errors, EndsWith(" Terminating Quorvex\r\n"));
  EXPECT_EQ(test_support::ResidentLinkModules(harness_.loader()), 0);
  EXPECT_EQ(test_support::ExtendedMemoryInUse(harness_.loader(), 15360), 0u);
}

// The package has its chart editor: a successor that is not installed
// stands for a missing one.
TEST_F(PackageRunTest, MissingSuccessorIsReportedAndTheRunStillEndsCleanly) {
  auto result = harness_.Run({"--then", "QvNone", "SAMPLES/SALES.QVX"});
  EXPECT_EQ(result.status, platform::rootloader::kStatusNotFound);
  EXPECT_EQ(result.report, "program QvNone not found: no QVNONE.EXE or .COM in the path\n");
  EXPECT_THAT(result.errors, EndsWith(" Terminating Quorvex\r\n"));
  EXPECT_EQ(test_support::ExtendedMemoryInUse(harness_.loader(), 15360), 0u);
}

// Texts from the whole message file, not only from its first buffer: an
// empty data set shows message 27, near the middle of the file.
TEST_F(PackageRunTest, MessagesComeFromTheWholeMessageFile) {
  harness_.WriteFile("EMPTY.QVX", "$Field\r\nX #\r\n$Data\r\n$End\r\n");
  auto result = harness_.Run({"EMPTY.QVX"});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.errors, HasSubstr("No observation or no variable is in use."));
}

}  // namespace
}  // namespace qv::programs
