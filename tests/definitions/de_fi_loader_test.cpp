// Screen definition files: every command, the hexadecimal rule, comments,
// QU, saving into the screen table and its failures, reloading and closing.
#include "definitions/de_fi_loader.h"

#include "definitions/chart_program.h"
#include "tamsolin/screen_program.h"

namespace qv::testing {
namespace {

using libraries::tamsolin::testing::Screens;
using libraries::tamsolin::testing::Shows;

// The saved screen n back in the screen image, then edited until F2: the
// screen log shows it.
void ShowSaved(ChartProgram& p, uint16_t n) {
  // The ASSERT leaves only this helper when the fetch does not give 1; the body that called it
  // goes on.
  ASSERT_EQ(p.stores.escalier.FetchItem(p.screen_record().screen_table, n), 1);
  p.ansm.ScreenTableReplaced();
  uint16_t changed = 0, first = 0, exit = 0;
  // Edit needs a key that ends it, so a run that calls ShowSaved passes "F2" as its key script.
  p.ansm.Edit(changed, first, exit);
}

TEST(DeFiLoaderTest, CarriesOutEveryCommandUpToQu) {
  ChartRun run;
  // Commands come in upper and lower case, and numbers are split by a space or a comma. ZZ is no
  // command and must pass without an error line. Nothing after QU may leave a trace: AT 4 would
  // set all four attributes to 1, and PU 1 would write "never" into field 1.
  run.harness().WriteFile("T.SCR",
                          "* a comment line\r\n"
                          "\r\n"
                          "re 3\r\n"
                          "ME 0 \"Saved title\"\r\n"
                          "me 1 \"2:Save\"\r\n"
                          "FM 1 0A 10 1 5 1 0\r\n"
                          "PU 1 \"abc\"\r\n"
                          "FM 2 12,20 1 8 1 0\r\n"
                          "PU 2 rest of the line\r\n"
                          "CU 2 1 3\r\n"
                          "AT 2 01F 070 033 044\r\n"
                          "ZZ 9 ignored\r\n"
                          "SA 2\r\n"
                          "QU\r\n"
                          "AT 4 1 1 1 1\r\n"
                          "PU 1 \"never\"\r\n");
  uint16_t attributes[4] = {};
  uint16_t screen = 0, cursor_field = 0;
  const auto result = run.Run(
      [&](ChartProgram& p) {
        // The second argument is the number of screens in the table: with 10, SA 2 finds its
        // place.
        p.de_fi_loader.LoadScreenDefinition("C:\\T.SCR", 10);
        for (int k = 0; k < 4; ++k) attributes[k] = p.screen_record().attributes[k];
        screen = p.memory().At<interfaces::ScreenState>(p.link.screen_state()).screen;
        // Drawing on freely after the save leaves saved screen 2 as it was.
        p.ansm.PutFieldText(1, "changed");
        ShowSaved(p, 2);
        cursor_field = p.ansm.CurrentField();
      },
      "F2");
  ASSERT_EQ(result.status, 0) << result.report << result.errors;
  EXPECT_EQ(ProgramErrors(result), "");
  // A leading 0 makes 070 hexadecimal, 0x70; plain 70 would be decimal, 0x46. The first number of
  // AT is a count, so 033 and 044 lie past the 2 and entries 2 and 3 keep 0x71.
  EXPECT_EQ(attributes[0], 0x1F);
  EXPECT_EQ(attributes[1], 0x70);
  EXPECT_EQ(attributes[2], 0x71);  // only two set by "AT 2"
  EXPECT_EQ(attributes[3], 0x71);
  EXPECT_EQ(screen, 3);
  EXPECT_EQ(cursor_field, 2);  // the edit started where CU put it
  const auto screens = Screens(result.screens);
  ASSERT_FALSE(screens.empty());
  const auto& shown = screens.back();
  EXPECT_EQ(shown[0], "Saved title");
  // 0A is hexadecimal, 10 decimal: row 10, column 10.
  EXPECT_EQ(shown[10].substr(10), "abc");
  // PU without quotes takes the rest of its line. Field 2 holds the first 8 characters, "rest of"
  // and a blank, and the logged row ends before that blank.
  EXPECT_EQ(shown[12].substr(20), "rest of");  // 8 characters of the rest
  EXPECT_EQ(shown[24], "F2:Save");
  EXPECT_FALSE(Shows(shown, "never"));
}

TEST(DeFiLoaderTest, QuOnTheFirstLineBuildsNothingButTheTable) {
  ChartRun run;
  run.harness().WriteFile("Q.SCR", "QU\r\nRE 4\r\nFM 1 2 2 1 5 1 0\r\n");
  // The start values differ from the expected ones, so a body that never ran cannot pass.
  uint16_t screen = 99, items = 0;
  std::string text = "?";
  const auto result = run.Run([&](ChartProgram& p) {
    p.de_fi_loader.LoadScreenDefinition("C:\\Q.SCR", 10);
    screen = p.memory().At<interfaces::ScreenState>(p.link.screen_state()).screen;
    items = p.memory().At<storage::Escalier>(p.screen_record().screen_table).item_count;
    uint16_t field = 1;
    text = p.ansm.ChangedField(field);
  });
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(screen, 0);
  EXPECT_EQ(items, 10);
  EXPECT_EQ(text, "");
}

TEST(DeFiLoaderTest, SavingIntoAScreenTheTableLacksSavesNothing) {
  ChartRun run;
  // SA 11 is one past the table's 10 items. The failed save writes one error line, the run still
  // ends with 0, and screen 1 keeps "First" although "Second" was drawn after it.
  run.harness().WriteFile("S.SCR",
                          "ME 0 \"First\"\r\nSA 1\r\n"
                          "ME 0 \"Second\"\r\nSA 11\r\n");
  const auto result = run.Run(
      [&](ChartProgram& p) {
        p.de_fi_loader.LoadScreenDefinition("C:\\S.SCR", 10);
        ShowSaved(p, 1);
      },
      "F2");
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(ProgramErrors(result), "Error Escalier or Screen\r\n");
  EXPECT_EQ(Screens(result.screens).back()[0], "First");
}

TEST(DeFiLoaderTest, NoMemoryForTheCopyIsTheSaveErrorAndSavesNothing) {
  ChartRun run;
  run.harness().WriteFile("M.SCR", "ME 0 \"Kept\"\r\nSA 1\r\n");
  const auto result = run.Run(
      [&](ChartProgram& p) {
        p.de_fi_loader.LoadScreenDefinition("C:\\M.SCR", 10);
        p.ansm.SetLine("Not saved", 0);
        // The heap filled up to less than one screen image.
        std::vector<platform::FarPtr> taken;
        // Each size is allocated until it no longer fits, then the next smaller one takes up what
        // is left: after blocks of 65520 bytes come 4096, 256 and 16, so that in the end a request
        // for 16 bytes fails too. The blocks are still held during the save.
        for (uint16_t size :
             {uint16_t{0xFFF0}, uint16_t{0x1000}, uint16_t{0x100}, uint16_t{0x10}}) {
          for (;;) {
            platform::FarPtr block;
            p.core.storage.Allocate(block, size);
            if (block.IsNil()) break;
            taken.push_back(block);
          }
        }
        p.de_fi_loader.SaveScreen(1);
        ShowSaved(p, 1);
      },
      "F2");
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(ProgramErrors(result), "Error Escalier or Screen\r\n");
  EXPECT_EQ(Screens(result.screens).back()[0], "Kept");
}

TEST(DeFiLoaderTest, MissingFileEndsTheProgramWithSeven) {
  ChartRun run;
  const auto result =
      run.Run([&](ChartProgram& p) { p.de_fi_loader.LoadScreenDefinition("C:\\NONE.SCR", 10); });
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(ProgramErrors(result), "screen difinition file C:\\NONE.SCR not found.\r\n");
}

TEST(DeFiLoaderTest, ReloadingReleasesTheEarlierTableAndClosingShowsNoSavedScreen) {
  ChartRun run;
  run.harness().WriteFile("R.SCR", "ME 0 \"Saved one\"\r\nSA 1\r\nME 0 \"Saved two\"\r\nSA 2\r\n");
  platform::FarPtr first, second, after_close;
  const auto result = run.Run([&](ChartProgram& p) {
    p.de_fi_loader.LoadScreenDefinition("C:\\R.SCR", 10);
    first = p.screen_record().screen_table;
    p.de_fi_loader.LoadScreenDefinition("C:\\R.SCR", 10);
    second = p.screen_record().screen_table;
    // The record's own pointer is passed and closing sets it to NIL, which is why the second call
    // finds nothing to release.
    p.de_fi_loader.CloseScreenTable(p.screen_record().screen_table);
    after_close = p.screen_record().screen_table;
    p.de_fi_loader.CloseScreenTable(p.screen_record().screen_table);  // NIL: nothing
  });
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(ProgramErrors(result), "");
  // The two pointers are not compared with each other, since a released block may be given out
  // again at the same address.
  EXPECT_FALSE(first.IsNil());
  EXPECT_FALSE(second.IsNil());
  EXPECT_TRUE(after_close.IsNil());
  // Both tables' extended memory is back, and no saved screen was shown.
  EXPECT_EQ(run.ExtendedMemoryInUse(), 0u);
  EXPECT_EQ(result.screens.find("Saved"), std::string::npos);
}

}  // namespace
}  // namespace qv::testing
