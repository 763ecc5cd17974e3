// Message windows, menus, the typed line, and the message texts that the
// stub module builds from the screen definition record's message table.
#include "interfaces/key_codes.h"
#include "tamsolin/screen_program.h"

namespace libraries::tamsolin::testing {
namespace {

const std::pair<std::string, std::string> kMessageFile = {"TEST.MSG",
                                                          "TO 5\r\n"
                                                          "ME 1 \"File || not found\"\r\n"
                                                          "ME 2 \"no marker \"\r\n"
                                                          "ME 4 \"Leave? (Y/N)\"\r\n"};

// The body with the test message table in the screen definition record.
ScreenBody WithMessages(ScreenBody body) {
  return [body](ScreenProgram& p) {
    p.record().messages = p.core.message.LoadChartMessages("C:\\TEST.MSG");
    body(p);
  };
}

TEST(MessageTextTest, ParameterInsertedOrAppendedAndTheEdgesOfTheTable) {
  std::vector<std::string> texts;
  const auto run = RunScreen(WithMessages([&](ScreenProgram& p) {
                               for (uint16_t n : {1, 2, 3, 5, 6, 0})
                                 texts.push_back(p.ansm.MessageText(n, "X.DAT"));
                               texts.push_back(p.ansm.MessageText(1, "X.DAT", 8));
                             }),
                             "", {}, {kMessageFile});
  ASSERT_EQ(run.status, 0) << run.report;
  const std::vector<std::string> expected = {
      "File X.DAT not found",  // the first "||" replaced
      "no marker X.DAT",       // none: appended
      "X.DAT empty message",   // an entry without a text
      "X.DAT empty message",   // the last entry, without a text either
      "",                      // above the count
      "",                      // no message 0
      "File X.D"};             // cut to the room
  EXPECT_EQ(texts, expected);
}

TEST(MessageTextTest, MessageWindowShowsTheTextAndReturnsTheKey) {
  uint8_t key = 0;
  const auto run =
      RunScreen(WithMessages([&](ScreenProgram& p) { key = p.ansm.MessageWindow(1, "DATA.QVX"); }),
                R"("n")", {}, {kMessageFile});
  EXPECT_EQ(key, 'n');
  EXPECT_TRUE(LogShows(run.screens, "║ File DATA.QVX not found ║")) << run.screens;
  EXPECT_TRUE(LogShows(run.screens, "═ press a key ═"));
}

TEST(WindowTest, StylesWrapAndErrorsComeFromTheMessageTable) {
  std::vector<uint8_t> keys;
  const auto run = RunScreen(WithMessages([&](ScreenProgram& p) {
                               keys.push_back(p.ansm.ShowWindow(
                                   7, "Replace the file?|Y replaces it, any other key keeps it"));
                               keys.push_back(p.ansm.ShowWindow(4, std::string(70, 'w') + " end"));
                               p.ansm.ShowError(4);
                               p.ansm.ShowError(3);
                             }),
                             R"("y" F1 Enter Esc)", {}, {kMessageFile});
  EXPECT_EQ(keys, (std::vector<uint8_t>{'y', qv::interfaces::kHelpCode}));
  // A question has no hint; "|" breaks its lines.
  EXPECT_TRUE(LogShows(run.screens, "═ Question ═"));
  EXPECT_TRUE(LogShows(run.screens, "║ Replace the file?"));
  EXPECT_TRUE(LogShows(run.screens, "║ Y replaces it, any other key keeps it ║"));
  // A word longer than the window is cut; the rest goes on the next line.
  EXPECT_TRUE(LogShows(run.screens, "║ " + std::string(60, 'w') + " ║"));
  EXPECT_TRUE(LogShows(run.screens, "║ wwwwwwwwww end"));
  EXPECT_TRUE(LogShows(run.screens, "═ Error ═"));
  EXPECT_TRUE(LogShows(run.screens, "║ Leave? (Y/N)  ║"));
  EXPECT_TRUE(LogShows(run.screens, "║ message 3     ║"));
}

TEST(WindowTest, HelpKeyWithoutAHookListsTheKeys) {
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0);
        uint16_t changed = 0, first = 0, exit = 0;
        p.ansm.Edit(changed, first, exit);
      },
      "F1 Enter F10");
  EXPECT_TRUE(LogShows(run.screens, "═ Keys of this screen ═")) << run.screens;
  EXPECT_TRUE(LogShows(run.screens, "F2     command 2: save"));
  EXPECT_TRUE(LogShows(run.screens, "C-PgDn command 20: page forward"));
  EXPECT_TRUE(LogShows(run.screens, "Ins    insert or overwrite"));
}

// With a help line, the keys screen lists its commands, each with every key
// that gives it and what the program says it does (else its label), then
// the other commands the program described; nothing else.
TEST(WindowTest, KeysScreenListsTheHelpLinesCommandsWithTheirKeys) {
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0);
        p.ansm.SetLine("2:Save 3:Back", 1);
        p.ansm.SetLine("2:save the data set", 2);
        p.ansm.SetLine("13:quit at once", 2);
        uint16_t changed = 0, first = 0, exit = 0;
        p.ansm.Edit(changed, first, exit);
        // A new help line forgets the uses given for the one before.
        p.ansm.SetLine("5:Chart", 1);
        p.ansm.Edit(changed, first, exit);
      },
      "F1 Enter F10 F1 Enter F10");
  const auto screens = Screens(run.screens);
  std::vector<std::vector<std::string>> lists;
  for (const auto& screen : screens)
    if (Shows(screen, "═ Keys of this screen ═")) lists.push_back(screen);
  ASSERT_EQ(lists.size(), 2u) << run.screens;
  EXPECT_TRUE(Shows(lists[0], "F2          save the data set"));
  EXPECT_TRUE(Shows(lists[0], "F3 Esc      Back"));
  EXPECT_TRUE(Shows(lists[0], "F10         quit at once"));
  EXPECT_TRUE(Shows(lists[0], "F1          help on this field; F1 again"));
  EXPECT_FALSE(Shows(lists[0], "F5 "));
  EXPECT_TRUE(Shows(lists[1], "F5          Chart"));
  EXPECT_FALSE(Shows(lists[1], "save the data set"));
  EXPECT_FALSE(Shows(lists[1], "F2 "));
}

struct MenuCase {
  const char* keys;
  bool chosen;
  uint16_t choice;  // 99: left as it was
};

TEST(MenuTest, ChoicesCountItemsFromZeroAndCancelledMenusChooseNothing) {
  const MenuCase cases[] = {
      {"Enter", true, 0},
      {"Down Down Enter", true, 3},   // the separator is passed over
      {"Up Enter", true, 3},          // Up from the first wraps to the last
      {R"("t" "t" Enter)", true, 3},  // a letter goes to the next item that starts with it
      {"End Home Enter", true, 0},
      {"Esc", false, 99},
      {"F10", false, 99},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.keys);
    bool chosen = false;
    uint16_t choice = 99;
    const auto run = RunScreen(
        [&](ScreenProgram& p) { chosen = p.ansm.Menu(choice, 5, 10, " Pick |one|two||three"); },
        c.keys);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(choice, c.choice);
    EXPECT_TRUE(LogShows(run.screens, "╔══ Pick ══╗"));
    EXPECT_TRUE(LogShows(run.screens, "║──────────║"));
  }
}

TEST(MenuTest, MenuWithoutItemsChoosesNothingAtOnce) {
  bool chosen = true;
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        uint16_t choice = 0;
        chosen = p.ansm.Menu(choice, 3, 20, " Select ");
      },
      "");
  EXPECT_FALSE(chosen);
  EXPECT_TRUE(run.screens.empty()) << run.screens;
}

TEST(TypedLineTest, OfferedTextIsEditedAndEscapeGivesAnEmptyLine) {
  std::vector<std::string> lines;
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        std::string text = "old";
        p.ansm.ReadLine("File name:", text);
        lines.push_back(text);
        text = "kept?";
        p.ansm.ReadLine("File name:", text);
        lines.push_back(text);
        text.clear();
        p.ansm.ReadLine("Short:", text, 5);
        lines.push_back(text);
      },
      R"(" new" Enter "x" Esc "abcdefg" Enter)");
  EXPECT_EQ(lines, (std::vector<std::string>{"old new", "", "abcde"}));
  EXPECT_TRUE(LogShows(run.screens, "║ File name:")) << run.screens;
}

}  // namespace
}  // namespace libraries::tamsolin::testing
