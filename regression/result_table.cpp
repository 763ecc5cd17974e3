/*
 * Shows the bootstrap replications of a regression as a scrolling grid, a line for each
 * replication and a cell for each coefficient, and charts, saves or exports them. The scroll
 * offsets first_row_ and first_column_ tie the grid to the data: ReplicationAt and PositionAt turn
 * a line or cell into a number from 1, with 0 for none, and both the filling and the charts go
 * through them. Names and values are read through the work area, so a variable or replication must
 * be selected first. Charting a replication replaces the fitted values in "estimate" until Leave
 * computes the general fit again.
 */
#include "regression/result_table.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "charteditor/pager.h"
#include "records/record_text.h"
#include "records/work_area.h"

namespace qv::regression {
namespace {

constexpr charteditor::TableStyle kResultTableStyle = {
    .name_help_style = 4,
    .values_help = kReplicationsHelp,
    .values_help_style = 20,
    .first_value_cell = 1,  // after the replication's number
    .longest_text = std::string::npos};
constexpr uint16_t kValueWidth = 9;
constexpr uint16_t kValuePrecision = 4;
constexpr uint16_t kCountWidth = 7;
constexpr uint16_t kProtect = 0;
constexpr uint16_t kInputMode = 2;

// The table's own commands.
enum ResultTableExit : uint16_t {
  kDistribution = 6,
  kRowsBack = 7,
  kRowsForward = 8,
  kColumnsBack = 9,
  kColumnsForward = 10,
  // From here on each code is ten above its counterpart. The column codes act alike in both forms,
  // but Command passes the distribution chart a different mode for each.
  kDistributionAgain = 16,
  kColumnsBackAgain = 19,
  kColumnsForwardAgain = 20,
};

}  // namespace

ResultTable::ResultTable(platform::Memory& memory, modules::ANSM& ansm, charteditor::Panels& panels,
                         text::ConverToken& conver, runtime::Termination& termination,
                         workarea::QvDefinition& definition, workarea::WorkAreaAccess& access,
                         charteditor::DataSetOutput& output,
                         charteditor::CsvTableOutput& table_output, QvRegLib& reglib,
                         RegressionChart chart)
    : TableScreen(ansm, panels, definition, kResultTableStyle),
      memory_(memory),
      conver_(conver),
      termination_(termination),
      access_(access),
      output_(output),
      table_output_(table_output),
      reglib_(reglib),
      chart_(std::move(chart)) {}

// The leading cell holds the replication's number, so it has no coefficient. The sum is compared
// before it is narrowed to 16 bits. With first_column_ 2 and 5 coefficients, cell 3 gives position
// 5 and cell 4 gives 0.
uint16_t ResultTable::PositionAt(uint16_t cell) const {
  const uint32_t position = first_column_ + cell;
  return cell == 0 || position > reglib_.coefficient_count() ? 0 : static_cast<uint16_t>(position);
}

uint16_t ResultTable::ReplicationAt(uint16_t line) const {
  const uint32_t replication = first_row_ + line;
  return line == 0 || replication > definition_.Get().BootstrapCount
             ? 0
             : static_cast<uint16_t>(replication);
}

// The buffer has one char more than the field, and the string is built from exactly width chars,
// so that extra char never reaches the screen.
std::string RealText(text::ConverToken& conver, float value, uint16_t width, uint16_t precision) {
  std::vector<char> text(width + 1u, '\0');
  conver.FormatReals(std::span<const float>(&value, 1), width, precision, text);
  return std::string(text.data(), width);
}

std::string CountText(text::ConverToken& conver, uint16_t count, uint16_t width) {
  std::vector<char> text(width + 1u, '\0');
  // The formatter takes signed integers: a count above 32767 would come out negative. Replication
  // numbers stay below that, as a bootstrap makes at most 10000.
  const auto value = static_cast<int16_t>(count);
  conver.FormatIntegers(std::span<const int16_t>(&value, 1), width, text);
  return std::string(text.data(), width);
}

// The whole table whatever the scroll offsets: a heading row, then a row for each replication. 512
// replications of 2 regressors and a constant give 513 rows of 4 cells.
charteditor::CsvRows ResultTable::CsvTable() {
  const records::WorkArea& area = definition_.Get();
  charteditor::CsvRows rows(1);
  rows[0].push_back(dataset::CsvText("replication"));
  for (uint16_t j = 1; j <= reglib_.regressor_count(); ++j) {
    access_.SelectVariable(access_.ListEntry(j));
    rows[0].push_back(dataset::CsvText(records::FieldText(area.DescriptorWindow.name)));
  }
  // The constant's heading must come last, because its coefficient is item n + 1 of every
  // replication and the rows below run up to coefficient_count.
  if (reglib_.model_constant()) rows[0].push_back(dataset::CsvText(kConstantName));
  for (uint16_t b = 1; b <= area.BootstrapCount; ++b) {
    access_.SelectReplication(b);
    std::vector<dataset::CsvCell>& row = rows.emplace_back();
    row.push_back(dataset::CsvValue(b));
    for (uint16_t j = 1; j <= reglib_.coefficient_count(); ++j)
      row.push_back(
          dataset::CsvValue(access_.ValueOf(static_cast<uint16_t>(kReplicationBase + j))));
  }
  return rows;
}

void ResultTable::PreparePanel() {
  panels_.ShowKeys(ansm_.MessageText(kResultKeys, ""));
  ansm_.SetFieldText(charteditor::kHelpField, ansm_.MessageText(kReplicationsHelp, ""));
}

void ResultTable::FillGrid() {
  records::WorkArea& area = definition_.Get();
  ansm_.SetFieldText(Field({0, 0}), CountText(conver_, area.ListLength, kCountWidth));
  ansm_.SetFieldMode(Field({0, 0}), kProtect);
  // The value number behind each cell of the lines below; 0 marks a column without a coefficient,
  // which is then left blank and protected.
  std::vector<uint16_t> numbers(CellsPerLine(), 0);
  for (uint16_t k = 1; k < CellsPerLine(); ++k) {
    const uint16_t position = PositionAt(k);
    if (position == 0) {
      ansm_.SetFieldText(Field({0, k}), "");
      ansm_.SetFieldMode(Field({0, k}), kProtect);
      continue;
    }
    // Set before the constant is singled out, so that its column still shows values although its
    // heading takes no input.
    numbers[k] = static_cast<uint16_t>(kReplicationBase + position);
    // The constant term's column, after the regressors', has no variable
    // to take a line command.
    if (position > reglib_.regressor_count()) {
      ansm_.SetFieldText(Field({0, k}), kConstantName);
      ansm_.SetFieldMode(Field({0, k}), kProtect);
      continue;
    }
    access_.SelectVariable(access_.ListEntry(position));
    ansm_.SetFieldMode(Field({0, k}), kInputMode);
    ansm_.SetFieldText(Field({0, k}),
                       HeaderText(k, records::FieldText(area.DescriptorWindow.name)));
  }
  for (uint16_t line = 1; line < GridLines(); ++line) {
    const uint16_t replication = ReplicationAt(line);
    // Selected once for the line; the ValueOf calls of its cells then read this replication.
    if (replication != 0) access_.SelectReplication(replication);
    for (uint16_t k = 0; k < CellsPerLine(); ++k) {
      const uint16_t f = Field({line, k});
      // The cursor goes onto a coefficient (the chart commands read its
      // line and cell), but what is typed there is not taken.
      const bool shown = replication != 0 && k > 0 && numbers[k] != 0;
      ansm_.SetFieldMode(f, shown ? kInputMode : kProtect);
      if (shown)
        ansm_.SetFieldText(
            f, RealText(conver_, access_.ValueOf(numbers[k]), kValueWidth, kValuePrecision));
      else
        ansm_.SetFieldText(
            f, replication != 0 && k == 0 ? CountText(conver_, replication, kCountWidth) : "");
    }
  }
}

bool ResultTable::TakesCommand(uint16_t column) const {
  return PositionAt(column) != 0 && PositionAt(column) <= reglib_.regressor_count();
}

bool ResultTable::LineCommands(std::span<std::string> cells) {
  // The header's cells stand for the positions from the first coefficient
  // shown, as the panel's rows stand for those from its scroll offset: the
  // line commands run with that offset, and "/" scrolls the table.
  records::WorkArea& area = definition_.Get();
  const uint16_t panel_offset = area.variable_scroll_offset;
  area.variable_scroll_offset = first_column_;
  const bool done = access_.LineCommands(cells);
  // The offset is held to the last regressor, so the first heading cell still names a variable:
  // with 3 regressors it is at most 2. This relies on at least one regressor, since 0 - 1 would
  // become 65535 in 16 bits.
  first_column_ = std::min<uint16_t>(area.variable_scroll_offset,
                                     static_cast<uint16_t>(reglib_.regressor_count() - 1));
  area.variable_scroll_offset = panel_offset;
  return done;
}

// Fits the replication on the cursor's line, whichever cell the cursor is in, then charts with 0
// in place of a coefficient's value number. The fit must come first, as it fills "estimate".
void ResultTable::Chart(uint16_t exit) {
  const std::optional<Cell> cell = CursorCell();
  const uint16_t replication = cell ? ReplicationAt(cell->line) : 0;
  if (replication == 0) {
    panels_.Message(kNotARegressor);
    return;
  }
  reglib_.ComputeFit(replication);
  replication_fitted_ = true;
  chart_(0, exit == kChart);
}

// Only the cursor's column counts here, so the heading line serves as well as a replication's.
void ResultTable::ChartCursorCoefficient(bool mode) {
  const std::optional<Cell> cell = CursorCell();
  const uint16_t position = cell ? PositionAt(cell->column) : 0;
  // The charts name a coefficient by its variable: the constant has none.
  if (position == 0 || position > reglib_.regressor_count()) {
    panels_.Message(kNotARegressor);
    return;
  }
  chart_(static_cast<uint16_t>(kReplicationBase + position), mode);
}

// SavedFit describes the fit that "estimate" holds now, so after a replication has been charted
// its coefficients are the ones saved, not the bootstrap means.
void ResultTable::Save() {
  const dataset::SavedCoefficients saved = reglib_.SavedFit();
  output_.WriteDataSet(&saved);
}

void ResultTable::WriteCsv() { table_output_.WriteRows(CsvTable()); }

void ResultTable::Quit() { termination_.Halt(0); }

// Replication 0 stands for the current coefficients, in bootstrap mode the means. The flag spares
// a new fit when no replication was charted.
void ResultTable::Leave() {
  if (replication_fitted_) reglib_.ComputeFit(0);
  replication_fitted_ = false;
}

// When the table is transposed, the row commands move through the coefficients and the column
// commands through the replications, so a command follows the direction seen on the screen.
void ResultTable::Scroll(bool rows, bool forward) {
  const records::WorkArea& area = definition_.Get();
  // Below the heading line, a page of replications keeps its last line in
  // sight; after the leading cell, a page of coefficients moves whole.
  if (rows != (area.Transposed != 0)) {
    const charteditor::Pager pager{static_cast<uint16_t>(GridLines() - 1), 1};
    first_row_ = forward ? pager.Forward(first_row_, area.BootstrapCount) : pager.Back(first_row_);
  } else {
    const charteditor::Pager pager{static_cast<uint16_t>(CellsPerLine() - 1), 0};
    first_column_ = forward ? pager.Forward(first_column_, reglib_.coefficient_count())
                            : pager.Back(first_column_);
  }
}

// Scrolling changes only what the cells hold, so it asks for the grid to be filled again, while a
// chart asks for the whole panel to be built, even when only a message was shown.
charteditor::TableScreen::Next ResultTable::Command(uint16_t exit) {
  switch (exit) {
    case kDistribution:
    case kDistributionAgain:
      ChartCursorCoefficient(exit == kDistribution);
      return Next::kBuildPanel;
    case kRowsBack:
    case kRowsForward:
      Scroll(true, exit == kRowsForward);
      return Next::kFillGrid;
    case kColumnsBack:
    case kColumnsBackAgain:
    case kColumnsForward:
    case kColumnsForwardAgain:
      Scroll(false, exit == kColumnsForward || exit == kColumnsForwardAgain);
      return Next::kFillGrid;
    default:
      return Next::kNoCommand;
  }
}

}  // namespace qv::regression
