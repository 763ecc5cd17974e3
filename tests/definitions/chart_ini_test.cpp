// The chart initialisation: each definition file missing, no chart
// settings, the data grid and the list screens at every screen size, and
// the settings it leaves.
#include "definitions/chart_ini.h"

#include "definitions/chart_program.h"
#include "tamsolin/screen_program.h"

namespace qv::testing {
namespace {

using libraries::tamsolin::Field;
using libraries::tamsolin::ScreenImage;
using libraries::tamsolin::testing::Screens;

// googletest builds a new fixture object for each test, so every test works with its own ChartRun
// and can remove files from it before the run starts.
class ChartIniTest : public ::testing::Test {
 protected:
  ChartRun run_;
};

// An empty file name means that nothing is removed from that place. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores. The text in said is compared
// whole, line end included.
struct MissingCase {
  const char* name;
  const char* drive_c_file;  // removed from C:
  const char* program_file;  // removed from the PATH
  const char* said;
};

class ChartIniMissingTest : public ChartIniTest,
                            public ::testing::WithParamInterface<MissingCase> {};

// InitChart returns true on failure and leaves ending the program to its caller, which is why the
// status is still 0 here. The flag starts as false, so the test cannot pass unless the callback
// ran.
TEST_P(ChartIniMissingTest, FailsWithTheFilesName) {
  const MissingCase& c = GetParam();
  // The check for an empty name is needed: joining an empty name to the path would give the C:
  // directory itself, and remove would then be applied to that.
  if (c.drive_c_file[0] != '\0') std::filesystem::remove(run_.harness().drive_c() / c.drive_c_file);
  if (c.program_file[0] != '\0') run_.Remove(c.program_file);
  bool failed = false;
  const auto result = run_.Run([&](ChartProgram& p) {
    p.StartChart();
    failed = p.chart_ini.InitChart("Chart", "Chart");
  });
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_TRUE(failed);
  EXPECT_EQ(ProgramErrors(result), c.said);
}

// Only the graphics message shows the extension, and it has no line end. The other two texts are
// identical, so the message alone does not tell whether Chart.MSG or Chart.scr was absent.
INSTANTIATE_TEST_SUITE_P(
    Files, ChartIniMissingTest,
    ::testing::Values(MissingCase{"graphics", "", "Graphics.GRP",
                                  "File Graphics.GRP not found in PATH!"},
                      MissingCase{"messages", "", "Chart.MSG", "File Chart not found in PATH!\r\n"},
                      MissingCase{"screens", "", "Chart.scr", "File Chart not found in PATH!\r\n"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

TEST_F(ChartIniTest, WithoutAPrinterDefinitionTheEditorStillStarts) {
  run_.Remove("Chart.PRN");
  // The flag and the printer pointer start with the opposite of what is expected, true and not
  // nil, so that the checks below can only pass on values set during the run.
  bool failed = true;
  platform::FarPtr printer = platform::MakeFar(1, 1), patterns;
  const auto result = run_.Run([&](ChartProgram& p) {
    p.StartChart();
    failed = p.chart_ini.InitChart("Chart", "Chart");
    const auto& data = p.memory().At<interfaces::GraphicDataRecord>(p.graphic_data.record());
    printer = data.printer_definition;
    patterns = data.patterns;
  });
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_FALSE(failed);
  EXPECT_EQ(ProgramErrors(result), "");
  EXPECT_TRUE(printer.IsNil());
  EXPECT_FALSE(patterns.IsNil());
}

// StartChart is deliberately not called, so InitChart finds no settings. It ends the whole run
// with status 7 instead of returning true, and so its result is not looked at.
TEST_F(ChartIniTest, WithoutChartSettingsEndsWithSeven) {
  const auto result = run_.Run([&](ChartProgram& p) { p.chart_ini.InitChart("Chart", "Chart"); });
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(ProgramErrors(result), "QV = NIL");
}

// With no XMS, no EMS and a disk limit of 0, the screen table has nowhere to go. The start-up
// program is added to the catalog by hand because this run needs its own switches and environment.
TEST_F(ChartIniTest, NoRoomForTheScreenTableEndsWithOne) {
  platform::FarPtr table = platform::kNil;
  platform::rootloader::RunEnvironment environment;
  environment.dos.disk_limit = 0;
  run_.harness().catalog().Add(
      {"QvInitiate", "QVINITIA.EXE", 0x1000,
       [&](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
         return std::make_unique<libraries::tamsolin::testing::LinkedProgramImage<ChartProgram>>(
             space, [&](ChartProgram& p) {
               p.StartChart();
               p.de_fi_loader.LoadScreenDefinition("", 10);
               // Read between the two calls, because nothing placed after a call that ends the run
               // would be executed.
               table = p.screen_record().screen_table;
               p.chart_ini.InitChart("Chart", "Chart");
             });
       }});
  const auto result =
      run_.harness().RunWithKeys({"--xms", "0", "--ems", "0"}, "", std::move(environment));
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(table.IsNil());
  const std::string said = ProgramErrors(result);
  EXPECT_NE(said.find("Open error of escalier for screen\r\n"), std::string::npos) << said;
  EXPECT_TRUE(said.ends_with("Error Escalier or Screen\r\n Il n'y a pas Chart\r\n")) << said;
}

struct GridCase {
  uint16_t lines, columns;
  interfaces::ChartSettings expected;  // the grid fields only
};

// The field numbers follow from the sizes: each line takes one label and one field per column, so
// last = first + lines * (columns + 1). For 25x80 that is 17 + 22 * 8 = 193, and for 50x132 it is
// 18 + 25 * 9 = 243. Members not set here stay zero and are not compared.
interfaces::ChartSettings Grid(uint16_t lines, uint16_t width, uint16_t columns,
                               uint16_t column_width, uint16_t first, uint16_t last) {
  interfaces::ChartSettings s{};
  s.grid_lines = lines;
  s.grid_width = width;
  s.grid_columns = columns;
  s.column_width = column_width;
  s.first_grid_field = first;
  s.last_grid_field = last;
  return s;
}

class ChartIniGridTest : public ChartIniTest, public ::testing::WithParamInterface<GridCase> {};

// 50 lines would give 30 grid lines; the last cell then lies on the
// frame's fields (257 at 80 columns, 288 at 132), so the lines are fewer.
TEST_P(ChartIniGridTest, SizesTheDataGridFromTheScreenAndKeepsItBelowTheFrame) {
  const GridCase& c = GetParam();
  interfaces::ChartSettings settings{};
  uint32_t cells = 0;
  uint16_t highest = 0;
  const auto result = run_.Run(
      [&](ChartProgram& p) {
        p.StartChart();
        // A failed assertion in here leaves only the callback, not the test; the settings then
        // stay zero and the comparisons below fail too.
        ASSERT_FALSE(p.chart_ini.InitChart("Chart", "Chart"));
        settings = p.chart_settings();
        p.ansm.SelectScreen(5);
        ScreenImage image(p.memory(), p.screen_record().screen_image);
        // The numbers rise, so the last defined field found is the highest. It must equal
        // last_grid_field, which shows that screen 5 defines nothing beyond the grid.
        for (uint16_t n = 1; n <= interfaces::kLastField; ++n)
          if (image.GetField(n).defined()) highest = n;
        cells = FillFieldsAndShow(p);
      },
      "F2", ScreenSize(c.lines, c.columns));
  ASSERT_EQ(result.status, 0) << result.report << result.errors;
  EXPECT_EQ(settings.grid_lines, c.expected.grid_lines);
  EXPECT_EQ(settings.grid_width, c.expected.grid_width);
  EXPECT_EQ(settings.grid_columns, c.expected.grid_columns);
  EXPECT_EQ(settings.column_width, c.expected.column_width);
  EXPECT_EQ(settings.first_grid_field, c.expected.first_grid_field);
  EXPECT_EQ(settings.last_grid_field, c.expected.last_grid_field);
  EXPECT_EQ(highest, c.expected.last_grid_field);
  // Heading, labels and cells: no two share a cell, none is cut.
  const uint32_t c_ = c.expected.grid_columns, l = c.expected.grid_lines;
  // For 25x80 the headings take 7 * 9 = 63, the labels 22 * 4 = 88 and the cells 22 * 63 = 1386,
  // together 1537. The count on the shown screen must match this sum of widths; overlapping or cut
  // fields would make it smaller.
  EXPECT_EQ(cells, c_ * c.expected.column_width + l * 4 + l * c_ * c.expected.column_width);
  const auto screens = Screens(result.screens);
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(FilledCells(screens.back()), cells);
  EXPECT_EQ(screens.back().back().find('#'), std::string::npos);  // the help line is free
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChartIniGridTest,
                         ::testing::Values(GridCase{25, 80, Grid(22, 75, 7, 9, 17, 193)},
                                           GridCase{50, 80, Grid(29, 75, 7, 9, 17, 249)},
                                           GridCase{25, 132, Grid(22, 127, 8, 14, 18, 216)},
                                           GridCase{50, 132, Grid(25, 127, 8, 14, 18, 243)}),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                           // Gives names such as "25x80"; googletest needs them to be unique
                           // within the suite.
                           return std::to_string(info.param.lines) + "x" +
                                  std::to_string(info.param.columns);
                         });

TEST_F(ChartIniTest, LeavesTheTablesDirectoryAndListScreensInTheSettings) {
  interfaces::ChartSettings settings{};
  platform::FarPtr record_table, record_image;
  interfaces::ScreenState state{};
  Field screen4_name, screen4_text, screen6_line, screen7_first;
  uint16_t slot = 0;
  const auto result = run_.Run(
      [&](ChartProgram& p) {
        p.StartChart();
        // A leftover character, so that the check for an empty short_text proves that InitChart
        // clears it.
        p.chart_settings().short_text[0] = 'x';
        ASSERT_FALSE(p.chart_ini.InitChart("Chart", "Chart"));
        settings = p.chart_settings();
        record_table = p.screen_record().screen_table;
        record_image = p.screen_record().screen_image;
        // Copied before the field lookups below, since each of them selects another screen and
        // would change the state that InitChart left.
        state = p.memory().At<interfaces::ScreenState>(p.link.screen_state());
        // The screen has to be selected first, because the image is then taken from the screen
        // record as it stands after the selection.
        auto field = [&](uint16_t screen, uint16_t n) {
          p.ansm.SelectScreen(screen);
          return ScreenImage(p.memory(), p.screen_record().screen_image).GetField(n);
        };
        screen4_name = field(4, 11);
        screen4_text = field(4, 170);
        screen6_line = field(6, 31);
        screen7_first = field(7, 11);
        // Saved screen 10 is the frame.
        slot = p.stores.escalier.FetchItem(p.screen_record().screen_table, 10);
        // The fetch above went directly to the store, so ansm is told of it before Edit works on
        // the screen.
        p.ansm.ScreenTableReplaced();
        uint16_t changed = 0, first = 0, exit = 0;
        p.ansm.Edit(changed, first, exit);
      },
      "F2");
  ASSERT_EQ(result.status, 0) << result.report << result.errors;
  EXPECT_EQ(ProgramErrors(result), "");
  EXPECT_EQ(std::string(settings.definition_directory), "Q:\\");
  EXPECT_EQ(settings.short_text[0], '\0');
  EXPECT_FALSE(settings.chart_messages.IsNil());
  EXPECT_FALSE(record_table.IsNil());
  EXPECT_EQ(settings.screen_table, record_table);
  EXPECT_EQ(settings.screen_image, record_image);
  EXPECT_EQ(state.screen, 0);      // screen 0 selected at the end
  EXPECT_EQ(state.chart_mode, 3);  // operation 46 had the screen's mode
  // Lines and columns from 1: line i + 3 is row i + 2.
  EXPECT_EQ(screen4_name.row, 3);
  EXPECT_EQ(screen4_name.column, 0);
  EXPECT_EQ(screen4_name.width, 3);
  EXPECT_EQ(screen4_name.mode, 2);
  EXPECT_EQ(screen4_text.row, 22);
  EXPECT_EQ(screen4_text.column, 34);
  EXPECT_EQ(screen4_text.width, 44);
  // Columns count from 0 here, so a width of 75 from column 5 ends at column 79, the last of an
  // 80-column screen.
  EXPECT_EQ(screen6_line.column, 5);
  EXPECT_EQ(screen6_line.width, 75);
  EXPECT_EQ(screen7_first.row, 2);
  EXPECT_EQ(screen7_first.column, 12);
  EXPECT_EQ(slot, 1);
  const auto screens = Screens(result.screens);
  // Has to stop the test when no screen was captured, because back() on an empty list is
  // undefined.
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens.back()[22].substr(0, 6), "Format");
  EXPECT_NE(screens.back().back().find("F2:Save"), std::string::npos);
}

}  // namespace
}  // namespace qv::testing
