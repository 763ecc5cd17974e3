#include "programs/qv_regres/qv_regres.h"

#include <algorithm>

#include "definitions/screen_lines.h"
#include "interfaces/key_codes.h"
#include "records/record_text.h"
#include "records/work_area.h"

namespace qv::programs {
namespace {

constexpr uint16_t kImageParagraphs = 0x1800;
constexpr std::string_view kOwnName = "QVREGRES";
constexpr uint8_t kNotFromTheEditorExitCode = 1;

// Messages.
constexpr uint16_t kLeaveQuestion = 10;
constexpr uint16_t kNoBootstrap = 89;
constexpr uint16_t kNotFromTheEditor = 120;
constexpr uint16_t kPanelKeys = 125;
// What the panel's commands do, "N:what" each, for the keys screen.
constexpr uint16_t kFirstKeyUse = 217, kLastKeyUse = 224;

// The panel's help-key hook and the codes it turns into commands 27
// (program menu) and 28 (shell).
constexpr uint16_t kRoleHelp = 21;
constexpr uint16_t kRoleHelpStyle = 3;
constexpr charteditor::KeyRemap kRemaps[] = {
    {qv::interfaces::kShiftF9Code, qv::interfaces::kCommand27Code},
    {qv::interfaces::kF9Code, qv::interfaces::kCommand28Code}};

constexpr uint16_t kCountWidth = 7;
constexpr uint16_t kResultWidth = 10;
constexpr uint16_t kResultPrecision = 4;
constexpr uint16_t kResultColumn = 6;
constexpr uint16_t kProtect = 0;
constexpr uint16_t kInputMode = 1;
constexpr uint16_t kReplaceMode = 2;

// The constant term's option on the format line, between the chart type and
// the chart classes (field 253, which starts after it): a label and a
// letter, Y or N.
constexpr uint16_t kConstantLabelField = 249, kConstantField = 248;
constexpr uint16_t kConstantLabel = 141, kConstantHelp = 142, kConstantHelpStyle = 19;
constexpr uint16_t kCountLabel = 212, kResultsHeading = 213;
constexpr uint16_t kConstantLabelColumn = 18, kConstantLabelWidth = 8, kConstantColumn = 27;
constexpr uint16_t kClassesColumn = 29, kClassesWidth = 52;
// The constant's row: its value, 1, as minimum, mean and maximum.
constexpr uint16_t kStatisticWidth = 9;
constexpr uint16_t kStatisticCells = 3;

enum Exit : uint16_t {
  kSave = 2,
  kBack = 3,
  kLeaveBootstrap = 4,
  kChart = 5,
  kTable = 6,
  kBootstrap = 7,
  kDistribution = 8,
  kPageBack = 9,
  kPageForward = 10,
  kQuit = 13,
  kChartAgain = 15,
  kStatistics = 16,
  kProgramMenu = 17,
  kDistributionAgain = 18,
  kMenuKey = 27,
  kShell = 28,
};

}  // namespace

QvRegression::QvRegression(platform::ImageSpace& space)
    : charteditor::EditorModules(
          space,
          charteditor::MainScreenRules{
              [this](uint16_t field, std::string_view text) { return TakeOwnField(field, text); },
              [this](uint16_t position, uint16_t) {
                return reglib.bootstrap_mode() && position <= reglib.regressor_count();
              },
              [] { return true; }},
          [this](uint16_t code) { DrawChart(0, code == kChart); }),
      random(space),
      reglib(space, core.console, core.termination, core.storage, stores.escalier, definition,
             access, random, links.ansm, core.deceiver),
      result_table(memory, links.ansm, panels, links.conver_token, core.termination, definition,
                   access, output, table_output, reglib,
                   [this](uint16_t kind, bool mode) { DrawChart(kind, mode); }),
      statistics(memory, links.ansm, panels, links.conver_token, core.termination, definition,
                 access, table_output, reglib),
      panel(*this, *this, kRemaps),
      commands_{
          {kSave, [this] { Save(); }},
          {kBack, [this] { BackToEditor(); }},
          {kLeaveBootstrap, [this] { reglib.LeaveBootstrap(); }},
          {kChart,
           [this] {
             DrawChart(0, true);
             panel.Show();
           }},
          {kChartAgain,
           [this] {
             DrawChart(0, false);
             panel.Show();
           }},
          {kTable, [this] { ShowTable(); }},
          {kBootstrap, [this] { Bootstrap(); }},
          {kDistribution, [this] { ChartDistribution(true); }},
          {kDistributionAgain, [this] { ChartDistribution(false); }},
          {kPageBack, [this] { panel.Page(false); }},
          {kPageForward, [this] { panel.Page(true); }},
          {kStatistics,
           [this] {
             statistics.Show();
             panel.Show();
           }},
          {kProgramMenu, [this] { ProgramMenu(); }},
          {kMenuKey, [this] { ProgramMenu(); }},
          {kShell, [this] { panel.Shell(); }},
          {kQuit, [this] { Quit(); }, true},
      } {}

void QvRegression::Main() {
  TakeRun();
  CheckRoles();
  reglib.EstimateRegression();
  Estimated();
  bootstrap_asked_ = Area().BootstrapCount;
  result_table.ResetScroll();
  panel.Run(commands_);
  core.termination.Halt(0);
}

void QvRegression::TakeRun() {
  // The stores made here outlive the program.
  panel.TakeRun();
  const records::LoaderBlock& block = core.deceiver.Block();
  if (block.work_area.IsNil() || block.ChartSettingsPointer.IsNil()) {
    // On a line of its own, after the start-up's progress line.
    core.console.WriteLn();
    core.message.ShowMessage(kNotFromTheEditor);
    core.termination.Halt(kNotFromTheEditorExitCode);
  }
  panel.AttachChart();
}

void QvRegression::CheckRoles() {
  const records::WorkArea& area = Area();
  // What the estimation cannot take, as the chart editor refuses it.
  regression::InputRefusal refusal{regression::RefuseRoles(area), ""};
  if (refusal.message == 0) refusal = regression::RefuseInputs(area, access);
  if (refusal.message == 0) return;
  Ansm().MessageWindow(refusal.message, refusal.text);
  Ansm().EndScreen();
  Ansm().ReleaseDisplay();
  core.deceiver.ChainProgram(regression::kEditorProgram);
}

// After an estimation: the regressors, the dependent variable and
// "estimate" stay where the estimation reads them.
void QvRegression::Estimated() {
  access.FixPositions(static_cast<uint16_t>(reglib.regressor_count() + 2));
}

// A range or sort order typed on the panel changes the observations the
// estimation used (a role taken away may take the weight): the work area
// goes back to the chart editor's, takes the new sort variable, weight
// and selection of observations, and is estimated again.
void QvRegression::EstimateAgain() {
  records::WorkArea& area = Area();
  const uint16_t sort = area.sort_variable;
  const uint16_t weight = area.WeightVariable;
  reglib.Restore();
  if (sort != 0) area.sort_variable = sort;
  area.WeightVariable = weight;
  access.SelectObservations();
  reglib.EstimateRegression();
  Estimated();
}

// The data table; values typed there are new inputs of the estimation,
// which is made again on them.
void QvRegression::EditData() {
  const uint32_t edits_before = access.edits();
  data_editor.DataTableEditor();
  if (access.edits() != edits_before) EstimateAgain();
}

// The constant term's option on the format line and the program's keys on
// the help line.
void QvRegression::ShowOwnFields() {
  DefineConstantFields();
  panels.ShowKeys(Ansm().MessageText(kPanelKeys, ""));
  for (uint16_t n = kFirstKeyUse; n <= kLastKeyUse; ++n)
    panels.DescribeKey(Ansm().MessageText(n, ""));
}

// The constant term's option on the format line; with the constant in the
// model the table's last grid line is kept for its row, so the variables
// have one line less.
void QvRegression::DefineConstantFields() {
  records::WorkArea& area = Area();
  const auto line = static_cast<uint16_t>(area.grid_lines + 2);
  definitions::DefineLineField(Ansm(), charteditor::kClassField, line, kClassesColumn,
                               kClassesWidth, kInputMode, 0);
  definitions::DefineLineField(Ansm(), kConstantLabelField, line, kConstantLabelColumn,
                               kConstantLabelWidth, kProtect, 0);
  definitions::DefineLineField(Ansm(), kConstantField, line, kConstantColumn, 1, kReplaceMode, 0);
  Ansm().SetFieldText(kConstantLabelField, Ansm().MessageText(kConstantLabel, ""));
  if (reglib.model_constant()) area.grid_lines = static_cast<uint16_t>(area.grid_lines - 1);
}

// The table of the variables, field 251 the bootstrap count, and column
// 6 the results.
void QvRegression::FillPanel() {
  fields.Fill();
  // The labels of what the panel shows otherwise than the main screen.
  Ansm().SetFieldText(charteditor::kFormatLabelField, Ansm().MessageText(kCountLabel, ""));
  Ansm().SetFieldText(charteditor::kClassColumn, Ansm().MessageText(kResultsHeading, ""));
  Ansm().SetFieldText(charteditor::kFormatField,
                      regression::CountText(links.conver_token, bootstrap_asked_, kCountWidth));
  // A count typed there takes the place of the one shown.
  Ansm().SetFieldMode(charteditor::kFormatField, kReplaceMode);
  Ansm().SetFieldText(kConstantField, reglib.constant() ? "Y" : "N");
  ShowResults();
  // The observations in use, or the warning that the coefficients have
  // fewer digits than a REAL keeps.
  panels.ShowObservationsInUse();
  if (const auto warning = reglib.FewDigitsWarning())
    Ansm().SetFieldText(charteditor::kHelpField, *warning);
  ShowConstant();
}

// The constant term's row: after the list when the list ends on the
// page, else on the line kept for it below the variables. Its cells are
// shown only.
void QvRegression::ShowConstant() {
  if (!reglib.model_constant()) return;
  records::WorkArea& area = Area();
  const uint16_t kept = area.grid_lines;  // the line below the variables
  const auto row = static_cast<uint16_t>(
      std::min<uint32_t>(area.ListLength - area.variable_scroll_offset + 1u, kept));
  const regression::ConstantTerm& c = reglib.constant_term();
  std::vector<float> results = {c.coefficient};
  if (reglib.bootstrap_mode()) results = {c.coefficient, c.mean, c.deviation};
  const std::vector<float> one(kStatisticCells, 1.0f);
  std::vector<std::string> cells(area.fields_per_line);
  cells[0] = regression::kConstantName;
  for (uint16_t k = 0; k < kStatisticCells; ++k)
    cells[k + 1u] = Reals(std::span(&one[k], 1), kStatisticWidth);
  cells[kResultColumn - 1] = Reals(results, kResultWidth);
  for (const uint16_t line : {row, kept}) {
    for (uint16_t k = 1; k <= area.fields_per_line; ++k) {
      const auto field = static_cast<uint16_t>(line * area.fields_per_line + k);
      Ansm().SetFieldMode(field, kProtect);
      Ansm().SetFieldText(field, line == row ? cells[k - 1u] : std::string());
    }
    if (row == kept) break;
  }
}

// Numbers as column 6 shows them.
std::string QvRegression::Reals(std::span<const float> values, uint16_t width) {
  std::vector<char> text(values.size() * width + 1, '\0');
  links.conver_token.FormatReals(values, width, kResultPrecision, text);
  return std::string(text.data(), values.size() * width);
}

// Column 6 of a regressor: its coefficient, after a bootstrap also the
// mean and standard deviation of its replications; of the dependent
// variable its mean and standard deviation; of "estimate" its mean,
// standard deviation and correlation with the dependent. In bootstrap
// mode these cells are not typed over; otherwise a range typed there
// replaces the results shown.
void QvRegression::ShowResults() {
  records::WorkArea& area = Area();
  const uint16_t n = reglib.regressor_count();
  for (uint16_t row = 1; row < area.grid_lines; ++row) {
    const uint32_t position = area.variable_scroll_offset + row;
    if (position > n + 2u || position > area.ListLength) break;
    access.SelectVariable(access.ListEntry(static_cast<uint16_t>(position)));
    const records::VariableDescriptor& d = area.DescriptorWindow;
    std::vector<float> values = {d.coefficient};
    if (position <= n && reglib.bootstrap_mode())
      values = {d.coefficient, d.statistic2, d.statistic3};
    else if (position == n + 1u)
      values = {d.coefficient, d.statistic2};
    else if (position == n + 2u)
      values = {d.coefficient, d.statistic2, d.statistic3};
    const auto field = static_cast<uint16_t>(row * area.fields_per_line + kResultColumn);
    Ansm().SetFieldText(field, Reals(values, kResultWidth));
    // A range typed over the results takes their place.
    Ansm().SetFieldMode(field, reglib.bootstrap_mode() ? kProtect : kReplaceMode);
  }
}

// The program's own fields: the constant term's option, and field 251
// read as the bootstrap count.
bool QvRegression::TakeOwnField(uint16_t field, std::string_view text) {
  if (field == charteditor::kFormatField) return TakeBootstrapCount(text);
  if (field != kConstantField) return false;
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return true;
  const char letter = text[start];
  if (letter == 'N' || letter == 'n')
    constant_asked_ = false;
  else if (charteditor::AnswersYes(static_cast<uint8_t>(letter)))
    constant_asked_ = true;
  return true;
}

// Field 251 read as an unsigned decimal number is the bootstrap count;
// other text is the chart format name.
bool QvRegression::TakeBootstrapCount(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const std::string_view digits = text.substr(start, text.find_last_not_of(' ') + 1 - start);
  uint32_t count = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    count = std::min<uint32_t>(count * 10 + static_cast<uint32_t>(c - '0'), UINT16_MAX);
  }
  bootstrap_asked_ = static_cast<uint16_t>(count);
  return true;
}

// The observations in use, whatever their order.
std::vector<uint16_t> QvRegression::Observations() {
  const records::WorkArea& area = Area();
  std::vector<uint16_t> map(area.UsedObservations);
  for (uint16_t k = 0; k < map.size(); ++k)
    map[k] = memory.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * k)));
  std::sort(map.begin(), map.end());
  return map;
}

// The changed fields as the chart editor takes them (with the panel's
// rules). A new sort variable, other observations in use (a range) or
// another weight are new inputs of the estimation, which is made again;
// an X variable typed for a chart only orders the observations.
void QvRegression::TakeFields(uint16_t first_changed) {
  const records::WorkArea& area = Area();
  const std::vector<uint16_t> observations = Observations();
  const uint16_t weight = area.WeightVariable, sort = area.sort_variable;
  constant_asked_ = reglib.constant();
  fields.TakeChangedFields(first_changed);
  const bool constant_changed = constant_asked_ != reglib.constant();
  reglib.set_constant(constant_asked_);
  if (Observations() != observations || area.WeightVariable != weight ||
      (area.sort_variable != sort && area.sort_variable != 0) || constant_changed)
    EstimateAgain();
  // The constant's row takes a line of the table or gives it back.
  if (constant_changed) panel.Show();
}

// The help windows of the role letters and of the constant's option.
bool QvRegression::OwnHelp(uint8_t& key) {
  const records::WorkArea& area = Area();
  const uint16_t field = key == qv::interfaces::kHelpCode ? Ansm().CurrentField() : 0;
  if (field >= 1 && field < charteditor::kFormatLabelField &&
      field % area.fields_per_line == charteditor::kRoleColumn) {
    key = charteditor::HandedOnKey(Ansm().MessageWindow(kRoleHelp, "", kRoleHelpStyle));
    return true;
  }
  if (field == kConstantField) {
    key = charteditor::HandedOnKey(Ansm().MessageWindow(kConstantHelp, "", kConstantHelpStyle));
    return true;
  }
  return false;
}

// The fit (kind 0: "estimate" against the dependent variable) or the
// distribution of replication column j (768 + j), after the checks of
// the panel's chart commands.
void QvRegression::DrawChart(uint16_t kind, bool mode) {
  const records::WorkArea& area = Area();
  if (kind == 0 && area.DependentVariable == 0) {
    panels.Message(charteditor::kNothingToChart);
    return;
  }
  if (area.UsedObservations == 0) {
    panels.Message(charteditor::kNoObservationInUse);
    return;
  }
  preparation.SetChartMode(mode ? 1 : 0);
  if (kind == 0)
    preparation.DrawFit();
  else
    preparation.DrawChart(kind);
}

// Codes 8 and 18: the distribution of the coefficient of the regressor
// in the cursor's row.
void QvRegression::ChartDistribution(bool mode) {
  if (!reglib.bootstrap_mode()) {
    panels.Message(kNoBootstrap);
    return;
  }
  const records::WorkArea& area = Area();
  const uint16_t field = Ansm().CurrentField();
  const uint16_t row =
      field >= 1 && field < charteditor::kFormatLabelField ? (field - 1) / area.fields_per_line : 0;
  const uint32_t position = area.variable_scroll_offset + row;
  if (row == 0 || position > reglib.regressor_count()) {
    panels.Message(regression::kNotARegressor);
    return;
  }
  DrawChart(static_cast<uint16_t>(regression::kReplicationBase + position), mode);
  panel.Show();
}

void QvRegression::Save() {
  const dataset::SavedCoefficients saved = reglib.SavedFit();
  output.WriteDataSet(&saved);
  panel.Show();
}

// Code 3: back to the chart editor unless the answer to message 10 is N.
void QvRegression::BackToEditor() {
  const uint8_t answer = Ansm().MessageWindow(kLeaveQuestion, "", charteditor::kQuestionStyle);
  if (answer != 'N' && answer != 'n') reglib.ReturnToEditor();
}

// Code 6: the replications in bootstrap mode, else the data table.
void QvRegression::ShowTable() {
  if (reglib.bootstrap_mode())
    result_table.Show();
  else
    EditData();
  panel.Show();
}

// Code 7: the count the fields leave, replicated.
void QvRegression::Bootstrap() {
  Area().BootstrapCount = bootstrap_asked_;
  reglib.Bootstrap();
  bootstrap_asked_ = Area().BootstrapCount;
  // The new replications are shown from the first.
  result_table.ResetScroll();
  panel.StartOnFirstVariable();
  panel.Show();
}

void QvRegression::ProgramMenu() {
  // The next program gets the work area as the chart editor left it.
  switch_module.Select(kOwnName, [this] {
    Ansm().EndScreen();
    reglib.Restore();
  });
}

void QvRegression::Quit() {
  Ansm().EndScreen();
  Ansm().ReleaseDisplay();
  core.termination.Halt(0);
}

platform::ImageDescription QvRegresImage() {
  return platform::DescribeImage<platform::MainImage<QvRegression>>("QvRegres", "QVREGRES.EXE",
                                                                    kImageParagraphs);
}

}  // namespace qv::programs
