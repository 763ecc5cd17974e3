/*
 * Loads the chart editor's configuration files and lays out its data grid and list screens.
 * InitChart runs the steps in order: patterns, printer, grid geometry, messages, then the screen
 * definition, whose attributes the list screens need. DataGrid computes sizes from the screen's
 * lines and columns, and DefineListScreens turns them into numbered fields. Results go into the
 * chart settings record, which must exist beforehand. A missing printer definition is accepted,
 * while missing patterns, messages or screens end the initialisation with TRUE.
 */
#include "definitions/chart_ini.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "definitions/screen_lines.h"

namespace qv::definitions {
namespace {

constexpr uint16_t kMostGridLines = 30;
constexpr uint16_t kMostGridColumns = 8;
constexpr uint16_t kListRows = 20;
constexpr std::string_view kNotInPath = " not found in PATH!";

// One field of a row of a list screen: number offset, column, width, kind,
// attribute.
struct ListField {
  uint16_t offset, column, width, kind, attribute;
};
// Row i of a list has field number i + offset. The offsets lie kListRows apart, so the blocks
// touch without overlapping: offset 10 covers fields 11 to 30, offset 30 covers 31 to 50. Raising
// kListRows means spacing the offsets wider.
constexpr ListField kScreen4[] = {{10, 1, 3, 2, 3},   {30, 8, 2, 1, 2},   {50, 11, 2, 1, 2},
                                  {70, 15, 3, 1, 2},  {90, 21, 2, 1, 2},  {110, 24, 2, 1, 2},
                                  {130, 28, 3, 1, 2}, {150, 35, 44, 0, 1}};
constexpr ListField kScreen7[] = {{10, 13, 4, 0, 1}, {30, 18, 8, 2, 3}, {50, 28, 5, 1, 2},
                                  {70, 35, 5, 1, 2}, {90, 42, 5, 1, 2}, {110, 49, 5, 1, 2},
                                  {130, 56, 8, 2, 3}};

}  // namespace

// For 25 lines by 80 columns: width 75, 7 grid columns of 75 / 7 - 1 = 9 characters, and 22 lines,
// the smallest of 22, 30 and 29; the last field is 17 + 8 x 22 = 193. Expects at least 15 columns,
// so that grid_columns, a divisor here, is not 0.
GridGeometry DataGrid(uint16_t lines, uint16_t columns) {
  GridGeometry grid{};
  grid.grid_width = static_cast<uint16_t>(columns - 5);
  grid.grid_columns = std::min<uint16_t>(grid.grid_width / 10, kMostGridColumns);
  grid.column_width = static_cast<uint16_t>(grid.grid_width / grid.grid_columns - 1);
  grid.first_grid_field = static_cast<uint16_t>(10 + grid.grid_columns);
  // The last cell, 10 + c + (c + 1) x lines, must stay below the frame's
  // fields: at 50 lines that allows 29 lines at 80 columns, 25 at 132.
  const uint16_t c = grid.grid_columns;
  // Each line takes c + 1 fields, its label and c cells. With c = 7, (249 - 17) / 8 = 29 lines,
  // and the last field is exactly 249.
  const uint16_t fitting = static_cast<uint16_t>((kLastGridFieldNumber - 10 - c) / (c + 1));
  grid.grid_lines = std::min<uint16_t>({static_cast<uint16_t>(lines - 3), kMostGridLines, fitting});
  grid.last_grid_field = static_cast<uint16_t>(10 + c + (c + 1) * grid.grid_lines);
  return grid;
}

ChartIni::ChartIni(platform::ImageSpace& space, runtime::Console& console,
                   runtime::Termination& termination, modules::Deceiver& deceiver,
                   text::Message& message, modules::ScreenDefinition& screen_definition,
                   modules::ANSM& ansm, modules::LinkANSM& link_ansm,
                   modules::GraphicData& graphic_data, GrpDefLoader& grp_def_loader,
                   DeFiLoader& de_fi_loader, workarea::ChartDefinition& chart_definition)
    : memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      deceiver_(deceiver),
      message_(message),
      screen_definition_(screen_definition),
      ansm_(ansm),
      link_ansm_(link_ansm),
      graphic_data_(graphic_data),
      grp_def_loader_(grp_def_loader),
      de_fi_loader_(de_fi_loader),
      chart_definition_(chart_definition) {}

interfaces::ChartSettings& ChartIni::Settings() {
  return memory_.At<interfaces::ChartSettings>(chart_definition_.chart_settings());
}

// Returns TRUE so that a caller can return it directly as its own failure. The console line is
// left open; callers that want it ended write the line end themselves.
bool ChartIni::NotInPath(std::string_view name) {
  console_.Write("File ");
  console_.Write(name);
  console_.Write(kNotInPath);
  return true;
}

// The attribute counts from 1, so 3 takes attributes[2]. The attributes are read from the record
// at each call, so the screen definition file, whose AT lines set them, must be loaded before.
void ChartIni::Define(uint16_t field, uint16_t line, uint16_t column, uint16_t width, uint16_t kind,
                      uint16_t attribute) {
  const auto& record =
      memory_.At<interfaces::ScreenDefinitionRecord>(screen_definition_.screen_record());
  DefineLineField(ansm_, field, line, column, width, kind, record.attributes[attribute - 1]);
}

void ChartIni::DefineListScreens(const GridGeometry& grid) {
  ansm_.SelectScreen(4);
  for (uint16_t i = 1; i <= kListRows; ++i)
    for (const ListField& f : kScreen4)
      Define(static_cast<uint16_t>(i + f.offset), static_cast<uint16_t>(i + 3), f.column, f.width,
             f.kind, f.attribute);

  ansm_.SelectScreen(5);
  const uint16_t c = grid.grid_columns, w = grid.column_width, d = static_cast<uint16_t>(w + 1);
  const uint16_t lines = grid.grid_lines;
  for (uint16_t k = 1; k <= c; ++k)
    Define(static_cast<uint16_t>(5 + k), 2, static_cast<uint16_t>(6 + (k - 1) * d), w, 0, 1);
  uint16_t last = 0;
  for (uint16_t j = 1; j <= lines; ++j) {
    Define(static_cast<uint16_t>(j + 10 + c), static_cast<uint16_t>(j + 2), 1, 4, 0, 1);
    for (uint16_t k = 1; k <= c; ++k) {
      // Cells are numbered down each column, after all the line labels. With 7 columns and 22
      // lines the labels are 18 to 39, the first column's cells 40 to 61, and the final cell 193,
      // the same number DataGrid computes.
      last = static_cast<uint16_t>(j + 10 + c + k * lines);
      Define(last, static_cast<uint16_t>(j + 2), static_cast<uint16_t>(6 + (k - 1) * d), w, 1, 2);
    }
  }
  Settings().last_grid_field = last;

  ansm_.SelectScreen(6);
  for (uint16_t i = 1; i <= kListRows; ++i) {
    Define(static_cast<uint16_t>(i + 10), static_cast<uint16_t>(i + 3), 1, 4, 2, 1);
    Define(static_cast<uint16_t>(i + 30), static_cast<uint16_t>(i + 3), 6, grid.grid_width, 2, 3);
  }

  ansm_.SelectScreen(7);
  for (uint16_t i = 1; i <= kListRows; ++i)
    for (const ListField& f : kScreen7)
      Define(static_cast<uint16_t>(i + f.offset), static_cast<uint16_t>(i + 2), f.column, f.width,
             f.kind, f.attribute);
}

bool ChartIni::InitChart(std::string_view screen_name, std::string_view message_name) {
  if (chart_definition_.chart_settings().IsNil()) {
    console_.Write("QV = NIL");
    termination_.Halt(kNoChartSettingsExitCode);
  }
  const auto& state = memory_.At<interfaces::ScreenState>(link_ansm_.screen_state());
  ansm_.ChartInitialisation(state.mode);

  const std::string patterns = deceiver_.PathSearch("Graphics", ".GRP");
  if (patterns.empty()) return NotInPath("Graphics.GRP");
  grp_def_loader_.LoadGraphicPatterns(patterns);
  auto& graphic_data = memory_.At<interfaces::GraphicDataRecord>(graphic_data_.record());
  // The loader returns no result, so patterns still NIL after loading are reported like a missing
  // file.
  if (graphic_data.patterns.IsNil()) return NotInPath("Graphics.GRP");

  const std::string printer = deceiver_.PathSearch("Chart", ".PRN");
  if (printer.empty())
    grp_def_loader_.FreePrinterDefinition();
  else
    grp_def_loader_.LoadPrinterDefinition(printer);

  const GridGeometry grid = DataGrid(state.rows, state.columns);
  interfaces::ChartSettings& settings = Settings();
  settings.grid_lines = grid.grid_lines;
  settings.grid_width = grid.grid_width;
  settings.grid_columns = grid.grid_columns;
  settings.column_width = grid.column_width;
  settings.first_grid_field = grid.first_grid_field;

  const std::string messages = deceiver_.PathSearch(message_name, ".MSG");
  // Without a message file the pointer stays as it was, so messages already in the settings are
  // used; the initialisation fails only when the pointer is NIL.
  if (!messages.empty()) Settings().chart_messages = message_.LoadChartMessages(messages);
  if (Settings().chart_messages.IsNil()) {
    NotInPath(message_name);
    console_.WriteLn();
    return true;
  }

  const std::string screens = deceiver_.PathSearch(screen_name, ".scr");
  std::memset(Settings().short_text, 0, sizeof(interfaces::ChartSettings::short_text));
  if (screens.empty()) {
    NotInPath(screen_name);
    console_.WriteLn();
    return true;
  }
  // The directory keeps its last backslash: "C:\QV\CHART.SCR" gives "C:\QV\". With no backslash,
  // npos + 1 wraps to 0 and the directory is empty.
  const std::string directory = screens.substr(0, screens.rfind('\\') + 1);
  memory_.SetString(chart_definition_.chart_settings().Plus(
                        offsetof(interfaces::ChartSettings, definition_directory)),
                    directory, sizeof(interfaces::ChartSettings::definition_directory));

  de_fi_loader_.LoadScreenDefinition(screens, kSavedScreens);
  // Keeps the screen as the definition file left it, under the table's highest number.
  de_fi_loader_.SaveScreen(kSavedScreens);
  const auto& record =
      memory_.At<interfaces::ScreenDefinitionRecord>(screen_definition_.screen_record());
  // A table that could not be opened shows only here, as NIL, since LoadScreenDefinition returns
  // nothing.
  if (record.screen_table.IsNil()) {
    console_.Write(" Il n'y a pas ");
    console_.Write(screen_name);
    console_.WriteLn();
    termination_.Halt(kNoScreenTableExitCode);
  }
  DefineListScreens(grid);
  ansm_.SelectScreen(0);

  // The settings get their own copies of both pointers; ChartSet::EndChart closes the table
  // through this one.
  Settings().screen_image = record.screen_image;
  Settings().screen_table = record.screen_table;
  return false;
}

}  // namespace qv::definitions
