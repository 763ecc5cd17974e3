// PanelLoop: the variable panel (layout 1) as the chart editor and the
// regression program run it. Each program starts on what the run hands
// over (the work area, the messages and the chart settings), shows the
// panel with its own fields and keys, and edits it until a command; then
// the fields changed are taken and the command is looked up in the
// program's table of commands. Paging through the variables, the command
// shell and the message for a key without a command are the loop's; the
// program gives the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "charteditor/editor_modules.h"

namespace qv::charteditor {

// What a program's panel shows and takes besides the shared fields.
class PanelProgram {
 public:
  // The program's own fields on the panel just built, and its keys on the
  // help line.
  virtual void ShowOwnFields() = 0;
  // The table and the program's fields, before each edit.
  virtual void FillPanel() = 0;
  // The fields changed in the last edit, from the first one.
  virtual void TakeFields(uint16_t first_changed) = 0;
  // The program's own help windows in the key hook: TRUE when the key was
  // taken (and `key` set to what goes on to the edit).
  virtual bool OwnHelp(uint8_t& key) = 0;

 protected:
  ~PanelProgram() = default;
};

// A command of a program's panel: the exit code and what it does. A
// command that ends the program (or asks whether to) comes before the
// changed fields are taken, and the edit goes on if it returns.
struct PanelCommand {
  uint16_t code;
  std::function<void()> act;
  bool ends_program = false;
};

// The key codes a program's key hook turns into others.
using KeyRemap = std::pair<uint8_t, uint8_t>;

class PanelLoop {
 public:
  PanelLoop(EditorModules& modules, PanelProgram& program, std::span<const KeyRemap> remaps);

  // The work area and messages of the run from the LoaderBlock; what is
  // allocated afterwards outlives the program.
  void TakeRun();
  // The chart settings of the run attached, the messages into their screen
  // record.
  void AttachChart();

  // From the first variable, the panel shown and edited until a command
  // leaves it.
  void Run(std::span<const PanelCommand> commands);
  // The panel built again, the edit back on the field the last one ended on.
  void Show();
  // The edit of the next Show starts on the first variable's role letter.
  void StartOnFirstVariable() { edit_field_ = 0; }
  // Run returns after the command that calls this.
  void Leave() { leaving_ = true; }

  void Page(bool forward);
  // The command shell, then the panel again.
  void Shell();

 private:
  void KeyHook(uint8_t& key);

  EditorModules& modules_;
  PanelProgram& program_;
  std::span<const KeyRemap> remaps_;
  // The field the last edit of the panel ended on.
  uint16_t edit_field_ = 0;
  bool leaving_ = false;
};

}  // namespace qv::charteditor
