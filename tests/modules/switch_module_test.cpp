// The program menu: it offers only the programs that run on the loaded work
// area, chains to the choice, returns on a cancel, and a menu text of 32
// program names reaches the library whole.
#include "modules/switch_module.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dataset/directory_search.h"
#include "support/test_image.h"
#include "tamsolin/screen_program.h"

namespace qv::modules {
namespace {

using libraries::tamsolin::testing::ScreenProgram;
using libraries::tamsolin::testing::ScreenProgramDescription;
using libraries::tamsolin::testing::Screens;
using libraries::tamsolin::testing::Shows;

class SwitchModuleTest : public ::testing::Test {
 protected:
  // The four programs share one body that only notes its file name, so entered_ tells which one
  // the menu chained to.
  SwitchModuleTest() {
    libraries::tamsolin::AddImages(harness_.catalog());
    harness_.catalog().Add(programs::QvTerminationImage());
    // The family beside the calling program: two that work on the loaded
    // work area, and others that would replace or free it.
    for (const char* file : {"QVGRAPH.EXE", "QVREGRES.EXE", "QVDIF.EXE", "QVEXPORT.EXE"})
      harness_.catalog().Add(test_support::MakeTestImage(
          file, file, 0x100, probes_[file],
          [this, file](platform::ImageSpace&, platform::Registers&) { entered_.push_back(file); }));
  }

  // Runs QVINITIA.EXE, which opens the menu, with the given keys. A choice chains away inside
  // Select, so *next_program is written only when the menu is cancelled.
  test_support::RunResult RunSelect(const std::string& keys, std::string* next_program) {
    harness_.catalog().Add(ScreenProgramDescription("QVINITIA.EXE", [&](ScreenProgram& p) {
      dataset::DirectorySearch search(p.space);
      SwitchModule switcher(p.core.deceiver, p.ansm, [&search](std::string_view pattern) {
        return search.MatchingFiles(pattern);
      });
      switcher.Select("QVGRAPH");
      *next_program = std::string(p.core.deceiver.Block().NextProgram, 8);
    }));
    return harness_.RunWithKeys({}, keys);
  }

  test_support::RunHarness harness_;
  // A map keeps its elements in place as more are added, so a probe handed to an earlier image
  // stays valid.
  std::map<std::string, test_support::ImageProbe> probes_;
  std::vector<std::string> entered_;
};

TEST_F(SwitchModuleTest, OffersOnlyTheInteractiveProgramsAndChainsToTheChoice) {
  std::string next = "unchanged";
  // One Down moves from QVGRAPH to QVREGRES, and Enter takes it.
  const auto result = RunSelect("Down Enter", &next);
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(next, "unchanged");  // Select did not return
  EXPECT_EQ(entered_, std::vector<std::string>{"QVREGRES.EXE"});
  const auto screens = Screens(result.screens);
  ASSERT_FALSE(screens.empty());
  const auto& menu = screens.front();
  EXPECT_TRUE(Shows(menu, "Select"));
  EXPECT_TRUE(Shows(menu, "QVGRAPH"));
  EXPECT_TRUE(Shows(menu, "QVREGRES"));
  // QVDIF and QVEXPORT are in the catalog just like the two offered, so being present is not
  // enough to be listed. The other two are the calling program and the termination program.
  for (const char* hidden : {"QVDIF", "QVEXPORT", "QVINITIA", "QVTERMIN"})
    EXPECT_FALSE(Shows(menu, hidden)) << hidden;
}

TEST_F(SwitchModuleTest, CancelledMenuReturnsAndNamesNoSuccessor) {
  std::string next = "unchanged";
  const auto result = RunSelect("Esc", &next);
  ASSERT_EQ(result.status, 0) << result.report;
  // The field is read as eight bytes, so an unset name is eight zero characters and not an empty
  // string.
  EXPECT_EQ(next, std::string(8, '\0'));
  EXPECT_TRUE(entered_.empty());
}

TEST(ProgramMenuTextTest, ThirtyTwoEightLetterEntriesReachTheMenuWhole) {
  // The title takes 8 characters and each entry 9 with its bar: 8 + 32 x 9 = 296. The zero before
  // a single digit keeps every name at eight characters.
  std::string items = " Select ";
  for (int k = 1; k <= kMenuEntries; ++k)
    items += "|QVPROG" + std::string(k < 10 ? "0" : "") + std::to_string(k);
  // If the text fitted in kLongText, the test would pass without trying a long one.
  ASSERT_GT(items.size(), interfaces::kLongText);
  uint16_t choice = 0;
  bool chosen = false;
  std::string keys;
  // 31 steps down lead from the first entry to the 32nd. The choice counts from 0, so it ends as
  // 31.
  for (int k = 1; k < kMenuEntries; ++k) keys += "Down ";
  // The screen gets 50 lines because 32 entries do not fit on 25.
  const auto result = libraries::tamsolin::testing::RunScreen(
      [&](ScreenProgram& p) { chosen = p.ansm.Menu(choice, 3, 20, items); }, keys + "Enter",
      {"--lines", "50"});
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_TRUE(chosen);
  EXPECT_EQ(choice, kMenuEntries - 1);
  EXPECT_TRUE(libraries::tamsolin::testing::LogShows(result.screens, "QVPROG32"));
}

}  // namespace
}  // namespace qv::modules
