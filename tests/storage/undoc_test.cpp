// UnDoc: the DOS version, the flags it finds for each version, and getting
// and setting the current program with the critical-error flag restored.
#include "storage/undoc.h"

#include <gtest/gtest.h>

#include "files_fixture.h"

namespace qv::storage::testing {
namespace {

class UnDocTest : public FilesFixture,
                  public ::testing::WithParamInterface<platform::dos::DosVersion> {};

TEST_P(UnDocTest, FlagsAndCurrentProgram) {
  const std::string version =
      std::to_string(GetParam().major) + "." + std::to_string(GetParam().minor);
  Run(
      [&] {
        EXPECT_EQ(undoc().dos_major_version(), GetParam().major);
        EXPECT_EQ(undoc().dos_minor_version(), GetParam().minor);
        EXPECT_EQ(undoc().busy_flag(), dos().BusyFlag());
        EXPECT_EQ(undoc().critical_error_flag(), dos().CriticalErrorFlag());

        // The program is the current process until it switches to the root.
        const uint16_t own = space().psp();
        EXPECT_EQ(undoc().GetCurrentProgram(), own);
        EXPECT_EQ(memory().Byte(undoc().critical_error_flag()), 0);
        undoc().SetCurrentProgram(0x1234);
        EXPECT_EQ(dos().processes().current(), 0x1234);
        EXPECT_EQ(undoc().GetCurrentProgram(), 0x1234);
        undoc().SetCurrentProgram(own);
        EXPECT_EQ(memory().Byte(undoc().critical_error_flag()), 0);
      },
      {"--dos", version});
}

INSTANTIATE_TEST_SUITE_P(Versions, UnDocTest,
                         ::testing::Values(platform::dos::DosVersion{2, 11},
                                           platform::dos::DosVersion{3, 0},
                                           platform::dos::DosVersion{3, 10},
                                           platform::dos::DosVersion{5, 0}));

}  // namespace
}  // namespace qv::storage::testing
