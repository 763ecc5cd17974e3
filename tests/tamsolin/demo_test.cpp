// The demo program run headless: a key script through the whole form, the
// screens it logs and what it reports at its end.
#include "tamsolin/demo_program.h"
#include "tamsolin/screen_program.h"

namespace libraries::tamsolin::testing {
namespace {

test_support::RunResult RunDemo(const std::string& keys) {
  return RunScreenProgram(DemoImage("QVINITIA.EXE"), keys);
}

TEST(DemoTest, FormMenuPromptAndWindowsFollowTheKeyScript) {
  const auto run = RunDemo(R"("Ada" Tab "Paris" Tab "12" F2 Enter )"
                           R"(F5 Down Down Enter F4 "paid" Enter Esc "n" F10)");
  ASSERT_EQ(run.status, 0) << run.report;
  EXPECT_NE(run.errors.find("demo ended by command 13\r\n"), std::string::npos) << run.errors;
  for (const char* line :
       {"2=Ada\r\n", "4=Paris\r\n", "6=12\r\n", "8=A-113\r\n", "10=Blue\r\n", "12=paid\r\n"})
    EXPECT_NE(run.errors.find(line), std::string::npos) << line << " in " << run.errors;

  const auto screens = Screens(run.screens);
  auto shown = [&](const std::string& text) {
    for (const auto& screen : screens)
      if (Shows(screen, text)) return true;
    return false;
  };
  // The first screen: title, labels, the protected code, and the keys in
  // the help line.
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens[0][0], " Tamsolin demo - a form of fields");
  EXPECT_EQ(screens[0][24], " F1:Help F2:Save F3:Leave F4:Remark F5:Colour F10:Quit");
  EXPECT_TRUE(Shows(screens[0], "   Name"));
  EXPECT_TRUE(Shows(screens[0], "A-113"));
  EXPECT_TRUE(shown("saved: 2=Ada 4=Paris 6=12"));
  EXPECT_TRUE(shown("3 field(s) saved."));
  EXPECT_TRUE(shown("═ Colour ═"));
  EXPECT_TRUE(shown("Remark for the record:"));
  EXPECT_TRUE(shown("Leave the demo? (Y/N)"));
}

TEST(DemoTest, HelpKeyGoesToTheProgramsHookAndEmptyScriptQuits) {
  const auto run = RunDemo("Tab F1 Enter");
  ASSERT_EQ(run.status, 0) << run.report;
  const auto screens = Screens(run.screens);
  bool help = false;
  for (const auto& screen : screens) help = help || Shows(screen, "first letter typed replaces");
  EXPECT_TRUE(help) << run.screens;
  // The script ran out, so the quit key ended the form.
  EXPECT_NE(run.errors.find("demo ended by command 13"), std::string::npos);
}

}  // namespace
}  // namespace libraries::tamsolin::testing
