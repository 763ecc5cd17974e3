/*
 * Shows the data set as a page of variables by observations and takes typed values back into it.
 * FillGrid and StoreTyped turn a cell into a list entry and an observation through the same two
 * lookups, EntryAt and ObservationAt, so the scroll offsets and the observation map must stay as
 * they were between filling a page and taking its values. Accepted values are stored first, then
 * the statistics of the edited variables are renewed, then the derived variables. Refused texts
 * leave a mark that the next fill writes over the cell.
 */
#include "charteditor/data_editor.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>

#include "charteditor/pager.h"
#include "records/data_cell.h"
#include "records/record_text.h"
#include "records/work_area.h"
#include "runtime/moments.h"
#include "workarea/variable_statistics.h"

namespace qv::charteditor {
namespace {

constexpr std::string_view kDataTableKeys =
    "2:Save 3:Back 4:Transpose 5:Chart 6:Sort 12:CSV 9:Up 10:Dn 13:Quit";
constexpr uint16_t kValueHelp = 72;
constexpr TableStyle kDataTableStyle = {.name_help_style = modules::kMessageWindowStyle,
                                        .values_help = kValueHelp,
                                        .values_help_style = modules::kMessageWindowStyle,
                                        .first_value_cell = 0,
                                        .longest_text = kCellTextRoom - 1};
constexpr uint16_t kValueWidth = 9;
constexpr uint16_t kValuePrecision = 4;
constexpr uint16_t kProtect = 0;
// Typing over a cell replaces its text, as a value or a command is typed anew.
constexpr uint16_t kInputMode = 2;

// The data table's own commands.
enum DataTableExit : uint16_t {
  // These numbers are the key numbers of the data table's key line, so 6 here is its "6:Sort".
  kSort = 6,
  kBack = 7,
  kForward = 8,
  kPageBack = 9,
  kPageForward = 10,
  kFarBack = 19,
  kFarForward = 20,
};

}  // namespace

DataEditor::DataEditor(platform::Memory& memory, modules::ANSM& ansm, Panels& panels,
                       text::ConverToken& conver, runtime::Termination& termination,
                       workarea::QvDefinition& definition, workarea::WorkAreaAccess& access,
                       VariableTransforms& transforms, DataSetOutput& output,
                       CsvTableOutput& table_output, ChartProcedure draw_chart)
    : TableScreen(ansm, panels, definition, kDataTableStyle),
      memory_(memory),
      conver_(conver),
      termination_(termination),
      access_(access),
      transforms_(transforms),
      output_(output),
      table_output_(table_output),
      draw_chart_(std::move(draw_chart)) {}

uint16_t DataEditor::VisibleVariables() const { return CellsPerLine(); }

uint16_t DataEditor::VisibleObservations() const { return static_cast<uint16_t>(GridLines() - 1); }

uint16_t DataEditor::EntryAt(uint16_t column) const {
  const records::WorkArea& area = definition_.Get();
  // Columns count from 0 and list positions from 1: offset 8 and column 2 give position 10, the
  // 11th entry. The result 0 means that the column lies past the end of the list.
  const uint32_t position = area.variable_scroll_offset + column;
  if (area.VariableList.IsNil() || position >= area.ListLength) return 0;
  return access_.ListEntry(static_cast<uint16_t>(position + 1));
}

uint16_t DataEditor::ObservationAt(uint16_t line) const {
  const records::WorkArea& area = definition_.Get();
  const uint32_t position = area.observation_scroll_offset + line - 1;
  if (line == 0 || position >= area.UsedObservations) return 0;
  return memory_.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * position)));
}

// Selects only what differs from the last call. This holds only while nobody else moves the
// selection, so code that calls access_ directly must set both remembered numbers back to 0
// afterwards.
void DataEditor::Select(uint16_t observation, uint16_t entry) {
  if (observation != selected_observation_) {
    access_.SelectObservation(observation);
    selected_observation_ = observation;
  }
  if (entry != selected_entry_) {
    access_.SelectVariable(entry);
    selected_entry_ = entry;
  }
}

std::string DataEditor::ValueText(uint16_t value_number, bool label) {
  const text::Token cell = access_.CellOf(value_number);
  if (label) return records::TextOf(cell);
  const float value = records::RealOf(cell);
  std::array<char, kValueWidth + 1> text{};
  conver_.FormatReals(std::span<const float>(&value, 1), kValueWidth, kValuePrecision, text);
  // The length is given so that the full nine characters are kept; the tenth in the array is for
  // the closing NUL.
  return std::string(text.data(), kValueWidth);
}

void DataEditor::PreparePanel() {
  marks_.clear();
  panels_.ShowKeys(kDataTableKeys);
}

void DataEditor::FillGrid() {
  records::WorkArea& area = definition_.Get();
  area.visible_variables = 0;
  // Other code may have moved the selection since the last fill, so nothing remembered can be
  // relied on.
  selected_observation_ = selected_entry_ = 0;
  struct Column {
    uint16_t entry, number;
    bool label, derived;
  };
  std::vector<Column> columns;
  for (uint16_t k = 0; k < VisibleVariables(); ++k) {
    const uint16_t entry = EntryAt(k);
    const Cell name{0, k};
    if (entry == 0) {
      ansm_.SetFieldText(Field(name), "");
      ansm_.SetFieldMode(Field(name), kProtect);
      // An empty column is still pushed, so that columns[k] exists for each k the value loop below
      // asks for.
      columns.push_back({0, 0, false, false});
      continue;
    }
    // Observation 0 equals the number just reset, so this selects the variable alone.
    Select(0, entry);
    const records::VariableDescriptor& d = area.DescriptorWindow;
    columns.push_back({entry, d.number, d.label != 0, entry > records::kDerivedBase});
    // Entries above kDerivedBase are derived variables; their cells are protected below, as their
    // values are computed and not typed.
    ++area.visible_variables;
    ansm_.SetFieldMode(Field(name), kInputMode);
    ansm_.SetFieldText(Field(name), HeaderText(k, records::FieldText(d.name)));
  }
  for (uint16_t line = 1; line <= VisibleObservations(); ++line) {
    const uint16_t observation = ObservationAt(line);
    // The variable stays as it is: the cells are read by value number, so one selection serves the
    // whole line.
    if (observation != 0) Select(observation, selected_entry_);
    for (uint16_t k = 0; k < VisibleVariables(); ++k) {
      const Column& column = columns[k];
      const uint16_t field = Field({line, k});
      if (observation == 0 || column.entry == 0) {
        ansm_.SetFieldText(field, "");
        ansm_.SetFieldMode(field, kProtect);
        continue;
      }
      ansm_.SetFieldMode(field, column.derived ? kProtect : kInputMode);
      ansm_.SetFieldText(field, ValueText(column.number, column.label));
    }
  }
  // Last, because the loop above has just put the stored values into these same fields.
  for (const auto& [field, text] : marks_) ansm_.SetFieldText(field, text);
}

void DataEditor::StoreTyped(Cell cell, const std::string& text) {
  const uint16_t entry = EntryAt(cell.column);
  const uint16_t observation = ObservationAt(cell.line);
  if (entry == 0 || observation == 0 || entry > records::kDerivedBase) return;
  Select(observation, entry);
  const records::VariableDescriptor& d = definition_.Get().DescriptorWindow;
  const uint16_t field = Field(cell);
  if (d.label != 0) {
    // Room for two tokens lets a second word show in the count: "NEW YORK" is refused, not cut to
    // its first word.
    std::array<text::Token, 2> tokens{};
    if (conver_.ScanTokens(text, tokens) != 1) {
      marks_.push_back({field, std::string(kNotALabel)});
      return;
    }
    // A number typed for a label is the label of its text.
    text::Token label = tokens[0];
    if (records::IsNumber(label)) {
      // Takes the text without its outer blanks: in " 1990 " the first character is at 1 and the
      // last at 4, so 4 + 1 - 1 = 4 characters, "1990".
      const size_t start = text.find_first_not_of(' ');
      label = records::TextCell(text.substr(start, text.find_last_not_of(' ') + 1 - start));
    }
    access_.StoreLabel(label);
  } else {
    std::array<float, 2> values{};
    std::array<text::Token, 2> tokens{};
    // One number and nothing else: a word next to it is no value either.
    if (conver_.ScanTokens(text, tokens) != 1 || !records::IsNumber(tokens[0]) ||
        conver_.ScanReals(text, values) != 1) {
      marks_.push_back({field, std::string(kNotANumber)});
      return;
    }
    access_.StoreValue(values[0]);
  }
}

void DataEditor::TakeValues(std::span<const TypedValue> values) {
  selected_observation_ = selected_entry_ = 0;
  marks_.clear();
  // A set, so that ten cells typed in one column cost a single pass over its observations.
  std::set<uint16_t> edited;
  for (const TypedValue& value : values) {
    const uint16_t entry = EntryAt(value.cell.column);
    StoreTyped(value.cell, value.text);
    edited.insert(entry);
  }
  if (edited.empty()) return;
  for (const uint16_t entry : edited) UpdateStatistics(entry);
  // Once, after all values are stored, so that no derived variable is computed from a half-taken
  // page.
  transforms_.RecomputeVariables();
  // UpdateStatistics selects through access_ directly, so the remembered selection no longer
  // holds.
  selected_observation_ = selected_entry_ = 0;
}

void DataEditor::UpdateStatistics(uint16_t entry) {
  records::WorkArea& area = definition_.Get();
  access_.SelectVariable(entry);
  const uint16_t number = area.DescriptorWindow.number;
  const bool label = area.DescriptorWindow.label != 0;
  runtime::Moments moments;
  std::string lowest, highest;
  // Runs over all observations of the data set, not only those in use, so the statistics do not
  // depend on the current selection.
  for (uint16_t n = 1; n <= area.ObservationCount; ++n) {
    access_.SelectObservation(n);
    const text::Token cell = access_.CellOf(number);
    if (label) {
      const std::string text = records::TextOf(cell);
      // The first observation sets both ends; otherwise the empty starting text would stay the
      // lowest. The order is by character, so "B10" comes before "B9".
      if (n == 1 || text < lowest) lowest = text;
      if (n == 1 || text > highest) highest = text;
      continue;
    }
    moments.Add(records::RealOf(cell));
  }
  records::VariableDescriptor& d = area.DescriptorWindow;
  if (label) {
    records::SetFieldText(d.lowest_label, lowest);
    records::SetFieldText(d.highest_label, highest);
  } else {
    workarea::SetStatistics(d, moments);
  }
}

bool DataEditor::LineCommands(std::span<std::string> cells) { return access_.LineCommands(cells); }

bool DataEditor::Scroll(bool forward) {
  records::WorkArea& area = definition_.Get();
  // Transposed decides which direction the keys move: through the variables when it is set, else
  // through the observations.
  const bool variables = area.Transposed != 0;
  uint16_t offset = variables ? area.variable_scroll_offset : area.observation_scroll_offset;
  const uint16_t count = variables ? area.ListLength : area.UsedObservations;
  const uint16_t page = variables ? VisibleVariables() : VisibleObservations();
  const Pager pager{page, 0};
  offset = forward ? pager.Forward(offset, count) : pager.Back(offset);
  // Compared before the new offset is stored; FALSE means the page was already at its end and
  // stays the same.
  const bool moved =
      offset != (variables ? area.variable_scroll_offset : area.observation_scroll_offset);
  (variables ? area.variable_scroll_offset : area.observation_scroll_offset) = offset;
  return moved;
}

void DataEditor::SortByCursor() {
  const std::optional<Cell> cell = CursorCell();
  if (!cell) return;
  // Only the cursor's column counts, so the sort works from any line; an empty column leaves the
  // order alone.
  const uint16_t entry = EntryAt(cell->column);
  if (entry == 0) return;
  definition_.Get().sort_variable = entry;
  access_.SelectObservations();
}

void DataEditor::Save() { output_.WriteDataSet(); }

void DataEditor::WriteCsv() {
  table_output_.WriteData(dataset::ListSelection(memory_, definition_.Get()));
}

void DataEditor::Chart(uint16_t exit) {
  // Without a chart procedure the command does nothing.
  if (draw_chart_) draw_chart_(exit);
}

// The qualified name is needed: a plain Quit would find this method and not the function.
void DataEditor::Quit() { charteditor::Quit(ansm_, access_.edited(), termination_); }

TableScreen::Next DataEditor::Command(uint16_t exit) {
  switch (exit) {
    case kSort:
      // Marks belong to fields, not to observations; after a sort they would stand on other
      // observations' values.
      marks_.clear();
      SortByCursor();
      return Next::kFillGrid;
    case kBack:
    case kPageBack:
    case kFarBack:
      // The marks go only when the page has moved. At the first page a refused text stays marked
      // in its cell.
      if (Scroll(false)) marks_.clear();
      return Next::kFillGrid;
    case kForward:
    case kPageForward:
    case kFarForward:
      if (Scroll(true)) marks_.clear();
      return Next::kFillGrid;
    default:
      return Next::kNoCommand;
  }
}

}  // namespace qv::charteditor
