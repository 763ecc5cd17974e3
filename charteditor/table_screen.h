// TableScreen: the screen of a table on panel 3 whose grid line 0 holds
// names that take line commands and whose other lines hold values, shared
// by the data editor and the regression program's table of replications.
// The screen builds the panel, edits it with the table's key hook, takes
// the typed title and line-0 cells, runs the line commands and carries out
// the commands every table has; the table fills the grid, takes the typed
// values and does its own commands.
//
// Commands: 2 save, 12 write the table as CSV, 4 transpose, 5 and 15 chart
// (each shows the panel again afterwards), 3 leave, 13 and 23 quit; the
// table's own commands (6 to 10, 16, 19, 20) leave the grid to be filled
// again or the panel to be built again; any other exit code gives message
// 25. The grid is filled again after every command that keeps the panel.
//
// The key hook answers the help key by where the cursor is (grid line 0:
// message 22; another grid line: the table's help on its values; the title:
// message 18) and consumes it, and turns Ctrl-F8, Ctrl-F9, Shift-F9 and F9
// into the codes without a key of commands 27, 28, 17 and 18.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "charteditor/panels.h"
#include "modules/ansm.h"
#include "workarea/qv_definition.h"

namespace qv::charteditor {

inline constexpr uint16_t kNoCommandOnKey = 25;

// What tells one table screen's help and edit from another's.
struct TableStyle {
  uint16_t name_help_style;    // the window style of message 22
  uint16_t values_help;        // the message on a value cell
  uint16_t values_help_style;  // and its window style
  uint16_t first_value_cell;   // the cell of grid line 1 the edit starts on
  size_t longest_text;         // a typed cell's text is cut to this length
};

class TableScreen {
 public:
  virtual ~TableScreen() = default;

 protected:
  // One cell of the grid: its grid line and the cell on that line.
  struct Cell {
    uint16_t line;
    uint16_t column;
  };
  // A cell of a grid line past 0 and the text typed into it.
  struct TypedValue {
    Cell cell;
    std::string text;
  };
  // The exit codes of the commands every table screen has.
  enum Exit : uint16_t {
    kSave = 2,
    kLeave = 3,
    kTranspose = 4,
    kChart = 5,
    kQuit = 13,
    kChartAgain = 15,
    kQuitNow = 23,
  };
  // What follows a command of the table's own.
  enum class Next {
    kFillGrid,    // the grid is filled again
    kBuildPanel,  // the panel is built again
    kNoCommand,   // the code has no command here: message 25
  };

  TableScreen(modules::ANSM& ansm, Panels& panels, workarea::QvDefinition& definition,
              const TableStyle& style);

  // Edits the table until the user leaves it (command 3).
  void Run();

  uint16_t CellsPerLine() const;
  uint16_t GridLines() const;
  uint16_t Field(Cell cell) const;
  Cell CellOf(uint16_t field) const;
  // The grid cell under the cursor; none on the title.
  std::optional<Cell> CursorCell();
  // What cell k of line 0 shows: the line command typed there and not yet
  // carried out, else the name.
  std::string HeaderText(uint16_t column, std::string name) const;

  modules::ANSM& ansm_;
  Panels& panels_;
  workarea::QvDefinition& definition_;

 private:
  // What the table sets as its panel is built, before the grid is filled:
  // the keys on the help line, the help field, its own state.
  virtual void PreparePanel() = 0;
  virtual void FillGrid() = 0;
  // The values typed into the grid's lines past 0, in field order, after
  // every edit that changed a field.
  virtual void TakeValues(std::span<const TypedValue> values) = 0;
  // Whether cell k of line 0 takes a line command; the cells that do run
  // from the first value cell on.
  virtual bool TakesCommand(uint16_t column) const = 0;
  // Runs the line commands of those cells; FALSE leaves them typed.
  virtual bool LineCommands(std::span<std::string> cells) = 0;
  virtual void Save() = 0;                  // command 2
  virtual void WriteCsv() = 0;              // command 12
  virtual void Chart(uint16_t exit) = 0;    // commands 5 and 15
  virtual void Quit() = 0;                  // 13 and 23; a return keeps the screen
  virtual void Leave() {}                   // 3, before the screen returns
  virtual Next Command(uint16_t exit) = 0;  // any other exit code but 0 and 1

  void Build();
  void KeyHook(uint8_t& key);
  void TakeChanges(uint16_t first_changed);
  void RunLineCommands();

  TableStyle style_;
  // The texts typed into line 0, by cell; empty when none was.
  std::vector<std::string> commands_;
  bool commands_typed_ = false;
};

}  // namespace qv::charteditor
