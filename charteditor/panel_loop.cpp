/*
 * Runs the variable panel as a cycle of filling, editing, taking fields and acting, with the
 * program's own parts reached through its callbacks. TakeRun comes before Run, which works on the
 * work area set there. Commands steer the cycle through shared state: Leave sets a flag tested at
 * the top of the next pass, and Page only moves the offset in the work area.
 */
#include "charteditor/panel_loop.h"

#include <algorithm>

#include "charteditor/pager.h"
#include "charteditor/table_screen.h"
#include "records/work_area.h"

namespace qv::charteditor {

PanelLoop::PanelLoop(EditorModules& modules, PanelProgram& program,
                     std::span<const KeyRemap> remaps)
    : modules_(modules), program_(program), remaps_(remaps) {}

void PanelLoop::TakeRun() {
  records::LoaderBlock& block = modules_.core.deceiver.Block();
  modules_.core.message.set_table(block.message_table);
  modules_.definition.set_work_area(block.work_area);
  modules_.core.deceiver.SwitchToRoot();
}

void PanelLoop::AttachChart() {
  records::LoaderBlock& block = modules_.core.deceiver.Block();
  modules_.chart_definition.set_chart_settings(block.ChartSettingsPointer);
  modules_.chart_set.AttachChart();
  modules_.memory.At<interfaces::ScreenDefinitionRecord>(modules_.screen_definition.screen_record())
      .messages = block.message_table;
}

void PanelLoop::Run(std::span<const PanelCommand> commands) {
  records::WorkArea& area = modules_.definition.Get();
  area.variable_scroll_offset = 0;
  area.DependentPosition = 0;
  Show();
  leaving_ = false;
  while (!leaving_) {
    program_.FillPanel();
    uint16_t changed = 0, first_changed = 0, code = 0;
    modules::ANSM& ansm = modules_.links.ansm;
    ansm.Edit(changed, first_changed, code);
    // Stored before any command acts, so a command that calls StartOnFirstVariable or Show finds
    // this edit's field and can override it.
    edit_field_ = ansm.CurrentField();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [code](const PanelCommand& c) { return c.code == code; });
    if (command != commands.end() && command->ends_program) {
      command->act();
      continue;
    }
    // Taken before the command acts, so that it works on what was just typed; code 0 takes the
    // fields and edits again.
    if (changed != 0) program_.TakeFields(first_changed);
    if (command != commands.end())
      command->act();
    else if (code != 0)
      modules_.panels.Message(kNoCommandOnKey);
  }
}

void PanelLoop::Show() {
  // Comes first because it sets fields_per_line, used for the start field below: 6 + 5 gives field
  // 11.
  modules_.panels.BuildPanel(Layout::kMainScreen);
  program_.ShowOwnFields();
  modules_.fields.Start();
  modules::ANSM& ansm = modules_.links.ansm;
  ansm.SetKeyHook([this](uint8_t& key) { KeyHook(key); });
  // At first on the first variable's role letter.
  const uint16_t start =
      edit_field_ != 0
          ? edit_field_
          : static_cast<uint16_t>(modules_.definition.Get().fields_per_line + kRoleColumn);
  ansm.SetFieldCursor(start, 1, 0);
}

void PanelLoop::KeyHook(uint8_t& key) {
  if (program_.OwnHelp(key) || modules_.fields.Help(key)) return;
  for (const auto& [from, to] : remaps_)
    if (key == from) {
      // Stops at the first match, so a pair that swaps two keys does not turn the key back.
      key = to;
      return;
    }
}

void PanelLoop::Page(bool forward) {
  records::WorkArea& area = modules_.definition.Get();
  // A page of the variables' rows; the last one stays in sight on the next.
  const Pager pager{static_cast<uint16_t>(std::max(area.grid_lines - 1, 1)), 1};
  // With 21 grid lines, one for the headings, a page is 20 rows and offset 0 moves to 19 if
  // ListLength exceeds 20.
  const uint16_t offset = area.variable_scroll_offset;
  area.variable_scroll_offset =
      forward ? pager.Forward(offset, area.ListLength) : pager.Back(offset);
  // Other variables on the lines: what was typed or refused belongs to the
  // page before.
  if (area.variable_scroll_offset != offset) modules_.fields.Start();
}

void PanelLoop::Shell() {
  // Show also sets the key hook and cursor again, and drops the marks of refused fields.
  modules_.switch_module.RunShell([this] { Show(); });
}

}  // namespace qv::charteditor
