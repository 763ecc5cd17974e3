/*
 * Runs the edit loop that the table screens share and leaves what is specific to a table to
 * virtual methods. Each pass of Run edits the panel, sorts the changed fields into title, line
 * commands and values, runs the commands, and only then acts on the exit code. Line-0 text waits
 * in commands_ between these steps and survives a refill of the grid, but Build clears it. A case
 * that ends in `continue` has already filled the grid through Build; one that ends in `break`
 * reaches FillGrid at the bottom of the loop.
 */
#include "charteditor/table_screen.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "charteditor/csv_table_output.h"
#include "interfaces/key_codes.h"
#include "records/record_text.h"
#include "records/work_area.h"

namespace qv::charteditor {
namespace {

namespace keys = qv::interfaces;

constexpr uint16_t kNameHelp = 22;
constexpr uint16_t kTitleHelp = 18;

// The key codes the hook gives other meanings.
constexpr std::array<std::pair<uint8_t, uint8_t>, 4> kRemaps = {{
    {keys::kCtrlF8Code, keys::kCommand27Code},
    {keys::kCtrlF9Code, keys::kCommand28Code},
    {keys::kShiftF9Code, keys::kCommand17Code},
    {keys::kF9Code, keys::kCommand18Code},
}};

}  // namespace

TableScreen::TableScreen(modules::ANSM& ansm, Panels& panels, workarea::QvDefinition& definition,
                         const TableStyle& style)
    : ansm_(ansm), panels_(panels), definition_(definition), style_(style) {}

uint16_t TableScreen::CellsPerLine() const { return definition_.Get().fields_per_line; }
uint16_t TableScreen::GridLines() const { return definition_.Get().grid_lines; }

// Fields count from 1 along each line. With 6 cells per line, cell {1, 2} is field 9, and
// CellOf(9) gives back 8 / 6 = 1 and 8 % 6 = 2.
uint16_t TableScreen::Field(Cell cell) const {
  return static_cast<uint16_t>(cell.line * CellsPerLine() + cell.column + 1);
}

// The inverse of Field; the field must be a grid field, 1 or above.
TableScreen::Cell TableScreen::CellOf(uint16_t field) const {
  return {static_cast<uint16_t>((field - 1) / CellsPerLine()),
          static_cast<uint16_t>((field - 1) % CellsPerLine())};
}

std::optional<TableScreen::Cell> TableScreen::CursorCell() {
  const uint16_t field = ansm_.CurrentField();
  if (field == 0 || field > GridLines() * CellsPerLine()) return std::nullopt;
  return CellOf(field);
}

// Indexes commands_ directly, so Build must have sized it and `column` must be below
// CellsPerLine().
std::string TableScreen::HeaderText(uint16_t column, std::string name) const {
  return commands_[column].empty() ? name : commands_[column];
}

// commands_ is sized before FillGrid so that a table can call HeaderText while it fills. Line
// commands still waiting are dropped here.
void TableScreen::Build() {
  panels_.BuildPanel(Layout::kDataTable);
  PreparePanel();
  commands_.assign(CellsPerLine(), std::string());
  commands_typed_ = false;
  FillGrid();
  ansm_.SetFieldCursor(Field({1, style_.first_value_cell}), 1, 0);
  ansm_.SetKeyHook([this](uint8_t& key) { KeyHook(key); });
}

void TableScreen::KeyHook(uint8_t& key) {
  if (key == keys::kHelpCode) {
    const std::optional<Cell> cell = CursorCell();
    if (!cell)
      ansm_.MessageWindow(kTitleHelp, "");
    else if (cell->line == 0)
      ansm_.MessageWindow(kNameHelp, "", style_.name_help_style);
    else
      ansm_.MessageWindow(style_.values_help, "", style_.values_help_style);
    key = 0;
    return;
  }
  // Stops at the first match, so a code that was just replaced is not mapped a second time.
  for (const auto& [from, to] : kRemaps)
    if (key == from) {
      key = to;
      return;
    }
}

// Values are gathered and handed over in one call, which is made even when only the title or a
// line command changed.
void TableScreen::TakeChanges(uint16_t first_changed) {
  records::WorkArea& area = definition_.Get();
  const uint16_t last_grid = static_cast<uint16_t>(GridLines() * CellsPerLine());
  std::vector<TypedValue> values;
  for (uint16_t field = first_changed; field != 0;) {
    // ChangedField moves `field` on to the next changed field, or to 0 at the end, so the number
    // of the one being read is kept first.
    const uint16_t number = field;
    std::string text = ansm_.ChangedField(field);
    if (number == kTitleField) {
      records::SetFieldText(area.TitleText,
                            std::string_view(text).substr(0, records::kTitleLength - 1));
      continue;
    }
    if (number > last_grid) continue;
    text.resize(std::min(text.size(), style_.longest_text));
    const Cell cell = CellOf(number);
    if (cell.line == 0) {
      // Clearing a name cell stores an empty text, and HeaderText then shows the name again.
      commands_[cell.column] = std::move(text);
      commands_typed_ = true;
      continue;
    }
    values.push_back({cell, std::move(text)});
  }
  TakeValues(values);
}

// Collects the unbroken run of command cells from the first value cell on and stops at the first
// cell that takes none. LineCommands works on copies; when it returns false, they go back with
// whatever changes it made, otherwise the cells are emptied.
void TableScreen::RunLineCommands() {
  std::vector<std::string> cells;
  uint16_t column = style_.first_value_cell;
  for (; column < CellsPerLine() && TakesCommand(column); ++column)
    cells.push_back(commands_[column]);
  const bool done = LineCommands(cells);
  for (size_t k = 0; k < cells.size(); ++k)
    commands_[style_.first_value_cell + k] = done ? std::string() : cells[k];
}

void TableScreen::Run() {
  Build();
  for (;;) {
    uint16_t changed = 0, first_changed = 0, exit = 0;
    ansm_.Edit(changed, first_changed, exit);
    // Taken before the exit code is looked at, so a save or chart already sees what was typed
    // last.
    if (changed != 0) TakeChanges(first_changed);
    if (commands_typed_) {
      commands_typed_ = false;
      RunLineCommands();
    }
    switch (exit) {
      case 0:
      case 1:
        break;
      case kSave:
        Save();
        Build();
        continue;
      case kWriteCsvCommand:
        WriteCsv();
        Build();
        continue;
      case kLeave:
        Leave();
        return;
      case kTranspose:
        definition_.Get().Transposed = definition_.Get().Transposed != 0 ? 0 : 1;
        Build();
        continue;
      case kChart:
      case kChartAgain:
        Chart(exit);
        Build();
        continue;
      case kQuit:
      case kQuitNow:
        // When Quit returns, the panel is kept and only the grid is filled again.
        Quit();
        break;
      default:
        switch (Command(exit)) {
          case Next::kFillGrid:
            break;
          case Next::kBuildPanel:
            Build();
            continue;
          case Next::kNoCommand:
            panels_.Message(kNoCommandOnKey);
            break;
        }
        break;
    }
    FillGrid();
  }
}

}  // namespace qv::charteditor
