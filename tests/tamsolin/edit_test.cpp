// Editing a screen: typing into fields, the editing and cursor keys,
// protected fields, the exit keys, the key hook, and the changed-field walk
// that gives the texts back.
#include <utility>

#include "libraries/tamsolin/key_table.h"
#include "platform/bios/display_bios.h"
#include "tamsolin/screen_program.h"

namespace libraries::tamsolin::testing {
namespace {

struct EditResult {
  uint16_t changed = 0, first = 0, exit = 0;
  Walked walked;  // field and text, from the first changed field on
};

EditResult EditAndWalk(ScreenProgram& p) {
  EditResult result;
  p.ansm.Edit(result.changed, result.first, result.exit);
  uint16_t field = result.first;
  while (field != 0) {
    const uint16_t taken = field;
    const std::string text = p.ansm.ChangedField(field);
    result.walked.emplace_back(taken, text);
  }
  return result;
}

TEST(EditTest, TypedTextComesBackThroughTheChangedFieldWalk) {
  EditResult result;
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 2, 0, 1, 8, 0, 0);
        p.ansm.SetFieldText(1, "Name:");
        p.ansm.DefineField(2, 2, 10, 1, 12, 1, 0);
        p.ansm.DefineField(3, 4, 10, 1, 12, 1, 0);
        p.ansm.DefineField(4, 6, 10, 1, 12, 1, 0);
        p.ansm.SetFieldText(4, "keep");
        result = EditAndWalk(p);
      },
      R"("Smith" Tab Tab "er" F2)");
  ASSERT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(result.exit, 2);
  EXPECT_EQ(result.changed, 2);
  EXPECT_EQ(result.first, 2);
  EXPECT_EQ(result.walked, (Walked{{2, "Smith"}, {4, "keeper"}}));
}

struct KeyCase {
  const char* start;
  uint16_t width;
  uint16_t kind;
  const char* keys;
  const char* text;  // the field's text after the keys
};

TEST(EditTest, EditingKeysInOneField) {
  const KeyCase cases[] = {
      {"abc", 10, 1, R"(Home "x")", "xabc"},         // the cursor starts after the text
      {"abc", 10, 1, "Left Bksp", "ac"},             // Backspace closes the gap
      {"abc", 10, 1, "Home Del", "bc"},              // Delete under the cursor
      {"abc", 10, 1, R"(Home Ins "xy")", "xyc"},     // Ins: typing over
      {"abcd", 4, 1, R"(Home "x")", "abcd"},         // a full field refuses an insert
      {"abc", 10, 1, R"(Home End "d")", "abcd"},     // End: after the text
      {"abc", 10, 1, R"(Right Right "d")", "abcd"},  // no cursor beyond the text
      {"old", 10, 2, R"("new")", "new"},             // kind 2: replaced by typing
      {"old", 10, 2, R"(End "er")", "older"},        // ... unless the cursor moved first
      {"", 3, 1, R"("abcdef")", "abc"},              // typing stops at the field's end
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string text;
    uint16_t changed = 0;
    RunScreen(
        [&](ScreenProgram& p) {
          p.ansm.DefineField(1, 3, 5, 1, c.width, c.kind, 0);
          p.ansm.SetFieldText(1, c.start);
          uint16_t first = 0, exit = 0;
          p.ansm.Edit(changed, first, exit);
          uint16_t field = 1;
          text = p.ansm.ChangedField(field);
        },
        std::string(c.keys) + " F2");
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(changed, std::string(c.start) == c.text ? 0 : 1);
  }
}

TEST(EditTest, FieldsOfTwoRowsKeepTextWhereItIsTyped) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("ab" Down "cd")", "ab   cd"},  // Down: the start of the second row
      {R"(Down "cd")", "     cd"},
      // Up: the start of the first row; the text is one line over the rows.
      {R"("ab" Down "cd" Up "x")", "xab   cd"},
      {R"("lazy" " dog")", "lazy dog"},  // the blank at the first row's end stays
      {R"("laz" " dog")", "laz dog"},
      {R"("lazy dog" Home Down Ins "DOG")", "lazy DOG"},
  };
  for (const auto& [keys, saved] : cases) {
    SCOPED_TRACE(keys);
    std::string text;
    RunScreen(
        [&](ScreenProgram& p) {
          p.ansm.DefineField(1, 3, 5, 2, 5, 1, 0);
          uint16_t changed = 0, first = 0, exit = 0;
          p.ansm.Edit(changed, first, exit);
          uint16_t field = 1;
          text = p.ansm.ChangedField(field);
        },
        std::string(keys) + " F2");
    EXPECT_EQ(text, saved);
  }
}

TEST(EditTest, ProtectedFieldsAreSkippedAndNeverChange) {
  EditResult result;
  RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0);
        p.ansm.DefineField(2, 3, 0, 1, 10, 1, 0);  // protected below
        p.ansm.DefineField(3, 4, 0, 1, 10, 0, 0);  // shown only
        p.ansm.DefineField(4, 5, 0, 1, 10, 1, 0);
        p.ansm.SetFieldText(2, "fixed");
        p.ansm.SetFieldMode(2, 0);
        result = EditAndWalk(p);
      },
      R"("a" Tab "b" Down "c" Up Up "d" F2)");
  // Tab and Down both pass the protected fields; Up from field 4 goes back
  // over them to field 1.
  EXPECT_EQ(result.walked, (Walked{{1, "ad"}, {4, "bc"}}));
}

TEST(EditTest, CursorStartsWhereTheScreenSaysAndArrowsFollowTheLayout) {
  EditResult result;
  RunScreen(
      [&](ScreenProgram& p) {
        // A grid of two rows and two columns.
        p.ansm.DefineField(1, 2, 0, 1, 5, 1, 0);
        p.ansm.DefineField(2, 2, 10, 1, 5, 1, 0);
        p.ansm.DefineField(3, 4, 0, 1, 5, 1, 0);
        p.ansm.DefineField(4, 4, 10, 1, 5, 1, 0);
        p.ansm.SetFieldText(3, "xyz");
        p.ansm.SetFieldCursor(3, 1, 1);  // start on field 3, after its x
        result = EditAndWalk(p);
      },
      R"("a" Up "b" Right Right "c" Down "d" Left Left "e" F2)");
  // a into field 3 at column 1; Up to field 1; Right at the end of its text
  // to field 2; Down to field 4; Left back over its text to field 3.
  EXPECT_EQ(result.walked, (Walked{{1, "b"}, {2, "c"}, {3, "xayze"}, {4, "d"}}));
}

TEST(EditTest, NextEditOfTheScreenResumesOnTheFieldTheLastOneEndedOn) {
  EditResult first, second;
  RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0);
        p.ansm.DefineField(2, 3, 0, 1, 10, 1, 0);
        p.ansm.SetFieldCursor(1, 1, 0);
        first = EditAndWalk(p);
        second = EditAndWalk(p);
      },
      R"(Tab "a" F2 "b" F2)");
  EXPECT_EQ(first.walked, (Walked{{2, "a"}}));
  EXPECT_EQ(second.walked, (Walked{{2, "ab"}}));
}

TEST(EditTest, EachCommandKeyEndsTheEditWithItsExitCode) {
  const std::pair<const char*, uint16_t> keys[] = {
      {"F2", 2},     {"F3", 3},    {"Esc", 3},   {"F4", 4},    {"F5", 5},      {"F6", 6},
      {"F7", 7},     {"F8", 8},    {"PgUp", 9},  {"PgDn", 10}, {"S-F5", 15},   {"S-F6", 16},
      {"S-F7", 17},  {"S-F8", 18}, {"S-F9", 17}, {"F9", 18},   {"C-PgUp", 19}, {"C-PgDn", 20},
      {"S-F10", 23}, {"C-c", 23},  {"C-F8", 27}, {"C-F9", 28}, {"F10", 13}};
  std::string script;
  std::vector<uint16_t> expected;
  for (const auto& [name, exit] : keys) {
    script += std::string(name) + " ";
    expected.push_back(exit);
  }
  std::vector<uint16_t> exits;
  RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0);
        uint16_t changed = 0, first = 0, exit = 0;
        do {
          p.ansm.Edit(changed, first, exit);
          exits.push_back(exit);
        } while (exit != 13);
      },
      script);
  EXPECT_EQ(exits, expected);
}

TEST(EditTest, HookRemapsReachTheProgramsCommands) {
  // As the chart editor's hook remaps (Shift-F9 to the code of command 17,
  // F9 to that of 18) and the regression program's (to those of 27 and 28).
  std::vector<uint16_t> exits;
  RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0);
        // What Shift-F9 and F9 become, for each edit.
        const std::pair<uint8_t, uint8_t> chart_editor{qv::interfaces::kCommand17Code,
                                                       qv::interfaces::kCommand18Code};
        const std::pair<uint8_t, uint8_t> regression{qv::interfaces::kCommand27Code,
                                                     qv::interfaces::kCommand28Code};
        std::pair<uint8_t, uint8_t> remap;
        p.ansm.SetKeyHook([&](uint8_t& key) {
          if (key == qv::interfaces::kShiftF9Code) key = remap.first;
          if (key == qv::interfaces::kF9Code) key = remap.second;
        });
        for (const auto& hook : {chart_editor, chart_editor, regression, regression}) {
          remap = hook;
          uint16_t changed = 0, first = 0, exit = 0;
          p.ansm.Edit(changed, first, exit);
          exits.push_back(exit);
        }
      },
      "S-F9 F9 S-F9 F9");
  EXPECT_EQ(exits, (std::vector<uint16_t>{17, 18, 27, 28}));
}

TEST(EditTest, HookSeesEveryKeyAndCanConsumeReplaceOrSetTheField) {
  std::vector<uint8_t> seen;
  EditResult result;
  uint8_t current_attribute = 0;
  RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0x17);
        p.ansm.DefineField(2, 3, 0, 1, 10, 2, 0x17);  // replaced by typing, but not here
        p.ansm.SetKeyHook([&](uint8_t& key) {
          seen.push_back(key);
          // The field under the cursor is drawn in reverse while keys are read.
          if (seen.size() == 1)
            current_attribute =
                p.memory().Byte(platform::MakeFar(platform::bios::kVideoSegment, 2 * (2 * 80) + 1));
          if (key == 'q') key = 0;                 // consumed
          if (key == 'r') key = 'R';               // replaced
          if (key == qv::interfaces::kHelpCode) {  // as the transform screen's help menu does
            p.ansm.SetFieldText(p.ansm.CurrentField(), "log");
            key = ' ';
          }
        });
        result = EditAndWalk(p);
      },
      R"("aqr" Tab F1 F2)");
  EXPECT_EQ(seen, (std::vector<uint8_t>{'a', 'q', 'r', qv::interfaces::kTabCode,
                                        qv::interfaces::kHelpCode, 188}));
  EXPECT_EQ(current_attribute, 0x71);
  // The help key's space counts field 2 as changed; the text reads "log".
  EXPECT_EQ(result.walked, (Walked{{1, "aR"}, {2, "log"}}));
}

TEST(EditTest, EditStartedFromItsOwnHookIsAMachineFault) {
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0);
        p.ansm.SetKeyHook([&](uint8_t&) {
          uint16_t changed = 0, first = 0, exit = 0;
          p.ansm.Edit(changed, first, exit);
        });
        uint16_t changed = 0, first = 0, exit = 0;
        p.ansm.Edit(changed, first, exit);
      },
      R"("a")");
  EXPECT_EQ(run.status, platform::rootloader::kStatusCrashed);
  EXPECT_NE(run.report.find("edit was started again from its key hook"), std::string::npos)
      << run.report;
}

}  // namespace
}  // namespace libraries::tamsolin::testing
