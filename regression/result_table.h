// The result table (panel 3) of the regression program in bootstrap mode:
// one grid line per replication, one cell per coefficient. Grid line 0
// holds the names of the regressors shown (its leading cell the list
// length), then "constant" when the model has one, grid line i the
// coefficients of replication first row + i (its leading cell the
// replication's number). Transposed (command 4) the panel runs the grid
// lines down the screen and the scroll commands swap.
//
// The names are line commands, as on the variable panel; the coefficients
// are the replications' results: the cursor goes onto them, but what is
// typed over one is not taken. The table reads
// nothing past its data: a chart asked for a line past the replications or
// a cell past the regressors (the constant's included) gives message 90.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "charteditor/csv_table_output.h"
#include "charteditor/data_set_output.h"
#include "charteditor/panels.h"
#include "charteditor/table_screen.h"
#include "modules/ansm.h"
#include "platform/machine/memory.h"
#include "regression/qv_reg_lib.h"
#include "runtime/termination.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::regression {

inline constexpr uint16_t kResultKeys = 81;
inline constexpr uint16_t kReplicationsHelp = 83;
inline constexpr uint16_t kNotARegressor = 90;
inline constexpr uint16_t kReplicationBase = 768;

// Draws the chart of `kind` (0 the current selection, 768 + j the
// distribution of coefficient j) with the chart module's mode flag, and
// shows why it cannot when it cannot.
using RegressionChart = std::function<void(uint16_t kind, bool mode)>;

// The texts of the regression program's cells: a REAL in `width`
// characters with `precision` digits (FormatReals), a count right-aligned
// in `width` characters.
std::string RealText(text::ConverToken& conver, float value, uint16_t width, uint16_t precision);
std::string CountText(text::ConverToken& conver, uint16_t count, uint16_t width);

class ResultTable final : public charteditor::TableScreen {
 public:
  ResultTable(platform::Memory& memory, modules::ANSM& ansm, charteditor::Panels& panels,
              text::ConverToken& conver, runtime::Termination& termination,
              workarea::QvDefinition& definition, workarea::WorkAreaAccess& access,
              charteditor::DataSetOutput& output, charteditor::CsvTableOutput& table_output,
              QvRegLib& reglib, RegressionChart chart);

  // The first replication and coefficient shown go back to the first.
  void ResetScroll() { first_row_ = first_column_ = 0; }
  // Shows the table until the user leaves it (command 3); commands 13 and
  // 23 end the program.
  void Show() { Run(); }

 private:
  void PreparePanel() override;
  void FillGrid() override;
  // A replication's coefficients are the results of its resample: what is
  // typed over one is not taken, and the grid shows it again.
  void TakeValues(std::span<const TypedValue>) override {}
  bool TakesCommand(uint16_t column) const override;
  bool LineCommands(std::span<std::string> cells) override;
  void Save() override;
  void WriteCsv() override;
  // The fit of the replication in the cursor's line.
  void Chart(uint16_t exit) override;
  void Quit() override;
  // A replication's fit charted here gives way to the fit the panel shows:
  // that of the mean coefficients.
  void Leave() override;
  Next Command(uint16_t exit) override;

  // The table as CSV rows: a header of "replication" and the regressors'
  // names, then each replication's number and coefficients.
  charteditor::CsvRows CsvTable();
  // The list position (from 1) of cell k of a line, 0 for the leading cell
  // and past the regressors.
  uint16_t PositionAt(uint16_t cell) const;
  // The replication of grid line g, 0 for the header and past the count.
  uint16_t ReplicationAt(uint16_t line) const;
  // The distribution of the coefficient in the cursor's cell.
  void ChartCursorCoefficient(bool mode);
  // Rows are replications and columns coefficients; transposed, the scroll
  // commands swap.
  void Scroll(bool rows, bool forward);

  platform::Memory& memory_;
  text::ConverToken& conver_;
  runtime::Termination& termination_;
  workarea::WorkAreaAccess& access_;
  charteditor::DataSetOutput& output_;
  charteditor::CsvTableOutput& table_output_;
  QvRegLib& reglib_;
  RegressionChart chart_;
  uint16_t first_row_ = 0;           // replications before the first shown
  uint16_t first_column_ = 0;        // coefficients before the first shown
  bool replication_fitted_ = false;  // "estimate" holds a replication's fit
};

}  // namespace qv::regression
