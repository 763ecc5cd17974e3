#include "programs/qv_graph/qv_graph.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dataset/data_set_writer.h"
#include "interfaces/key_codes.h"
#include "records/record_text.h"
#include "records/work_area.h"
#include "regression/qv_reg_lib.h"
#include "runtime/ascii_case.h"
#include "workarea/transform_rows.h"

namespace qv::programs {
namespace {

constexpr uint16_t kImageParagraphs = 0x1000;
constexpr std::string_view kScreenFiles = "Chart";  // Chart.scr and Chart.MSG
constexpr uint16_t kNoCommand = 25;
constexpr uint16_t kNoRegressor = 28;
// The main screen's commands: the help line and the keys screen.
constexpr charteditor::ScreenCommand kMainScreenKeys[] = {
    {2, "Save", "save the data set under a name asked for (.QVX is added)"},
    {3, "Leave", "leave the chart editor (asks first)"},
    {4, "Vars", "transform table; its top line is the chart's title"},
    {5, "Chart", "draw the chart of the roles (Esc leaves it)"},
    {15, "", "draw the chart of the roles in the other mode"},
    {6, "Data", "data table: type over values, F4 transposes, F6 sorts"},
    {7, "Regr", "regression of the X variable on the Y variables, weighted by W"},
    {8, "Means", "mean, s.d. and correlation with X of the Y variables, column 6"},
    {9, "", "page back through the variables"},
    {10, "", "page forward (takes what was typed)"},
    {17, "Menu", "program menu: the chart editor or the regression"},
    {18, "DOS", "DOS shell (type exit to come back)"},
    {13, "", "quit (asks first when edited values are not saved)"},
};
constexpr uint8_t kFirstChartMode = 1;
// The key codes the hook turns into others: S-F9 and F9 to the codes of the
// program menu and the command shell.
constexpr std::array<std::pair<uint8_t, uint8_t>, 2> kRemaps = {
    {{libraries::tamsolin::kShiftF9Code, libraries::tamsolin::kCommand17Code},
     {libraries::tamsolin::kF9Code, libraries::tamsolin::kCommand18Code}}};

enum Code : uint16_t {
  kNothing = 0,
  kSave = 2,
  kLeave = 3,
  kTransforms = 4,
  kChart = 5,
  kDataEditor = 6,
  kRegression = 7,
  kCorrelations = 8,
  kPageBack = 9,
  kPageForward = 10,
  kQuit = 13,
  kChartAgain = 15,
  kProgramMenu = 17,
  kShell = 18,
  kFarBack = 19,
  kFarForward = 20,
  kQuitNow = 23,
  kProgramMenuToo = 27,
  kShellToo = 28,
};

class QvGraphProgram final : public platform::ProgramImage {
 public:
  explicit QvGraphProgram(platform::ImageSpace& space) : program_(space) {}
  void Enter(platform::Registers&) override { program_.Main(); }

 private:
  QvGraph program_;
};

}  // namespace

QvGraph::QvGraph(platform::ImageSpace& image)
    : charteditor::EditorModules(image, {}, [this](uint16_t code) { DrawChart(code); }),
      chart_ini(image, core.console, core.termination, core.deceiver, core.message,
                screen_definition, links.ansm, links.link_ansm, links.graphic_data, grp_def_loader,
                de_fi_loader, chart_definition),
      correlations(memory, links.ansm, links.conver_token, definition, access),
      transform_screen(memory, stores.chaine, core.stream, core.termination, links.conver_token,
                       links.ansm, panels, definition, transforms, output) {}

void QvGraph::Main() {
  Start();
  MainScreen();
  core.termination.Halt(0);
}

void QvGraph::Start() {
  records::LoaderBlock& block = core.deceiver.Block();
  core.message.set_table(block.message_table);
  if (block.work_area.IsNil()) {
    core.console.WriteLine("No work area: start a run with a data set.");
    core.termination.Halt(kNoWorkAreaExitCode);
  }
  definition.set_work_area(block.work_area);
  // What the libraries and the chart settings allocate outlives this program.
  core.deceiver.SwitchToRoot();
  if (!block.ChartSettingsPointer.IsNil()) {
    chart_definition.set_chart_settings(block.ChartSettingsPointer);
    chart_set.AttachChart();
    return;
  }
  links.link_char.Link();
  if (chart_ini.InitChart(kScreenFiles, kScreenFiles)) {
    core.console.WriteLine(kChartInitFailed);
    core.termination.Halt(kChartInitExitCode);
  }
  block.ChartSettingsPointer = chart_definition.chart_settings();
  memory.At<modules::ScreenDefinitionRecord>(screen_definition.screen_record()).messages =
      block.message_table;
  transforms.CompileVariables();
  transforms.ComputeVariables();
}

void QvGraph::OpenMainScreen() {
  panels.BuildPanel(charteditor::Layout::kMainScreen);
  panels.ShowKeys(kMainScreenKeys);
  fields.Start();
  links.ansm.SetKeyHook([this](uint8_t& key) { KeyHook(key); });
  Refresh();
  // Back on the field the last edit of the main screen ended on; at first
  // on the first row's role letter.
  const uint16_t start =
      edit_field_ != 0
          ? edit_field_
          : static_cast<uint16_t>(definition.Get().fields_per_line + charteditor::kRoleColumn);
  links.ansm.SetFieldCursor(start, 1, 0);
}

void QvGraph::Refresh() {
  fields.Fill();
  const records::WorkArea& area = definition.Get();
  links.ansm.SetFieldText(charteditor::kFormatField, records::FieldText(area.chart_format_name));
  panels.ShowObservationsInUse();
  // A role the edit moved without being typed: the status line says so.
  if (!fields.notice().empty()) links.ansm.SetFieldText(charteditor::kHelpField, fields.notice());
  if (correlations_shown_) correlations_shown_ = correlations.ShowCorrelations(false);
  refresh_pending_ = false;
}

void QvGraph::KeyHook(uint8_t& key) {
  if (fields.Help(key)) return;
  for (const auto& [from, to] : kRemaps)
    if (key == from) {
      key = to;
      return;
    }
}

void QvGraph::MainScreen() {
  records::WorkArea& area = definition.Get();
  area.variable_scroll_offset = 0;
  area.DependentPosition = 0;
  OpenMainScreen();
  for (;;) {
    uint16_t changed = 0, first_changed = 0, code = 0;
    links.ansm.Edit(changed, first_changed, code);
    edit_field_ = links.ansm.CurrentField();
    if (code == kQuit || code == kQuitNow) {
      charteditor::Quit(links.ansm, access.edited(), core.termination);
      continue;
    }
    if (changed != 0) {
      fields.TakeChangedFields(first_changed);
      refresh_pending_ = true;
    }
    if (!Command(code)) return;
    if (refresh_pending_) Refresh();
  }
}

bool QvGraph::Leave() {
  modules::ANSM& ansm = links.ansm;
  if (access.edited()) return charteditor::MayLeave(ansm, true);
  const uint8_t answer = ansm.MessageWindow(kLeaveQuestion, "", charteditor::kQuestionStyle);
  return storage::AsciiUpper(static_cast<char>(answer)) != 'N';
}

bool QvGraph::Command(uint16_t code) {
  switch (code) {
    case kNothing:
      return true;
    case kSave:
      output.WriteDataSet();
      OpenMainScreen();
      return true;
    case kLeave:
      if (!Leave()) return true;
      links.ansm.EndScreen();
      links.ansm.ClearFields();
      links.ansm.ReleaseDisplay();
      return false;
    case kTransforms:
      AfterTransforms();
      OpenMainScreen();
      return true;
    case kChart:
    case kChartAgain:
      DrawChart(code);
      return true;
    case kDataEditor:
      data_editor.DataTableEditor();
      OpenMainScreen();
      return true;
    case kRegression:
      Regression();
      return true;
    case kCorrelations:
      if (refresh_pending_) Refresh();
      correlations_shown_ = correlations.ShowCorrelations(true);
      return true;
    case kPageBack:
    case kFarBack:
      Page(false);
      return true;
    case kPageForward:
    case kFarForward:
      Page(true);
      return true;
    case kProgramMenu:
    case kProgramMenuToo:
      switch_module.Select(kChartEditorName);
      OpenMainScreen();
      return true;
    case kShell:
    case kShellToo:
      switch_module.RunShell([this] { OpenMainScreen(); });
      return true;
    default:
      panels.Message(kNoCommand);
      return true;
  }
}

void QvGraph::DrawChart(uint16_t code) {
  if (definition.Get().UsedObservations == 0) {
    panels.Message(charteditor::kNoObservationInUse);
    return;
  }
  preparation.SetChartMode(code == kChart ? kFirstChartMode : 0);
  preparation.DrawChart(0);
  OpenMainScreen();
}

void QvGraph::Regression() {
  records::WorkArea& area = definition.Get();
  if (area.DependentVariable == 0) return panels.Message(charteditor::kNothingToChart);
  if (area.SelectedCount == 0) return panels.Message(kNoRegressor);
  if (area.UsedObservations == 0) return panels.Message(charteditor::kNoObservationInUse);
  modules::ANSM& ansm = links.ansm;
  // What the estimation cannot take is refused here, before the hand-over.
  const regression::InputRefusal refusal = regression::RefuseInputs(area, access);
  if (refusal.message != 0) {
    ansm.MessageWindow(refusal.message, refusal.text);
    return;
  }
  ansm.EndScreen();
  core.deceiver.ChainProgram(kRegressionProgram);
}

std::vector<std::string> QvGraph::TransformLines() {
  std::vector<std::string> lines;
  workarea::WalkTransformRows(memory, stores.chaine, definition.Get(),
                              [&](const records::TransformRow& row, uint16_t) {
                                lines.push_back(dataset::TransformLine(row, '.'));
                              });
  return lines;
}

void QvGraph::AfterTransforms() {
  // The derived variables get new descriptors: the roles follow those that
  // kept their entry and name.
  const workarea::DerivedRoles before = roles.RememberDerived();
  const std::vector<std::string> rows_before = TransformLines();
  transform_screen.Run();
  // Transform rows are saved with the data set: changed rows are unsaved
  // edits as changed values are.
  if (TransformLines() != rows_before) access.set_edited(true);
  roles.KeepAfterTransforms(before);
  // Computing the variables put every observation back in use: the ranges
  // choose again among all of them.
  records::WorkArea& area = definition.Get();
  area.use_all = 1;
  access.SelectObservations();
  area.use_all = 0;
}

void QvGraph::Page(bool forward) {
  records::WorkArea& area = definition.Get();
  const uint16_t rows = area.grid_lines > 1 ? static_cast<uint16_t>(area.grid_lines - 1) : 1;
  const uint16_t step = rows > 1 ? static_cast<uint16_t>(rows - 1) : 1;
  const uint16_t offset = area.variable_scroll_offset;
  if (forward) {
    if (offset + rows < area.ListLength)
      area.variable_scroll_offset = static_cast<uint16_t>(offset + step);
  } else {
    area.variable_scroll_offset = offset > rows ? static_cast<uint16_t>(offset - step) : 0;
  }
  // Other variables on the lines: what was typed or refused belongs to the
  // page before.
  if (area.variable_scroll_offset != offset) fields.Start();
  refresh_pending_ = true;
}

platform::ImageDescription QvGraphImage() {
  return {"QvGraph", "QVGRAPH.EXE", kImageParagraphs,
          [](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<QvGraphProgram>(space);
          }};
}

}  // namespace qv::programs
