#include "charteditor/panels.h"

#include <algorithm>

#include "definitions/screen_lines.h"
#include "interfaces/ansm_library.h"

namespace qv::charteditor {
namespace {

using definitions::DefineLineField;

constexpr uint16_t kMostRows = 30;
constexpr uint16_t kLineWidth = 79;
constexpr uint16_t kDataColumns = 8;
constexpr uint16_t kHelpLine = 1;    // the screen's line 0 is its title
constexpr uint16_t kKeyUseLine = 2;  // what a command does, for the keys screen
constexpr uint16_t kObservationsInUse = 112;
constexpr uint16_t kShownOnly = 0, kInput = 1, kReplaced = 2;

// A column of a table layout: where it starts, its width (0: up to the
// screen's last column) and its field kind.
struct Column {
  uint16_t column, width, kind;
};
// The main screen: the name, the minimum, mean and maximum as the table
// fill writes them (9 characters), the role letters ("yrlmx" at most
// four of them at once) and the classes, range or statistics.
constexpr Column kMainColumns[] = {{1, 8, kReplaced},   {10, 9, kShownOnly}, {20, 9, kShownOnly},
                                   {30, 9, kShownOnly}, {40, 4, kReplaced},  {45, 0, kInput}};
// Operands take an 11-character text (a 9-character constant as shown);
// the operation is a short word that typing replaces.
constexpr Column kTransformColumns[] = {
    {1, 8, kInput}, {10, 11, kInput}, {22, 4, kReplaced}, {27, 0, kInput}};

constexpr const char* kLogo[] = {
    "",
    "  Quorvex",
    "",
    nullptr,  // the maker's notice
    "  statistics and charts",
    "  on a work area of any size",
    "  from the data set files you have",
    "",
    "",
};

}  // namespace

PanelGeometry PanelsFor(uint16_t screen_lines, uint16_t screen_columns) {
  PanelGeometry geometry{};
  geometry.unit = static_cast<uint16_t>(screen_columns / kDataColumns);
  geometry.columns = screen_columns;
  geometry.lines = static_cast<uint16_t>(screen_lines - 2);
  geometry.rows = std::min<uint16_t>(static_cast<uint16_t>(geometry.lines - 2), kMostRows);
  geometry.lines = static_cast<uint16_t>(geometry.rows + 2);
  // The status and help lines stay at the foot of a taller screen.
  geometry.status_line = static_cast<uint16_t>(screen_lines - 1);
  return geometry;
}

Panels::Panels(platform::ImageSpace& space, runtime::Console& console, modules::ANSM& ansm,
               modules::LinkANSM& link_ansm, workarea::QvDefinition& definition)
    : memory_(space.machine().memory()),
      console_(console),
      ansm_(ansm),
      link_ansm_(link_ansm),
      definition_(definition) {}

const PanelGeometry& Panels::Geometry() {
  // A unit of 0 marks a geometry not yet read. The screen is asked once, and the result serves
  // every later panel.
  if (geometry_.unit == 0) {
    uint16_t columns = 0, rows = 0;
    ansm_.Geometry(link_ansm_.screen_state(), columns, rows);
    geometry_ = PanelsFor(rows, columns);
  }
  return geometry_;
}

void Panels::BuildPanel(Layout layout) {
  const PanelGeometry& g = Geometry();
  ansm_.SelectScreen(kFrameScreen);
  ansm_.ClearFields();
  DefineLineField(ansm_, kHelpField, g.status_line, 1, kLineWidth, kShownOnly, 0);
  DefineLineField(ansm_, kTitleField, 1, 1, kLineWidth, kInput, 0);
  if (layout == Layout::kMainScreen) {
    DefineLineField(ansm_, kClassField, g.lines, 18, 63, kInput, 0);
    DefineLineField(ansm_, kChartTypeField, g.lines, 16, 1, kReplaced, 0);
    DefineLineField(ansm_, kFormatField, g.lines, 7, 8, kInput, 0);
    DefineLineField(ansm_, kFormatLabelField, g.lines, 1, 6, kShownOnly, 0);
  }
  records::WorkArea& work_area = definition_.Get();
  ansm_.SetFieldText(kTitleField,
                     std::string(work_area.TitleText,
                                 std::find(work_area.TitleText,
                                           work_area.TitleText + records::kTitleLength, '\0')));
  const uint16_t lines = static_cast<uint16_t>(g.rows + 1);
  switch (layout) {
    case Layout::kMainScreen:
      work_area.Transposed = 0;
      DefineTable(layout, false, g.rows, std::size(kMainColumns));
      break;
    case Layout::kTransformTable:
      work_area.Transposed = 0;
      DefineTable(layout, false, lines, std::size(kTransformColumns));
      break;
    case Layout::kDataTable:
      if (work_area.Transposed != 0)
        DefineTable(layout, true, kDataColumns, lines);
      else
        DefineTable(layout, false, lines, kDataColumns);
      break;
  }
}

void Panels::DefineTable(Layout layout, bool transposed, uint16_t grid_lines, uint16_t fields) {
  const PanelGeometry& g = Geometry();
  records::WorkArea& work_area = definition_.Get();
  work_area.grid_lines = grid_lines;
  work_area.fields_per_line = fields;
  for (uint16_t line = 0; line < grid_lines; ++line) {
    for (uint16_t k = 1; k <= fields; ++k) {
      const uint16_t field = static_cast<uint16_t>(line * fields + k);
      // Where the cell sits: its screen line and its column of the layout.
      const uint16_t screen_line = static_cast<uint16_t>((transposed ? k - 1 : line) + 2);
      // When transposed, the grid line picks the screen column and the cell number picks the
      // screen line; otherwise it is the other way round.
      const uint16_t position = transposed ? static_cast<uint16_t>(line + 1) : k;
      Column column{};
      if (layout == Layout::kDataTable)
        column = {static_cast<uint16_t>((position - 1) * g.unit + 1),
                  static_cast<uint16_t>(g.unit - 1), kInput};
      else
        column = (layout == Layout::kMainScreen ? kMainColumns : kTransformColumns)[position - 1];
      // A width of 0 runs to the screen's edge: from column 45 of 80 that is 80 - 45 + 1 = 36
      // characters.
      const uint16_t width =
          column.width != 0 ? column.width : static_cast<uint16_t>(g.columns - column.column + 1);
      DefineLineField(ansm_, field, screen_line, column.column, width, column.kind, 0);
    }
  }
}

void Panels::ShowKeys(std::string_view keys) { ansm_.SetLine(keys, kHelpLine); }

void Panels::ShowKeys(std::span<const ScreenCommand> commands) {
  std::string help;
  for (const ScreenCommand& command : commands)
    if (!command.label.empty())
      help += (help.empty() ? "" : " ") + std::to_string(command.exit) + ":" +
              std::string(command.label);
  ansm_.SetLine(help, kHelpLine);
  for (const ScreenCommand& command : commands)
    DescribeKey(std::to_string(command.exit) + ":" + std::string(command.use));
}

void Panels::DescribeKey(std::string_view use) { ansm_.SetLine(use, kKeyUseLine); }

void Panels::ShowObservationsInUse() {
  const records::WorkArea& area = definition_.Get();
  ansm_.SetFieldText(kHelpField, ansm_.MessageText(kObservationsInUse,
                                                   std::to_string(area.UsedObservations) + " of " +
                                                       std::to_string(area.ObservationCount)));
}

void Panels::Message(uint16_t n) { ansm_.MessageWindow(n, "", kPanelMessageStyle); }

void Panels::Logo() {
  for (const char* line : kLogo)
    console_.WriteLine(line != nullptr ? line : "  " + std::string(kMakersNotice));
}

}  // namespace qv::charteditor
