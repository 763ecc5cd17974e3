// Whole runs of the start-up on the package's real message file: the texts a
// user reads, and the display codes the work area takes from it. The file is
// many stream buffers long, so each text read after the first buffer shows
// that the whole file was read through the right handle table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/dos/psp.h"
#include "programs/start_up_fixture.h"

namespace qv::programs::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kRealUsage =
    "Usage: quorvex FILE    starts a run on a data set or on files to import.\r\n";

class RealMessagesTest : public StartUpTest {
 protected:
  RealMessagesTest() : StartUpTest(RunFiles::kPackage) {}
};

TEST_F(RealMessagesTest, UsersReadTheMessageTexts) {
  harness_.WriteFile("EMPTY.QVX", "$Field\r\nA #\r\n$Data\r\n");
  harness_.WriteFile("P.QVX", "$Field\r\nH #\r\nS @\r\n$Data P?.DAT\r\n");
  harness_.WriteFile("P1.DAT", "1 \"a\"\r\n");
  harness_.WriteFile("P2.DAT", "2 3\r\n");
  const struct {
    const char* what;
    std::string argument;
    int status;
    std::string expected;
  } cases[] = {
      {"usage without a file", "", 1, kRealUsage},
      {"no observations", "EMPTY.QVX", 1,
       "No observation or no variable is in use. Check the data set and the ranges.\r\n"},
      {"pattern whose files disagree", "P.QVX", 0,
       "C:\\P2.DAT does not agree with the fields of the first file read.\r\n"},
  };
  for (const auto& c : cases) {
    const auto run = Start(c.argument);
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.errors << run.report;
    EXPECT_THAT(run.errors, HasSubstr(c.expected)) << c.what;
    EXPECT_THAT(run.errors, Not(HasSubstr(text::kNoMessageText))) << c.what;
  }
}

TEST_F(RealMessagesTest, UsageTextIsComplete) {
  const auto run = Start("");
  EXPECT_THAT(run.errors,
              HasSubstr(std::string(kRealUsage) +
                        "  FILE.QVX is a data set; FILE.WKS, .WK1, .DIF, .DBF: Lotus, DIF or "
                        "dBASE files.\r\n"));
  EXPECT_THAT(run.errors,
              HasSubstr("Give the name of the file to load; .BAK files are never read.\r\n"));
}

TEST_F(RealMessagesTest, DisplayCodesAreMessage49s) {
  harness_.WriteFile("ONE.QVX", "$Field\r\nX #\r\n$Data\r\n1\r\n");
  const auto run = Start("ONE.QVX");
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  EXPECT_EQ(shot_.display_codes,
            (std::array<uint16_t, 16>{0, 7, 15, 11, 14, 10, 13, 12, 7, 7, 7, 7, 7, 7, 7, 9}));
}

// "$S" hands over while the data set file is open in the root loader's
// handle table: it is closed there, not left behind.
TEST_F(RealMessagesTest, StopKeywordLeavesNoFileOpenInTheRootLoader) {
  harness_.WriteFile("S.QVX", "$Field\r\nN #\r\n$Stop\r\n$Data\r\n1\r\n");
  const auto run = Start("S.QVX");
  EXPECT_EQ(run.status, 0) << run.errors << run.report;
  EXPECT_EQ(run.log, "");
  platform::Memory& memory = harness_.loader().machine().memory();
  const auto& block =
      memory.At<records::LoaderBlock>(harness_.loader().loader_block_address());
  const auto& root =
      memory.At<platform::dos::ProgramSegmentPrefix>(platform::MakeFar(block.root_segment, 0));
  // Handles 0 to 4 are the standard devices; no other stays open.
  EXPECT_TRUE(std::all_of(root.handle_table + 5, root.handle_table + 20,
                          [](uint8_t entry) { return entry == 0xFF; }));
}

}  // namespace
}  // namespace qv::programs::testing
