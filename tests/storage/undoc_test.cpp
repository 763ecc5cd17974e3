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
  platform::dos::DosConfig config;
  config.version = GetParam();
  Start(config);
  UnDoc undoc(machine_);
  EXPECT_EQ(undoc.dos_major_version(), GetParam().major);
  EXPECT_EQ(undoc.dos_minor_version(), GetParam().minor);
  EXPECT_EQ(undoc.busy_flag(), dos_->BusyFlag());
  EXPECT_EQ(undoc.critical_error_flag(), dos_->CriticalErrorFlag());

  const uint16_t root = space_->psp();
  EXPECT_EQ(undoc.GetCurrentProgram(), root);
  EXPECT_EQ(machine_.memory().Byte(undoc.critical_error_flag()), 0);
  undoc.SetCurrentProgram(0x1234);
  EXPECT_EQ(dos_->processes().current(), 0x1234);
  EXPECT_EQ(undoc.GetCurrentProgram(), 0x1234);
  undoc.SetCurrentProgram(root);
  EXPECT_EQ(machine_.memory().Byte(undoc.critical_error_flag()), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, UnDocTest,
                         ::testing::Values(platform::dos::DosVersion{2, 11},
                                           platform::dos::DosVersion{3, 0},
                                           platform::dos::DosVersion{3, 10},
                                           platform::dos::DosVersion{5, 0}));

}  // namespace
}  // namespace qv::storage::testing
