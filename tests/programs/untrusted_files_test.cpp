// Whole runs on files a careless user or an attacker put beside the data: a
// data set file that names the package's own programs, a program file in the
// data directory, a malformed program file on the program drive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rootloader/root_loader.h"
#include "support/run_harness.h"

namespace qv::programs {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(UntrustedFilesTest, ADataSetFileCannotStartThePackagesOwnPrograms) {
  test_support::RunHarness harness;
  harness.AddPackage();
  harness.WriteFile(
      "LOAD.QVX",
      "$Field\r\nA #\r\n$Data\r\n1\r\n2\r\n$Load QVTERMIN\r\n$Load Q:\\QVINITIA.EXE x\r\n"
      "$Load qvexport\r\n");
  const auto run = harness.Run({"--export", "LOAD.QVX"});
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(run.report, "");
  EXPECT_THAT(run.errors, HasSubstr("Q:\\QVINITIA.EXE"));
  EXPECT_THAT(run.errors, Not(HasSubstr("loading module")));
  EXPECT_THAT(run.output, HasSubstr("$Data"));
}

TEST(UntrustedFilesTest, TheTerminationProgramTwiceEndsTheRunCleanly) {
  test_support::RunHarness harness;
  harness.AddPackage();
  harness.WriteFile("ONE.QVX", "$Field\r\nA #\r\n$Data\r\n1\r\n");
  const auto run = harness.Run({"--then", "QVTERMIN", "ONE.QVX"});
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(run.report, "");
}

TEST(UntrustedFilesTest, ProgramFilesComeFromTheProgramDriveAlone) {
  test_support::RunHarness harness;
  harness.AddPackage();
  // A program file in the data directory, of the export program's name, is never run.
  harness.WriteFile("QVEXPORT.EXE", "not a program file\r\n");
  harness.WriteFile("ONE.QVX", "$Field\r\nA #\r\n$Data\r\n1\r\n");
  auto run = harness.Run({"--export", "ONE.QVX"});
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_THAT(run.output, HasSubstr("$Data"));

  // One on the program drive that gives its image too little room cannot be
  // loaded: reported in one line, no crash.
  std::ofstream(harness.program_directory() / "BROKEN.EXE", std::ios::binary)
      << "QUORVEX IMAGE\r\nimage QvExport\r\nparagraphs 1\r\n";
  run = harness.Run({"--then", "BROKEN", "ONE.QVX"});
  EXPECT_EQ(run.status, platform::rootloader::kStatusNotLoadable);
  EXPECT_THAT(run.report, HasSubstr("cannot load Q:\\BROKEN.EXE"));
  EXPECT_THAT(run.report, Not(HasSubstr("crashed")));
}

TEST(UntrustedFilesTest, ADataSetStoppedWithoutObservationsFails) {
  test_support::RunHarness harness;
  harness.AddPackage();
  harness.WriteFile("STOP.QVX", "$S\r\n");
  harness.WriteFile("FIELDS.QVX", "$Field\r\nA #\r\n$Data\r\n$S\r\n");
  for (const char* file : {"STOP.QVX", "FIELDS.QVX"}) {
    const auto run = harness.Run({file});
    EXPECT_EQ(run.status, 1) << file;
    EXPECT_EQ(run.report, "") << file;
  }
}

TEST(UntrustedFilesTest, ADataSetFileNamedAgainUnderAnotherSpellingIsReadOnce) {
  test_support::RunHarness harness;
  harness.AddPackage();
  harness.WriteFile("SUB/DUP.QVX",
                    "$Field\r\nA #\r\n$Data\r\n7\r\n$Data C:DUP.QVX\r\n$Data .\\DUP.QVX\r\n"
                    "$Data ..\\SUB\\DUP.QVX\r\n$Data C:\\SUB\\.\\dup.qvx\r\n");
  harness.WriteFile("SUB/DOS.QVX", "$Data C:DUP.QVX\r\n");
  const auto run = harness.Run({"--export", "SUB/DUP.QVX"});
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(run.output.find("7.0000"), run.output.rfind("7.0000")) << run.output;
  EXPECT_THAT(run.output, HasSubstr("7.0000"));
}

// Inputs kept from fuzzing the data set reader (tests/programs/fixtures/),
// run beside the samples as the fuzz target runs them.
TEST(UntrustedFilesTest, KeptFuzzInputsEndTheRunWithoutACrash) {
  namespace fs = std::filesystem;
  const fs::path source(QUORVEX_SOURCE_DIR);
  for (const auto& fixture : fs::directory_iterator(source / "tests" / "programs" / "fixtures")) {
    test_support::RunHarness harness;
    harness.AddPackage();
    for (const auto& sample : fs::directory_iterator(source / "samples"))
      if (sample.is_regular_file())
        fs::copy_file(sample.path(), harness.drive_c() / sample.path().filename());
    fs::copy_file(fixture.path(), harness.drive_c() / "INPUT.QVX");
    const auto run = harness.Run({"--export", "INPUT.QVX"});
    EXPECT_NE(run.status, platform::rootloader::kStatusCrashed) << fixture.path() << run.report;
    EXPECT_THAT(run.report, Not(HasSubstr("crashed"))) << fixture.path();
  }
}

}  // namespace
}  // namespace qv::programs
