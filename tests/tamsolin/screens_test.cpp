// Screens: the record LinkANSM creates, numbered screens, a screen saved
// through the screen table and shown again, the title and help lines,
// fields dropped, and an ended screen.
#include "tamsolin/screen_program.h"

namespace libraries::tamsolin::testing {
namespace {

// Checks what the screen library keeps in memory and what reaches the screen log. The bodies draw
// through ANSM, copy records, states and texts into captured variables while the program still
// runs, and leave the comparison to the code after RunScreen. What is visible is judged from the
// log, which Screens splits into rows, with row 0 the title line. Field numbers belong to the
// current screen, so the order of selecting, defining and reading matters throughout.
TEST(ScreenRecordTest, NewRecordHasTheLibrarysGeometryColoursAndHook) {
  const std::pair<uint16_t, uint16_t> sizes[] = {{25, 80}, {50, 132}};
  for (const auto& [lines, columns] : sizes) {
    SCOPED_TRACE(lines);
    qv::interfaces::ScreenDefinitionRecord record{};
    platform::FarPtr hook;
    uint16_t geometry_columns = 0, geometry_rows = 0;
    qv::interfaces::ScreenState state{};
    platform::FarPtr cell_value, record_pointer, video;
    uint8_t f2_code = 0;
    const auto run = RunScreen(
        [&](ScreenProgram& p) {
          // Copies the whole record by value, since the program's memory is only at hand inside
          // the body.
          record = p.record();
          // What LinkANSM keeps of the library's table.
          cell_value = p.memory().Pointer(p.link.screen_definition_cell());
          record_pointer = p.screen_definition.screen_record();
          video = p.link.video();
          // 0x3C00 is the BIOS word of F2: scan code 0x3C, character 0. The code expected below,
          // 188, is 0x3C + 0x80, or 60 + 128.
          f2_code = p.space.machine().FarCall<qv::interfaces::KeyCodeProcedure>(
              p.link.key_code_procedure(), uint16_t{0x3C00});
          hook = p.ansm.hook_procedure();
          state = p.memory().At<qv::interfaces::ScreenState>(p.link.screen_state());
          p.ansm.Geometry(p.link.screen_state(), geometry_columns, geometry_rows);
          // The window waits for a key, which is the Enter of the script.
          p.ansm.ShowWindow(3, "sized");
        },
        "Enter", {"--lines", std::to_string(lines), "--columns", std::to_string(columns)});
    ASSERT_EQ(run.status, 0) << run.report;
    EXPECT_EQ(record.last_row, lines - 1);
    EXPECT_EQ(record.columns, columns);
    // A fixed part of 1186 bytes and one byte for each cell: 1186 + 25 * 80 = 3186 for the small
    // screen, 1186 + 50 * 132 = 7786 for the large one.
    EXPECT_EQ(record.image_size, 1186 + lines * columns);
    EXPECT_EQ(record.attributes[0], 0x07);
    EXPECT_EQ(record.attributes[1], 0x17);
    EXPECT_EQ(record.attributes[2], 0x71);
    EXPECT_EQ(record.attributes[3], 0x71);
    // Built from exactly 33 characters, so the field needs no NUL at its end.
    EXPECT_EQ(std::string(record.identification, 33), m::kScreenIdentification);
    EXPECT_EQ(record.key_hook, hook);
    EXPECT_EQ(cell_value, record_pointer);
    EXPECT_FALSE(record.screen_image.IsNil());
    // A new record has its screen image but no screen table; the table stays NIL until one is
    // opened, as the saved-screen test does.
    EXPECT_TRUE(record.screen_table.IsNil());
    EXPECT_EQ(geometry_columns, columns);
    EXPECT_EQ(geometry_rows, lines);
    EXPECT_EQ(state.mode, 3);
    EXPECT_EQ(state.video, platform::MakeFar(0xB800, 0));
    EXPECT_EQ(video, state.video);
    EXPECT_EQ(f2_code, 188);
    const std::string header =
        "(" + std::to_string(lines) + "x" + std::to_string(columns) + ") ===";
    EXPECT_NE(run.screens.find(header), std::string::npos);
    // Screens leaves out the header line, so what remains is one entry for each row.
    EXPECT_EQ(Screens(run.screens).at(0).size(), lines);
  }
}

TEST(ScreenTest, NumberedScreensKeepTheirOwnFieldsAndTexts) {
  std::vector<std::string> texts;
  uint16_t current = 0;
  RunScreen(
      [&](ScreenProgram& p) {
        // Reads field 1 of whichever screen is selected at the time of the call.
        auto text = [&] {
          uint16_t field = 1;
          texts.push_back(p.ansm.ChangedField(field));
        };
        p.ansm.SelectScreen(4);
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0);
        p.ansm.SetFieldText(1, "four");
        p.ansm.SelectScreen(6);
        text();  // a new screen has no fields
        // Uses number 1 again on purpose: if the screens shared their fields, "six" would replace
        // "four" and the return to screen 4 would show it.
        p.ansm.DefineField(1, 5, 5, 1, 10, 1, 0);
        p.ansm.SetFieldText(1, "six");
        p.ansm.SelectScreen(4);
        text();
        p.ansm.SelectScreen(6);
        text();
        p.ansm.SelectScreen(32);  // beyond the numbered screens: no change
        text();
        // Screen 6 must still be current, which shows that the request for 32 was ignored and not
        // cut to some valid number.
        current = p.memory().At<qv::interfaces::ScreenState>(p.link.screen_state()).screen;
      },
      "");
  EXPECT_EQ(texts, (std::vector<std::string>{"", "four", "six", "six"}));
  EXPECT_EQ(current, 6);
}

TEST(ScreenTest, ScreenSavedThroughTheScreenTableIsShownAgainWithItsFields) {
  Walked walked;
  uint16_t exit = 0;
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        // The screen table as the definition loader opens it: pages of the
        // image size, the screen image as its one slot buffer.
        qv::interfaces::ScreenDefinitionRecord& record = p.record();
        const platform::FarPtr image = record.screen_image;
        const uint16_t size = record.image_size;
        platform::FarPtr table = platform::kNil;
        p.ansm.ScreenTableReplaced();
        // The image itself is the table's only slot, so fetching an item overwrites the screen
        // being drawn. The call returns true on failure. An ASSERT in here leaves only the body
        // and not the test, which goes on after RunScreen.
        ASSERT_FALSE(p.stores.escalier.OpenEscalier(table, size, 10, image, 1));
        record.screen_table = table;

        p.ansm.SetLine(" The saved screen", 0);
        p.ansm.DefineField(1, 3, 2, 1, 10, 0, 0);
        p.ansm.SetFieldText(1, "Label");
        p.ansm.DefineField(2, 3, 14, 1, 20, 1, 0);
        p.ansm.SetFieldText(2, "typed");

        // Saving it as screen 3.
        platform::FarPtr copy = platform::kNil;
        // The drawn screen is first copied aside, because fetching item 3 puts that item's content
        // into the same bytes. Once the item is in the slot, the copy is put back and becomes its
        // content.
        p.core.storage.Allocate(copy, size);
        p.ansm.CopyBytes(copy, image, size);
        ASSERT_EQ(p.stores.escalier.FetchItem(table, 3), 1);
        p.ansm.CopyBytes(image, copy, size);
        // Gives the only slot to item 0, so that what is drawn next does not land in item 3.
        p.stores.escalier.FetchItem(table, 0);
        p.ansm.ScreenTableReplaced();
        p.core.storage.Deallocate(copy, size);

        // Another screen drawn over it.
        p.ansm.ClearFields();
        p.ansm.SetLine(" Something else", 0);
        // Neither field 7 nor the new title may be left once item 3 is back in the image.
        p.ansm.DefineField(7, 10, 2, 1, 10, 1, 0);

        // Saved screen 3 back into the image, then edited.
        ASSERT_EQ(p.stores.escalier.FetchItem(table, 3), 1);
        p.ansm.ScreenTableReplaced();
        uint16_t changed = 0, first = 0;
        // The script types "!" after the text of field 2 and ends the edit with F2, which gives
        // exit 2.
        p.ansm.Edit(changed, first, exit);
        uint16_t field = first;
        while (field != 0) {
          // ChangedField moves its argument on to the next changed field, or to 0 after the last,
          // so the number is kept before the call. The label in field 1 was not edited and does
          // not turn up in the walk.
          const uint16_t taken = field;
          walked.emplace_back(taken, p.ansm.ChangedField(field));
        }
        p.stores.escalier.QuitEscalier(table);
      },
      R"("!" F2)");
  ASSERT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(exit, 2);
  EXPECT_EQ(walked, (Walked{{2, "typed!"}}));
  const auto screens = Screens(run.screens);
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens.back()[0], " The saved screen");
  // The label starts at column 2 and the input field at column 14: two blanks, five letters, seven
  // blanks, then the text.
  EXPECT_EQ(screens.back()[3], "  Label       typed!");
}

TEST(ScreenTest, ClearingFieldsKeepsTheLinesAndBlanksTheFields) {
  // Starts as "?" so that an empty answer from the library differs from a body that never got that
  // far.
  std::string text = "?";
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.SetLine(" Title stays", 0);
        p.ansm.SetLine(" 2:Save 3:Exit 17:Programs 99:None x10:y", 1);
        p.ansm.DefineField(1, 4, 4, 1, 10, 1, 0);
        p.ansm.SetFieldText(1, "goes");
        p.ansm.ClearFields();
        uint16_t field = 1;
        text = p.ansm.ChangedField(field);
      },
      "");
  EXPECT_EQ(text, "");
  const auto screens = Screens(run.screens);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0][0], " Title stays");
  // The log drops trailing blanks, so a blanked row comes out as an empty string.
  EXPECT_EQ(screens[0][4], "");
  // Exit codes before a colon show as the keys that give them.
  EXPECT_EQ(screens[0][24], " F2:Save F3:Exit S-F7:Programs 99:None x10:y");
}

TEST(ScreenTest, EndedScreenShowsNothingBehindAWindow) {
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        p.ansm.DefineField(1, 4, 4, 1, 10, 1, 0);
        p.ansm.SetFieldText(1, "hidden");
        // The field is still set up when the screen ends, so the window opened next would show
        // "hidden" around it if the old content were drawn again.
        p.ansm.EndScreen();
        p.ansm.ShowWindow(3, "over nothing");
      },
      "Enter");
  // Also proves that the log holds a screen at all; with an empty log the check after it would
  // pass for nothing.
  EXPECT_TRUE(LogShows(run.screens, "over nothing"));
  EXPECT_FALSE(LogShows(run.screens, "hidden"));
}

TEST(ScreenTest, ByteHelpersPutTextAndChartInitialisation) {
  std::vector<uint8_t> cleared, copied;
  std::string put;
  uint16_t chart_mode = 0;
  RunScreen(
      [&](ScreenProgram& p) {
        platform::Memory& memory = p.memory();
        const platform::FarPtr area = p.space.Reserve(12);
        // Clearing 10 of the 12 bytes leaves one 0xEE at each end, which would show a write
        // outside the range.
        memory.Fill(area, 12, 0xEE);
        p.ansm.ClearBytes(area.Plus(1), 10);
        auto bytes = memory.Bytes(area, 12);
        cleared.assign(bytes.begin(), bytes.end());

        const platform::FarPtr source = p.space.Reserve(8), target = p.space.Reserve(8);
        memory.SetString(source, "ab", 8);
        // Placed just behind the NUL of "ab": a copy that ran on to its limit of 6 would carry the
        // z along. The NUL itself is copied, and the target keeps 0xEE from offset 3.
        memory.SetByte(source.Plus(3), 'z');
        memory.Fill(target, 8, 0xEE);
        p.ansm.CopyCharacters(target, source, 6);  // stops after the NUL
        bytes = memory.Bytes(target, 5);
        copied.assign(bytes.begin(), bytes.end());

        p.ansm.DefineField(9, 1, 1, 1, 6, 0, 0);
        // The field is 6 characters wide, so the 8 characters of "put text" are cut to "put te".
        p.ansm.PutFieldText(9, "put text");
        uint16_t field = 9;
        put = p.ansm.ChangedField(field);

        p.ansm.ChartInitialisation(3);
        chart_mode = memory.At<qv::interfaces::ScreenState>(p.link.screen_state()).chart_mode;
      },
      "");
  EXPECT_EQ(cleared, (std::vector<uint8_t>{0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
  EXPECT_EQ(copied, (std::vector<uint8_t>{'a', 'b', 0, 0xEE, 0xEE}));
  EXPECT_EQ(put, "put te");
  EXPECT_EQ(chart_mode, 3);
}

}  // namespace
}  // namespace libraries::tamsolin::testing
