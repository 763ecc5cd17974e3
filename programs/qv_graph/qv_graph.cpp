/*
 * Runs the main screen from a table that maps exit codes to handlers. Start obtains the chart
 * settings, then panel.Run takes commands_, and the panel calls back through ShowOwnFields,
 * FillPanel and TakeFields to draw, refill and read the screen. Several handlers, such as saving
 * and data editing, end with panel.Show(). The handlers share the work area behind definition and
 * the edited flag in access, which decides what is asked before leaving or quitting.
 */
#include "programs/qv_graph/qv_graph.h"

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
constexpr charteditor::KeyRemap kRemaps[] = {
    {qv::interfaces::kShiftF9Code, qv::interfaces::kCommand17Code},
    {qv::interfaces::kF9Code, qv::interfaces::kCommand18Code}};

// Codes 19, 20, 23, 27 and 28 are not in kMainScreenKeys; they run the same handlers as 9, 10, 13,
// 17 and 18.
enum Code : uint16_t {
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

}  // namespace

// The base gets DrawChart as a callback, so charts asked for inside the shared modules take the
// same path as codes 5 and 15. It must not be called before this constructor has finished, as it
// uses panel, which is built later. The panel receives this object twice, as the modules and as
// the PanelProgram whose overrides it calls.
QvGraph::QvGraph(platform::ImageSpace& image)
    : charteditor::EditorModules(image, {}, [this](uint16_t code) { DrawChart(code); }),
      chart_ini(image, core.console, core.termination, core.deceiver, core.message,
                screen_definition, links.ansm, links.link_ansm, links.graphic_data, grp_def_loader,
                de_fi_loader, chart_definition),
      correlations(memory, links.ansm, links.conver_token, definition, access),
      transform_screen(memory, stores.chaine, core.stream, core.termination, links.conver_token,
                       links.ansm, panels, definition, transforms, output),
      panel(*this, *this, kRemaps),
      commands_{
          {kSave,
           [this] {
             output.WriteDataSet();
             panel.Show();
           }},
          {kLeave, [this] { Leave(); }},
          {kTransforms,
           [this] {
             AfterTransforms();
             panel.Show();
           }},
          {kChart, [this] { DrawChart(kChart); }},
          {kChartAgain, [this] { DrawChart(kChartAgain); }},
          {kDataEditor,
           [this] {
             data_editor.DataTableEditor();
             panel.Show();
           }},
          {kRegression, [this] { Regression(); }},
          {kCorrelations,
           [this] {
             // Over the panel as the edit left it.
             FillPanel();
             // FillPanel may already have redrawn the column with false; the result kept here
             // decides whether later refills show it again.
             correlations_shown_ = correlations.ShowCorrelations(true);
           }},
          {kPageBack, [this] { panel.Page(false); }},
          {kFarBack, [this] { panel.Page(false); }},
          {kPageForward, [this] { panel.Page(true); }},
          {kFarForward, [this] { panel.Page(true); }},
          {kProgramMenu, [this] { ProgramMenu(); }},
          {kProgramMenuToo, [this] { ProgramMenu(); }},
          {kShell, [this] { panel.Shell(); }},
          {kShellToo, [this] { panel.Shell(); }},
          {kQuit, [this] { Quit(); }, true},
          {kQuitNow, [this] { Quit(); }, true},
      } {}

void QvGraph::Main() {
  Start();
  panel.Run(commands_);
  core.termination.Halt(0);
}

void QvGraph::Start() {
  // Checked before anything reads the work area, and reported on the console because linking comes
  // only further down.
  if (core.deceiver.Block().work_area.IsNil()) {
    core.console.WriteLine("No work area: start a run with a data set.");
    core.termination.Halt(kNoWorkAreaExitCode);
  }
  // What the libraries and the chart settings allocate outlives this program.
  panel.TakeRun();
  records::LoaderBlock& block = core.deceiver.Block();
  // Settings already in the loader block come from an earlier start: linking, InitChart and the
  // computing of derived variables are all skipped.
  if (!block.ChartSettingsPointer.IsNil()) return panel.AttachChart();
  links.link_char.Link();
  if (chart_ini.InitChart(kScreenFiles, kScreenFiles)) {
    core.console.WriteLine(kChartInitFailed);
    core.termination.Halt(kChartInitExitCode);
  }
  // Stored only after InitChart succeeded, so a failed start leaves no pointer that a later start
  // would take for finished settings.
  block.ChartSettingsPointer = chart_definition.chart_settings();
  memory.At<interfaces::ScreenDefinitionRecord>(screen_definition.screen_record()).messages =
      block.message_table;
  transforms.CompileVariables();
  transforms.ComputeVariables();
}

void QvGraph::ShowOwnFields() { panels.ShowKeys(kMainScreenKeys); }

void QvGraph::FillPanel() {
  fields.Fill();
  const records::WorkArea& area = definition.Get();
  links.ansm.SetFieldText(charteditor::kFormatField, records::FieldText(area.chart_format_name));
  panels.ShowObservationsInUse();
  // A role the edit moved without being typed: the status line says so.
  if (!fields.notice().empty()) links.ansm.SetFieldText(charteditor::kHelpField, fields.notice());
  // Last, because the statistics go over column 6, which the fill has just written. A false result
  // stops them for later refills too, until code 8 is used again.
  if (correlations_shown_) correlations_shown_ = correlations.ShowCorrelations(false);
}

void QvGraph::TakeFields(uint16_t first_changed) { fields.TakeChangedFields(first_changed); }

void QvGraph::Leave() {
  modules::ANSM& ansm = links.ansm;
  if (access.edited()) {
    if (!charteditor::MayLeave(ansm, true)) return;
  } else {
    const uint8_t answer = ansm.MessageWindow(kLeaveQuestion, "", charteditor::kQuestionStyle);
    // Only N or n stays; every other answer leaves.
    if (runtime::AsciiUpper(static_cast<char>(answer)) == 'N') return;
  }
  ansm.EndScreen();
  ansm.ClearFields();
  ansm.ReleaseDisplay();
  panel.Leave();
}

void QvGraph::Quit() { charteditor::Quit(links.ansm, access.edited(), core.termination); }

void QvGraph::ProgramMenu() {
  switch_module.Select(kChartEditorName);
  panel.Show();
}

void QvGraph::DrawChart(uint16_t code) {
  if (definition.Get().UsedObservations == 0) {
    panels.Message(charteditor::kNoObservationInUse);
    return;
  }
  // Code 5 gives mode 1; any other code, such as 15, gives mode 0.
  preparation.SetChartMode(code == kChart ? kFirstChartMode : 0);
  preparation.DrawChart(0);
  panel.Show();
}

void QvGraph::Regression() {
  records::WorkArea& area = definition.Get();
  // RefuseRoles answers with a message number, and 0 means the roles will do. The inputs are
  // looked at only after that.
  if (const uint16_t refused = regression::RefuseRoles(area)) return panels.Message(refused);
  modules::ANSM& ansm = links.ansm;
  // What the estimation cannot take is refused here, before the hand-over.
  const regression::InputRefusal refusal = regression::RefuseInputs(area, access);
  if (refusal.message != 0) {
    ansm.MessageWindow(refusal.message, refusal.text);
    return;
  }
  // Reached only when both checks pass: from here the screen is given up and control goes to the
  // regression program, so no panel.Show() follows.
  ansm.EndScreen();
  core.deceiver.ChainProgram(kRegressionProgram);
}

std::vector<std::string> QvGraph::TransformLines() {
  std::vector<std::string> lines;
  // The rows are turned into text so that two snapshots can be compared with one vector
  // comparison; adding, removing or reordering rows counts as a change as well as editing one.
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
  // Both snapshots must be taken before Run, which can replace the rows and descriptors they
  // describe.
  const std::vector<std::string> rows_before = TransformLines();
  transform_screen.Run();
  // Transform rows are saved with the data set: changed rows are unsaved
  // edits as changed values are.
  if (TransformLines() != rows_before) access.set_edited(true);
  roles.KeepAfterTransforms(before);
  // Computing the variables put every observation back in use: the ranges
  // choose again among all of them.
  records::WorkArea& area = definition.Get();
  // use_all is raised for this one selection and cleared again, so that later selections do not
  // take it over.
  area.use_all = 1;
  access.SelectObservations();
  area.use_all = 0;
}

platform::ImageDescription QvGraphImage() {
  // QvGraph has a Main() and is no ProgramImage itself, so MainImage wraps it.
  return platform::DescribeImage<platform::MainImage<QvGraph>>("QvGraph", "QVGRAPH.EXE",
                                                               kImageParagraphs);
}

}  // namespace qv::programs
