// The --seed option: a whole number, put into the environment as QVSEED.
#include <gtest/gtest.h>

#include <string>

#include "host/command_line.h"
#include "storage/environment.h"
#include "support/run_harness.h"
#include "support/test_image.h"

namespace platform::rootloader {
namespace {

using host::ParseCommandLine;

TEST(SeedOption, TakesOnlyAWholeNumber) {
  // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit number; one more is refused
  // below. The option keeps the text as it was given.
  for (const char* good : {"0", "42", "18446744073709551615"}) {
    const auto parsed = ParseCommandLine({"--seed", good});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->seed, good);
  }
  // An empty value is refused and not read as "no seed", and the digits must run to the end, so
  // 4x2 is not taken as 4.
  for (const char* bad : {"", "-1", "4x2", "18446744073709551616", "1.5"}) {
    const auto parsed = ParseCommandLine({"--seed", bad});
    EXPECT_FALSE(parsed.options) << bad;
    EXPECT_NE(parsed.error.find("--seed"), std::string::npos) << bad;
  }
  EXPECT_TRUE(ParseCommandLine({}).options->seed.empty());
}

TEST(SeedOption, TheStartUpProgramFindsQvseedInItsEnvironment) {
  for (const bool seeded : {true, false}) {
    test_support::RunHarness harness;
    test_support::ImageProbe start, end;
    // "not run" tells a program that never started from one that found no QVSEED, which leaves an
    // empty text.
    std::string seen = "not run";
    const auto exit = [](ImageSpace& space) {
      Registers r;
      // DOS function 4Ch in AH ends the program with the exit code in AL, here 0.
      r.ax.x = 0x4C00;
      space.machine().Interrupt(0x21, r);
    };
    harness.catalog().Add(test_support::MakeTestImage(
        "QvInitiate", "QVINITIA.EXE", 16, start, [&](ImageSpace& space, Registers&) {
          seen = qv::storage::EnvironmentValue(space.machine().memory(), space.psp(), "QVSEED");
          exit(space);
        }));
    // The termination program of this run does nothing but exit with 0, as the run's status is
    // checked for 0.
    harness.catalog().Add(
        test_support::MakeTestImage("QvTermination", "QVTERMIN.EXE", 16, end,
                                    [&](ImageSpace& space, Registers&) { exit(space); }));
    const auto run =
        harness.Run(seeded ? std::vector<std::string>{"--seed", "77"} : std::vector<std::string>{});
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_EQ(seen, seeded ? "77" : "");
  }
}

}  // namespace
}  // namespace platform::rootloader
