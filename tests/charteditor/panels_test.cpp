// Panels: every layout at 25 x 80, 50 x 80 and 25 x 132 on the frame of
// the shipped screen definitions, checked in the screen log for fields
// that share a cell or cover the help line; the grid the work area gets;
// the message window and the logo.
#include "charteditor/panels.h"

#include "definitions/chart_program.h"
#include "tamsolin/screen_program.h"

namespace qv::testing {
namespace {

using charteditor::Layout;
using libraries::tamsolin::ScreenImage;
using libraries::tamsolin::testing::Screens;

// The transposed field is the flag set before the build, and the last two fields are the grid
// expected after it. A layout may ignore the flag: the main screen at 25 x 132 has it set and
// still expects 21 by 6.
struct PanelCase {
  uint16_t lines, columns;
  Layout layout;
  bool transposed;
  uint16_t grid_lines, fields_per_line;
};

// Google Test wants parameter names that are unique and made of letters, digits and underscores;
// the ending keeps the two data table cases of one size apart.
std::string Name(const PanelCase& c) {
  return std::to_string(c.lines) + "x" + std::to_string(c.columns) + "_layout" +
         std::to_string(static_cast<int>(c.layout)) + (c.transposed ? "_transposed" : "");
}

class PanelTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelTest, FieldsNeitherOverlapNorCoverTheHelpLine) {
  const PanelCase& c = GetParam();
  ChartRun run;
  uint16_t grid_lines = 0, fields_per_line = 0, defined = 0, highest_table = 0;
  // Starts at 2, which is neither setting of the flag, so the check below cannot pass on a value
  // that was never read.
  uint8_t transposed = 2;
  uint16_t status_row = 0;
  std::string title;
  uint32_t cells = 0;
  const auto result = run.Run(
      [&](ChartProgram& p) {
        p.CreateWorkArea("Sales by quarter");
        p.de_fi_loader.LoadScreenDefinition(p.core.deceiver.PathSearch("Chart", ".scr"), 10);
        // The flag must be in the work area before BuildPanel, which goes by it for the data table
        // and leaves it 0 for the other layouts.
        p.definition.Get().Transposed = c.transposed ? 1 : 0;
        p.panels.BuildPanel(c.layout);
        const records::WorkArea& work_area = p.definition.Get();
        grid_lines = work_area.grid_lines;
        fields_per_line = work_area.fields_per_line;
        transposed = work_area.Transposed;
        ScreenImage image(p.memory(), p.screen_record().screen_image);
        for (uint16_t n = 1; n <= interfaces::kLastField; ++n) {
          if (!image.GetField(n).defined()) continue;
          ++defined;
          // Numbers below 250 belong to the table. The largest grid here, 31 by 8, ends at field
          // 248 and so stays clear of the single fields.
          if (n < 250) highest_table = n;
        }
        status_row = image.GetField(charteditor::kHelpField).row;
        uint16_t field = charteditor::kTitleField;
        title = p.ansm.ChangedField(field);
        cells = FillFieldsAndShow(p);
      },
      "F2", ScreenSize(c.lines, c.columns));
  ASSERT_EQ(result.status, 0) << result.report << result.errors;
  EXPECT_EQ(grid_lines, c.grid_lines);
  EXPECT_EQ(fields_per_line, c.fields_per_line);
  // Only the data table keeps the transposed flag.
  EXPECT_EQ(transposed, c.transposed && c.layout == Layout::kDataTable ? 1 : 0);
  // The fields outside the table: at 25 x 80 the main screen defines 21 * 6 + 6 = 132 fields, the
  // data table 22 * 8 + 2 = 178.
  const uint16_t single = c.layout == Layout::kMainScreen ? 6 : 2;
  EXPECT_EQ(defined, grid_lines * fields_per_line + single);
  EXPECT_EQ(highest_table, grid_lines * fields_per_line);
  EXPECT_LT(highest_table, 250);
  EXPECT_EQ(title, "Sales by quarter");
  // The status line is the last but one, above the help line.
  EXPECT_EQ(status_row, c.lines - 2);
  const auto screens = Screens(result.screens);
  ASSERT_FALSE(screens.empty());
  const auto& shown = screens.back();
  ASSERT_EQ(shown.size(), c.lines);
  // Two fields sharing a cell would leave fewer filled cells on the screen than the fill counted,
  // so equal numbers mean no overlap.
  EXPECT_EQ(FilledCells(shown), cells);
  EXPECT_NE(shown.back().find("F2:Save"), std::string::npos);
  EXPECT_EQ(shown.back().find('#'), std::string::npos);
}

// R table rows: 21 at 25 lines, capped at 30 at 50 lines.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PanelTest,
    ::testing::Values(PanelCase{25, 80, Layout::kMainScreen, false, 21, 6},
                      PanelCase{25, 80, Layout::kTransformTable, false, 22, 4},
                      PanelCase{25, 80, Layout::kDataTable, false, 22, 8},
                      PanelCase{25, 80, Layout::kDataTable, true, 8, 22},
                      PanelCase{50, 80, Layout::kMainScreen, false, 30, 6},
                      PanelCase{50, 80, Layout::kTransformTable, false, 31, 4},
                      PanelCase{50, 80, Layout::kDataTable, false, 31, 8},
                      PanelCase{50, 80, Layout::kDataTable, true, 8, 31},
                      PanelCase{25, 132, Layout::kMainScreen, true, 21, 6},
                      PanelCase{25, 132, Layout::kTransformTable, false, 22, 4},
                      PanelCase{25, 132, Layout::kDataTable, false, 22, 8},
                      PanelCase{25, 132, Layout::kDataTable, true, 8, 22}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return Name(info.param); });

TEST(PanelsTest, TransposedTableNumbersTheSameBlockByColumns) {
  ChartRun run;
  libraries::tamsolin::Field plain{}, transposed{};
  const auto result = run.Run([&](ChartProgram& p) {
    p.CreateWorkArea("t");
    p.de_fi_loader.LoadScreenDefinition(p.core.deceiver.PathSearch("Chart", ".scr"), 10);
    // The image is made once and read after each build, so the plain field has to be copied out
    // before the second build replaces it.
    ScreenImage image(p.memory(), p.screen_record().screen_image);
    p.panels.BuildPanel(Layout::kDataTable);
    // Lines count from 0 and cells from 1, so this is field 19, and the transposed one below is
    // field 2 * 22 + 3 = 47. Both must land on row 3, column 20: a grid line then runs down the
    // screen instead of across it.
    plain = image.GetField(2 * 8 + 3);  // grid line 2, cell 3
    p.definition.Get().Transposed = 1;
    p.panels.BuildPanel(Layout::kDataTable);
    transposed = image.GetField(2 * 22 + 3);  // grid line 2, cell 3: column 3, row 3
  });
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(plain.row, 3);
  EXPECT_EQ(plain.column, 20);
  EXPECT_EQ(plain.width, 9);
  EXPECT_EQ(transposed.row, 3);
  EXPECT_EQ(transposed.column, 20);
}

TEST(PanelsTest, MessageShowsInAStyle15WindowAndTheLogoOnTheConsole) {
  ChartRun run;
  const auto result = run.Run(
      [&](ChartProgram& p) {
        p.CreateWorkArea("t");
        const platform::FarPtr table = p.core.message.LoadMessages("Q:\\Chart.MSG");
        // The loaded table is entered in both the screen record and the work area before a message
        // is asked for by its number.
        p.screen_record().messages = table;
        p.definition.Get().message_table = table;
        p.panels.Message(5);
        p.panels.Logo();
      },
      "Enter");
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_NE(result.screens.find("Not enough memory for this chart"), std::string::npos);
  EXPECT_NE(result.screens.find("Message"), std::string::npos);
  // The logo is looked for in the console output, not in the screen log where the message window
  // appears.
  EXPECT_EQ(ProgramErrors(result),
            "\r\n  Quorvex\r\n\r\n  Quorvex developers\r\n  statistics and charts\r\n"
            "  on a work area of any size\r\n  from the data set files you have\r\n\r\n\r\n");
}

}  // namespace
}  // namespace qv::testing
