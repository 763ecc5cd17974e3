// MainScreenFields: what the main screen (panel 1) makes of the fields the
// user changed, and the help key of its key hook. The chart editor and the
// regression program share it; `MainScreenRules` holds what the regression
// program does otherwise.
//
// The fields below the table: 254 the chart title, 253 the classes of the
// chart type (histogram bounds for type 2, grouping 2's classes for type 1,
// grouping 1's otherwise), 252 the chart type (a number 0 to 2, or L, M, H),
// 251 the chart format name, 3 the option ("S..." sets it). The table: field
// f lies on grid line (f - 1) div 6, cell f - line x 6; grid line g from 1
// shows list position variable scroll offset + g - 1. Cell 1 takes a line
// command, cell 5 a role letter, cell 6 the variable's range or classes.
//
// Role letters are taken by the rules of `workarea::VariableRoles`, after
// the refusals of the program's rules. What a cell refused shows stays
// there over the refills that follow, until the next fields are taken: "?"
// or "??" for a role, "??????" for no classes, message 38 for classes not
// read, message 37 for classes kept in part, "???" for a chart type,
// "?????" in the line command that failed. Grouping letters are taken after
// the edit's other fields, so that the Y roles typed with them count. A
// name cell is replaced by what is typed into it; a command typed in front
// of the name counts alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charteditor/class_parser.h"
#include "charteditor/table_fill.h"
#include "modules/ansm.h"
#include "platform/machine/memory.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"
#include "workarea/variable_roles.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

inline constexpr uint16_t kOptionField = 3;
inline constexpr uint16_t kNameColumn = 1, kRoleColumn = 5, kClassColumn = 6;

inline constexpr uint16_t kGroupedSelectionMessage = 30;
inline constexpr uint16_t kGroupedSelectionStyle = 20;
inline constexpr uint16_t kClassesCut = 37;
inline constexpr uint16_t kOptionOn = 70, kOptionOff = 13, kOptionMenuTitle = 71;
inline constexpr uint16_t kChartTypeMenu = 20;

inline constexpr std::string_view kRoleRefused = "?";
inline constexpr std::string_view kRoleNotTaken = "??";
inline constexpr std::string_view kNoClasses = "??????";
inline constexpr std::string_view kNoChartType = "???";

// The key that closed a help window, handed on to the edit: 0 for Esc and
// Enter, which only close it.
uint8_t HandedOnKey(uint8_t closing_key);

// The points where a program takes a field otherwise than the chart editor.
struct MainScreenRules {
  // A changed field's text: TRUE when the program took it (a field of its
  // own, or 251 read otherwise); otherwise it is taken as the chart editor
  // takes it (251 becomes the chart format name).
  std::function<bool(uint16_t field, std::string_view text)> take_field;
  // TRUE when role Y is refused for the variable at list position
  // `position` (from 1) of list entry `entry`; the cell then shows "?".
  std::function<bool(uint16_t position, uint16_t entry)> refuse_y;
  // TRUE when role W is refused; the cell then shows "?".
  std::function<bool()> refuse_w;
};

class MainScreenFields {
 public:
  MainScreenFields(platform::Memory& memory, modules::ANSM& ansm, text::ConverToken& conver,
                   workarea::QvDefinition& definition, workarea::WorkAreaAccess& access,
                   workarea::VariableRoles& roles, ClassParser& class_parser, TableFill& table_fill,
                   MainScreenRules rules = {});

  // A new main screen: nothing refused or typed is kept.
  void Start();
  // Fills the table and the classes of the chart type, protects the grid
  // lines past the list, and shows again what the last fields taken
  // refused.
  void Fill();
  // Takes the changed fields from `first_changed` on, runs the line
  // commands typed into the name cells, and selects the observations again
  // when a field asked for it; the table must then be filled again.
  void TakeChangedFields(uint16_t first_changed);
  // The help key (consumed: the key becomes 0) on the field under the
  // cursor: the option menu, the chart-type menu or a help message. FALSE
  // for any other key, which is left as it is.
  // The key that closed a help window is handed on in `key` (Esc and Enter
  // only close it).
  bool Help(uint8_t& key);
  // What the last fields taken changed that the user did not type, for the
  // status line; empty when nothing.
  const std::string& notice() const { return notice_; }

 private:
  // The chart type's texts: "L" line, "M" marker, "H" histogram, or a
  // number 0 to 2; any other text gives nothing.
  std::optional<uint16_t> ChartTypeOf(std::string_view text);
  struct Cell {
    uint16_t line;    // grid line, 0 the headings
    uint16_t column;  // 1 to 6
  };
  Cell CellOf(uint16_t field) const;
  // The list entry shown on a grid line from 1; 0 past the list.
  uint16_t EntryOnLine(uint16_t line) const;
  uint16_t ShownLines() const;
  // The class array of the chart type: the histogram's, grouping 2's under
  // a marker chart, grouping 1's otherwise.
  uint16_t ChartTypeClasses() const;

  void TakeField(uint16_t field, const std::string& text);
  void TakeTitle(const std::string& text);
  void TakeChartClasses(const std::string& text);
  void TakeChartType(const std::string& text);
  void TakeOption(const std::string& text);
  void TakeCell(uint16_t field, const std::string& text);
  void TakeRole(uint16_t field, uint16_t line, uint16_t entry, char letter);
  void TakeColumnSix(uint16_t field, uint16_t entry, const std::string& text);
  void TakeRange(uint16_t field, const std::string& text);
  // Classes into array `which` (0, 1 grouping variables, 2 the histogram);
  // the field shows why when they are not all kept.
  void TakeClasses(uint16_t field, uint16_t which, const std::string& text);
  void RunLineCommands();

  void SetOption(bool on);
  void Mark(uint16_t field, std::string text);

  platform::Memory& memory_;
  modules::ANSM& ansm_;
  text::ConverToken& conver_;
  workarea::QvDefinition& definition_;
  workarea::WorkAreaAccess& access_;
  workarea::VariableRoles& roles_;
  ClassParser& class_parser_;
  TableFill& table_fill_;
  MainScreenRules rules_;
  // The texts typed into the name cells, by grid line from 1.
  std::vector<std::string> commands_;
  bool commands_typed_ = false;
  // Cells that show what was refused, over the refills until the next
  // fields are taken.
  std::vector<std::pair<uint16_t, std::string>> marks_;
  // Grouping role letters and the column 6 of their rows, taken after the
  // other fields of the edit.
  struct DeferredCell {
    uint16_t field, line, entry;
    std::string text;
    bool role;  // the role letter; else column 6
  };
  std::vector<DeferredCell> grouping_cells_;
  std::string notice_;
};

}  // namespace qv::charteditor
