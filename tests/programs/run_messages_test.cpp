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

// "$S" ends the start-up while the data set file is open in the root
// loader's handle table: it is closed there, not left behind. Stopped before
// any observation, the start-up fails with message 27.
TEST_F(RealMessagesTest, StopKeywordLeavesNoFileOpenInTheRootLoader) {
  harness_.WriteFile("S.QVX", "$Field\r\nN #\r\n$Stop\r\n$Data\r\n1\r\n");
  const auto run = Start("S.QVX");
  EXPECT_EQ(run.status, 1) << run.errors << run.report;
  EXPECT_THAT(run.errors, HasSubstr("No observation or no variable is in use."));
  EXPECT_EQ(run.log, "");
  platform::Memory& memory = harness_.loader().machine().memory();
  const auto& block = memory.At<records::LoaderBlock>(harness_.loader().loader_block_address());
  const auto& root =
      memory.At<platform::dos::ProgramSegmentPrefix>(platform::MakeFar(block.root_segment, 0));
  // Handles 0 to 4 are the standard devices; no other stays open.
  EXPECT_TRUE(std::all_of(root.handle_table + 5, root.handle_table + 20,
                          [](uint8_t entry) { return entry == 0xFF; }));
}

// A data set holds at most 32,767 observations: beyond, the data set reader
// and the converters stop with the limit and the file, and hand on nothing.
TEST_F(RealMessagesTest, MoreObservationsThanADataSetHoldsStopTheRun) {
  const auto rows = [](int count, const std::string& row) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * (row.size() + 2));
    for (int k = 0; k < count; ++k) text += row + "\r\n";
    return text;
  };
  harness_.WriteFile("FULL.QVX", "$Field\r\nA #\r\n$Data\r\n" + rows(32767, "1"));
  auto run = Start("FULL.QVX");
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  EXPECT_EQ(shot_.observations, 32767);

  const std::string limit =
      " holds more than 32767 observations, the most a data set can have.\r\n";
  harness_.WriteFile("LINES.QVX", "$Field\r\nA #\r\n$Data\r\n" + rows(40000, "1"));
  std::string dif =
      "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"A\"\r\n";
  dif += rows(40000, "-1,0\r\nBOT\r\n0,1\r\nV") + "-1,0\r\nEOD\r\n";
  harness_.WriteFile("ROWS.DIF", dif);
  for (const char* file : {"LINES.QVX", "ROWS.DIF"}) {
    shot_ = Snapshot{};
    run = Start(file);
    EXPECT_EQ(run.status, 1) << file << "\n" << run.errors << run.report;
    EXPECT_THAT(run.errors, HasSubstr(std::string("C:\\") + file + limit)) << file;
    EXPECT_THAT(run.errors, Not(HasSubstr("Not enough memory"))) << file;
    EXPECT_FALSE(shot_.taken) << file;
  }
}

}  // namespace
}  // namespace qv::programs::testing
