// The statistics page of the regression program (panel 3, shown only):
// one line per regressor with its coefficient, standard error, t value and
// Pr(>|t|) and, after a bootstrap, its 95% percentile interval; then the
// residual standard error, the uncentred R^2 (centred, and labelled so, when
// the model has a constant term, whose line follows the regressors') and the
// degrees of freedom m - n, n counting every coefficient. The
// statistics are those of regression/fit_statistics over the observations
// in use, with the weights the estimation used; the descriptors keep what
// the estimation left on them. When the coefficients have fewer digits than
// a REAL keeps, the help line says how many can be trusted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "charteditor/csv_table_output.h"
#include "charteditor/panels.h"
#include "modules/ansm.h"
#include "platform/machine/memory.h"
#include "regression/fit_statistics.h"
#include "regression/qv_reg_lib.h"
#include "runtime/termination.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::regression {

inline constexpr uint16_t kStatisticsHeadings = 121;  // "|" between the column headings
inline constexpr uint16_t kFitHeadings = 122;         // residual error, R^2, m - n
inline constexpr uint16_t kCentredFitHeadings = 143;  // the same, R^2 centred
inline constexpr uint16_t kStatisticsHelp = 124;
inline constexpr uint16_t kProbabilityHeading = 133;

class StatisticsPage {
 public:
  StatisticsPage(platform::Memory& memory, modules::ANSM& ansm, charteditor::Panels& panels,
                 text::ConverToken& conver, runtime::Termination& termination,
                 workarea::QvDefinition& definition, workarea::WorkAreaAccess& access,
                 charteditor::CsvTableOutput& table_output, QvRegLib& reglib);

  // The statistics of the current estimation (and bootstrap).
  FitStatistics Compute();
  // Shows the page until the user leaves it (command 3); commands 13 and
  // 23 end the program.
  void Show();

 private:
  static constexpr size_t kCells = 8;
  using Line = std::array<std::string, kCells>;
  std::vector<Line> Lines(const FitStatistics& statistics);
  void Fill(const std::vector<Line>& lines);
  // The name of coefficient j (from 1): its regressor's, or the constant's.
  std::string CoefficientName(uint16_t j);
  // The column headings, Pr(>|t|) among them.
  std::vector<std::string> Headings();
  // The panel, its help line and key hook.
  void Build();
  // The page as CSV rows, its numbers as REALs: the column headings, a row
  // per regressor (empty cells where a statistic is missing), then a row
  // per fit statistic with its name and value.
  charteditor::CsvRows CsvTable(const FitStatistics& statistics);

  platform::Memory& memory_;
  modules::ANSM& ansm_;
  charteditor::Panels& panels_;
  text::ConverToken& conver_;
  runtime::Termination& termination_;
  workarea::QvDefinition& definition_;
  workarea::WorkAreaAccess& access_;
  charteditor::CsvTableOutput& table_output_;
  QvRegLib& reglib_;
  uint16_t first_ = 0;  // lines before the first shown
};

}  // namespace qv::regression
