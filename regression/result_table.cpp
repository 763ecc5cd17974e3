#include "regression/result_table.h"

#include <algorithm>
#include <array>
#include <span>

#include "charteditor/data_editor.h"
#include "records/record_text.h"
#include "records/work_area.h"

namespace qv::regression {
namespace {

constexpr uint16_t kNameHelp = 22;
constexpr uint16_t kNameHelpStyle = 4;
constexpr uint16_t kReplicationsHelpStyle = 20;
constexpr uint16_t kTitleHelp = 18;
constexpr uint16_t kValueWidth = 9;
constexpr uint16_t kValuePrecision = 4;
constexpr uint16_t kCountWidth = 7;
constexpr uint16_t kProtect = 0;
constexpr uint16_t kInputMode = 2;
constexpr uint16_t kKeptCells = 1;
constexpr uint16_t kKeptLines = 2;

constexpr std::array<std::pair<uint8_t, uint8_t>, 4> kRemaps = {
    {{0xE5, 0xB3}, {0xE6, 0xB4}, {0xBB, 0xB5}, {0xC3, 0xB6}}};

enum Exit : uint16_t {
  kSave = 2,
  kLeave = 3,
  kTranspose = 4,
  kChart = 5,
  kDistribution = 6,
  kRowsBack = 7,
  kRowsForward = 8,
  kColumnsBack = 9,
  kColumnsForward = 10,
  kQuit = 13,
  kChartAgain = 15,
  kDistributionAgain = 16,
  kColumnsBackAgain = 19,
  kColumnsForwardAgain = 20,
  kQuitNow = 23,
};

}  // namespace

uint16_t ScrollRule::Back(uint16_t first) const {
  const uint16_t step = static_cast<uint16_t>(page - kept);
  return first > step + 1 ? static_cast<uint16_t>(first - step) : 0;
}

uint16_t ScrollRule::Forward(uint16_t first, uint16_t total) const {
  if (page >= total) return first;
  const uint16_t step = static_cast<uint16_t>(page - kept);
  const uint32_t next = uint32_t{first} + page + kept < uint32_t{total} + 1u
                            ? uint32_t{first} + step
                            : uint32_t{total} + kept - page;
  return static_cast<uint16_t>(std::max<uint32_t>(first, next));
}

ResultTable::ResultTable(platform::Memory& memory, modules::ANSM& ansm, charteditor::Panels& panels,
                         text::ConverToken& conver, runtime::Termination& termination,
                         workarea::QvDefinition& definition, workarea::WorkAreaAccess& access,
                         charteditor::DataSetOutput& output,
                         charteditor::CsvTableOutput& table_output, QvRegLib& reglib,
                         RegressionChart chart)
    : memory_(memory),
      ansm_(ansm),
      panels_(panels),
      conver_(conver),
      termination_(termination),
      definition_(definition),
      access_(access),
      output_(output),
      table_output_(table_output),
      reglib_(reglib),
      chart_(std::move(chart)) {}

uint16_t ResultTable::Cells() const { return definition_.Get().fields_per_line; }
uint16_t ResultTable::Lines() const { return definition_.Get().grid_lines; }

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

std::string RealText(text::ConverToken& conver, float value, uint16_t width, uint16_t precision) {
  std::vector<char> text(width + 1u, '\0');
  conver.FormatReals(std::span<const float>(&value, 1), width, precision, text);
  return std::string(text.data(), width);
}

std::string CountText(text::ConverToken& conver, uint16_t count, uint16_t width) {
  std::vector<char> text(width + 1u, '\0');
  const auto value = static_cast<int16_t>(count);
  conver.FormatIntegers(std::span<const int16_t>(&value, 1), width, text);
  return std::string(text.data(), width);
}

charteditor::CsvRows ResultTable::CsvTable() {
  const records::WorkArea& area = definition_.Get();
  charteditor::CsvRows rows(1);
  rows[0].push_back(dataset::CsvText("replication"));
  for (uint16_t j = 1; j <= reglib_.regressor_count(); ++j) {
    access_.SelectVariable(access_.ListEntry(j));
    rows[0].push_back(dataset::CsvText(records::FieldText(area.DescriptorWindow.name)));
  }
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

void ResultTable::Build() {
  panels_.BuildPanel(charteditor::Layout::kDataTable);
  panels_.ShowKeys(ansm_.MessageText(kResultKeys, ""));
  ansm_.SetFieldText(charteditor::kHelpField, ansm_.MessageText(kReplicationsHelp, ""));
  commands_.assign(Cells(), std::string());
  commands_typed_ = false;
  FillGrid();
  ansm_.SetFieldCursor(static_cast<uint16_t>(Cells() + 2), 1, 0);
  ansm_.SetKeyHook([this](uint8_t& key) { KeyHook(key); });
}

void ResultTable::FillGrid() {
  records::WorkArea& area = definition_.Get();
  const auto field = [&](uint16_t line, uint16_t cell) {
    return static_cast<uint16_t>(line * Cells() + cell + 1);
  };
  ansm_.SetFieldText(field(0, 0), CountText(conver_, area.ListLength, kCountWidth));
  ansm_.SetFieldMode(field(0, 0), kProtect);
  std::vector<uint16_t> numbers(Cells(), 0);
  for (uint16_t k = 1; k < Cells(); ++k) {
    const uint16_t position = PositionAt(k);
    if (position == 0) {
      ansm_.SetFieldText(field(0, k), "");
      ansm_.SetFieldMode(field(0, k), kProtect);
      continue;
    }
    numbers[k] = static_cast<uint16_t>(kReplicationBase + position);
    // The constant term's column, after the regressors', has no variable
    // to take a line command.
    if (position > reglib_.regressor_count()) {
      ansm_.SetFieldText(field(0, k), kConstantName);
      ansm_.SetFieldMode(field(0, k), kProtect);
      continue;
    }
    access_.SelectVariable(access_.ListEntry(position));
    ansm_.SetFieldMode(field(0, k), kInputMode);
    ansm_.SetFieldText(field(0, k), commands_[k].empty()
                                        ? records::FieldText(area.DescriptorWindow.name)
                                        : commands_[k]);
  }
  for (uint16_t line = 1; line < Lines(); ++line) {
    const uint16_t replication = ReplicationAt(line);
    if (replication != 0) access_.SelectReplication(replication);
    for (uint16_t k = 0; k < Cells(); ++k) {
      const uint16_t f = field(line, k);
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

bool ResultTable::CursorCell(uint16_t& line, uint16_t& cell) {
  const uint16_t field = ansm_.CurrentField();
  if (field == 0 || field > Lines() * Cells()) return false;
  line = static_cast<uint16_t>((field - 1) / Cells());
  cell = static_cast<uint16_t>((field - 1) % Cells());
  return true;
}

void ResultTable::KeyHook(uint8_t& key) {
  if (key == modules::kHelpKey) {
    uint16_t line = 0, cell = 0;
    if (!CursorCell(line, cell))
      ansm_.MessageWindow(kTitleHelp, "");
    else if (line == 0)
      ansm_.MessageWindow(kNameHelp, "", kNameHelpStyle);
    else
      ansm_.MessageWindow(kReplicationsHelp, "", kReplicationsHelpStyle);
    key = 0;
    return;
  }
  for (const auto& [from, to] : kRemaps)
    if (key == from) {
      key = to;
      return;
    }
}

void ResultTable::TakeChanges(uint16_t first_changed) {
  records::WorkArea& area = definition_.Get();
  for (uint16_t field = first_changed; field != 0;) {
    const uint16_t number = field;
    std::string text = ansm_.ChangedField(field);
    if (number == charteditor::kTitleField) {
      records::SetFieldText(area.TitleText,
                            std::string_view(text).substr(0, records::kTitleLength - 1));
      continue;
    }
    // Only the header's names take text: a replication's coefficients are
    // the results of its resample, drawn again as they are.
    if (number > Cells()) {
      typed_over_ = true;
      continue;
    }
    commands_[number - 1u] = text;
    commands_typed_ = true;
  }
}

void ResultTable::RunLineCommands() {
  // The header's cells stand for the positions from the first coefficient
  // shown, as the panel's rows stand for those from its scroll offset: the
  // line commands run with that offset, and "/" scrolls the table.
  records::WorkArea& area = definition_.Get();
  std::vector<std::string> cells;
  for (uint16_t k = 1;
       k < Cells() && PositionAt(k) != 0 && PositionAt(k) <= reglib_.regressor_count(); ++k)
    cells.push_back(commands_[k]);
  const uint16_t panel_offset = area.variable_scroll_offset;
  area.variable_scroll_offset = first_column_;
  const bool done = access_.LineCommands(cells);
  first_column_ = std::min<uint16_t>(area.variable_scroll_offset,
                                     static_cast<uint16_t>(reglib_.regressor_count() - 1));
  area.variable_scroll_offset = panel_offset;
  for (size_t k = 0; k < cells.size(); ++k) commands_[k + 1] = done ? std::string() : cells[k];
}

void ResultTable::ChartCursorReplication(bool mode) {
  uint16_t line = 0, cell = 0;
  const uint16_t replication = CursorCell(line, cell) ? ReplicationAt(line) : 0;
  if (replication == 0) {
    panels_.Message(kNotARegressor);
    return;
  }
  reglib_.ComputeFit(replication);
  replication_fitted_ = true;
  chart_(0, mode);
}

void ResultTable::ChartCursorCoefficient(bool mode) {
  uint16_t line = 0, cell = 0;
  const uint16_t position = CursorCell(line, cell) ? PositionAt(cell) : 0;
  // The charts name a coefficient by its variable: the constant has none.
  if (position == 0 || position > reglib_.regressor_count()) {
    panels_.Message(kNotARegressor);
    return;
  }
  chart_(static_cast<uint16_t>(kReplicationBase + position), mode);
}

void ResultTable::Show() {
  Build();
  for (;;) {
    records::WorkArea& area = definition_.Get();
    uint16_t changed = 0, first_changed = 0, exit = 0;
    ansm_.Edit(changed, first_changed, exit);
    if (changed != 0) TakeChanges(first_changed);
    bool redraw = typed_over_;
    typed_over_ = false;
    if (commands_typed_) {
      commands_typed_ = false;
      RunLineCommands();
      redraw = true;
    }
    // Rows are replications and columns coefficients; transposed, the
    // scroll commands swap.
    const auto scroll = [&](bool rows, bool forward) {
      if (rows != (area.Transposed != 0)) {
        const ScrollRule rule{Lines(), kKeptLines};
        first_row_ =
            forward ? rule.Forward(first_row_, area.BootstrapCount) : rule.Back(first_row_);
      } else {
        const ScrollRule rule{Cells(), kKeptCells};
        first_column_ = forward ? rule.Forward(first_column_, reglib_.coefficient_count())
                                : rule.Back(first_column_);
      }
    };
    switch (exit) {
      case 0:
      case 1:
        break;
      case kSave: {
        const dataset::SavedCoefficients saved = reglib_.SavedFit();
        output_.WriteDataSet(&saved);
        Build();
        continue;
      }
      case charteditor::kWriteCsvCommand:
        table_output_.WriteRows(CsvTable());
        Build();
        continue;
      case kLeave:
        // A replication's fit charted here gives way to the fit the panel
        // shows: that of the mean coefficients.
        if (replication_fitted_) reglib_.ComputeFit(0);
        replication_fitted_ = false;
        return;
      case kTranspose:
        area.Transposed = area.Transposed != 0 ? 0 : 1;
        Build();
        continue;
      case kChart:
      case kChartAgain:
        ChartCursorReplication(exit == kChart);
        Build();
        continue;
      case kDistribution:
      case kDistributionAgain:
        ChartCursorCoefficient(exit == kDistribution);
        Build();
        continue;
      case kRowsBack:
      case kRowsForward:
        scroll(true, exit == kRowsForward);
        redraw = true;
        break;
      case kColumnsBack:
      case kColumnsBackAgain:
      case kColumnsForward:
      case kColumnsForwardAgain:
        scroll(false, exit == kColumnsForward || exit == kColumnsForwardAgain);
        redraw = true;
        break;
      case kQuit:
      case kQuitNow:
        termination_.Halt(0);
      default:
        panels_.Message(charteditor::kNoCommandOnKey);
        break;
    }
    if (redraw) FillGrid();
  }
}

}  // namespace qv::regression
