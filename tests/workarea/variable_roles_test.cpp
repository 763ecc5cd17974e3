// The role rules on the work area of a real start-up on the bundled sample,
// with the chart editor's own modules: one table of role changes, each from
// a start state given in the work area to the roles, fields and outcome
// that the change leaves. A change is a role letter typed for a variable on
// a grid line, or the transform table edited by the key script, after
// which the roles follow the derived variables that kept their names.
//
// The sample's list: MONTH, SHOP (labels), UNITS, PRICE, RAINDAYS and the
// derived REVENUE, LOGUNITS, WETSHARE, on grid lines 1 to 8.
#include "workarea/variable_roles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "charteditor/chart_editor_program.h"
#include "records/record_text.h"

namespace qv::workarea {
namespace {

using charteditor::testing::ChartEditorProgram;

// The roles by variable name; "" for none.
struct Roles {
  // Empty when there is no X: EntryOf turns "" into entry 0 on the way in, and RolesOf turns entry
  // 0 back into "" on the way out.
  std::string x;
  uint16_t x_line = 0;
  // Held as a flag in the variable's descriptor, not in a role field, so RolesOf reads it back by
  // walking the list. An expected list must follow that order: {"UNITS", "PRICE"} can match,
  // {"PRICE", "UNITS"} cannot.
  std::vector<std::string> y;  // selected, in list order
  // One list entry per role. A start may set chart to a variable outside y, as "Y again counts
  // once" does with PRICE beside a selected UNITS.
  std::string chart, sort, weight, group1, group2;
  bool grouped = false;
  std::vector<std::string> ranged;  // with the range flag, in list order

  bool operator==(const Roles&) const = default;
};

// GoogleTest finds this by the argument's type when a comparison fails; without it the message
// would show the object's raw bytes and not the two sets of roles.
std::ostream& operator<<(std::ostream& out, const Roles& r) {
  const auto names = [&](const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& name : list) text += name + " ";
    return text;
  };
  return out << "{x " << r.x << " line " << r.x_line << ", y " << names(r.y) << "chart " << r.chart
             << ", sort " << r.sort << ", weight " << r.weight << ", groups " << r.group1 << "/"
             << r.group2 << (r.grouped ? " grouped" : "") << ", ranged " << names(r.ranged) << "}";
}

// The transform screen's keys that rename the first derived variable
// (REVENUE, or INCOME after the first rename) and leave the screen.
std::string Rename(const std::string& name) { return "Down S-Tab*3 Bksp*8 \"" + name + "\" F3 "; }

// A role letter for the variable on a grid line.
struct Letter {
  // Zero marks a row without a letter, for which the test runs the transform screen instead of
  // Take.
  char letter = 0;
  std::string variable;
  uint16_t line = 0;
};

// One row: the state to build, the change, and the complete state expected after it. A member that
// a row omits takes its default, so a role missing from end must be gone afterwards, and a missing
// outcome stands for the default RoleOutcome.
struct RoleChange {
  const char* what;
  Roles start;
  // The letter, or without one the transform screen with these keys.
  Letter letter;
  // The scripts of the rows are joined into one before the program starts. Each must therefore use
  // up its own keys and leave the screen, or the next row's screen would read what is left.
  std::string transform_keys;
  Roles end;
  RoleOutcome outcome;
  // Flags expected to be raised in the work area. ClearRoles lowers both before the change, so a
  // raised one comes from this row.
  bool reorder = false, use_all = false;
};

using enum RoleRefusal;

// The letter rows can stand in any order, since PutRoles rebuilds the roles before each one. The
// two transform rows cannot: names outlive a row, so the first turns REVENUE into INCOME, and the
// second needs INCOME to find its variable and turns it back.
const RoleChange kChanges[] = {
    {.what = "X, any case, orders by a numeric variable",
     .letter = {'x', "MONTH", 1},
     .end = {.x = "MONTH", .x_line = 1},
     .reorder = true},
    {.what = "X on a label variable keeps the order",
     .letter = {'X', "SHOP", 2},
     .end = {.x = "SHOP", .x_line = 2}},
    {.what = "X moves from the variable that had it",
     .start = {.x = "MONTH", .x_line = 1},
     .letter = {'X', "UNITS", 3},
     .end = {.x = "UNITS", .x_line = 3},
     .reorder = true},
    {.what = "X gives up Y, the chart variable, sort and grouping 1; grouping 2 stays",
     .start = {.y = {"UNITS", "PRICE"},
               .chart = "UNITS",
               .sort = "UNITS",
               .group1 = "UNITS",
               .group2 = "MONTH",
               .grouped = true},
     .letter = {'X', "UNITS", 3},
     .end = {.x = "UNITS", .x_line = 3, .y = {"PRICE"}, .group2 = "MONTH", .grouped = true},
     .reorder = true},
    {.what = "X gives up the weight and the last grouping, which ends the grouped chart",
     .start = {.weight = "PRICE", .group2 = "PRICE", .grouped = true},
     .letter = {'X', "PRICE", 4},
     .end = {.x = "PRICE", .x_line = 4},
     .reorder = true},
    {.what = "Y gives up X",
     .start = {.x = "UNITS", .x_line = 3},
     .letter = {'y', "UNITS", 3},
     .end = {.y = {"UNITS"}, .chart = "UNITS"}},
    {.what = "Y again counts once",
     .start = {.y = {"UNITS"}, .chart = "PRICE"},
     .letter = {'Y', "UNITS", 3},
     .end = {.y = {"UNITS"}, .chart = "UNITS"}},
    {.what = "Y refused for a label variable",
     .start = {.y = {"UNITS"}, .chart = "UNITS"},
     .letter = {'Y', "SHOP", 2},
     .end = {.y = {"UNITS"}, .chart = "UNITS"},
     .outcome = {kRefused}},
    {.what = "grouped: Y moves from the chart variable",
     .start = {.x = "UNITS",
               .x_line = 3,
               .y = {"PRICE"},
               .chart = "PRICE",
               .group1 = "MONTH",
               .grouped = true},
     .letter = {'Y', "RAINDAYS", 5},
     .end = {.x = "UNITS",
             .x_line = 3,
             .y = {"RAINDAYS"},
             .chart = "RAINDAYS",
             .group1 = "MONTH",
             .grouped = true},
     .outcome = {kNone, false, "PRICE"}},
    {.what = "grouped: Y on the X variable moves Y and takes X away",
     .start = {.x = "UNITS",
               .x_line = 3,
               .y = {"PRICE"},
               .chart = "PRICE",
               .group1 = "MONTH",
               .grouped = true},
     .letter = {'Y', "UNITS", 3},
     .end = {.y = {"UNITS"}, .chart = "UNITS", .group1 = "MONTH", .grouped = true},
     .outcome = {kNone, false, "PRICE"}},
    {.what = "grouped: Y refused without a chart variable to move it from",
     .start = {.y = {"PRICE"}, .group1 = "MONTH", .grouped = true},
     .letter = {'Y', "RAINDAYS", 5},
     .end = {.y = {"PRICE"}, .group1 = "MONTH", .grouped = true},
     .outcome = {kNotTaken, true}},
    {.what = "L refused with two Y",
     .start = {.y = {"UNITS", "PRICE"}, .chart = "PRICE"},
     .letter = {'L', "MONTH", 1},
     .end = {.y = {"UNITS", "PRICE"}, .chart = "PRICE"},
     .outcome = {kRefused, true}},
    {.what = "L gives up X, sort and grouping 2",
     .start = {.x = "MONTH",
               .x_line = 1,
               .y = {"UNITS"},
               .chart = "UNITS",
               .sort = "MONTH",
               .group2 = "MONTH",
               .grouped = true},
     .letter = {'l', "MONTH", 1},
     .end = {.y = {"UNITS"}, .chart = "UNITS", .group1 = "MONTH", .grouped = true}},
    {.what = "M keeps the weight and Y, and moves from the variable that had it",
     .start = {.y = {"RAINDAYS"},
               .chart = "RAINDAYS",
               .weight = "RAINDAYS",
               .group1 = "RAINDAYS",
               .group2 = "SHOP",
               .grouped = true},
     .letter = {'M', "RAINDAYS", 5},
     .end = {.y = {"RAINDAYS"},
             .chart = "RAINDAYS",
             .weight = "RAINDAYS",
             .group2 = "RAINDAYS",
             .grouped = true}},
    {.what = "S gives up X and the weight, and orders",
     .start = {.x = "MONTH", .x_line = 1, .weight = "MONTH"},
     .letter = {'S', "MONTH", 1},
     .end = {.sort = "MONTH"},
     .reorder = true},
    {.what = "S keeps the grouping",
     .start = {.group1 = "SHOP", .grouped = true},
     .letter = {'s', "SHOP", 2},
     .end = {.sort = "SHOP", .group1 = "SHOP", .grouped = true},
     .reorder = true},
    {.what = "W gives up X and sort",
     .start = {.x = "PRICE", .x_line = 4, .sort = "PRICE"},
     .letter = {'w', "PRICE", 4},
     .end = {.weight = "PRICE"}},
    {.what = "R sets the range flag and orders",
     .start = {.x = "MONTH", .x_line = 1},
     .letter = {'R', "PRICE", 4},
     .end = {.x = "MONTH", .x_line = 1, .ranged = {"PRICE"}},
     .reorder = true},
    {.what = "a blank takes every role away quietly",
     .start = {.x = "UNITS",
               .x_line = 3,
               .y = {"UNITS", "PRICE"},
               .chart = "UNITS",
               .sort = "UNITS",
               .weight = "UNITS",
               .group1 = "UNITS",
               .group2 = "UNITS",
               .grouped = true,
               .ranged = {"UNITS"}},
     .letter = {' ', "UNITS", 3},
     .end = {.y = {"PRICE"}},
     .use_all = true},
    {.what = "another letter takes the roles away and is not taken",
     .start = {.weight = "UNITS", .group1 = "MONTH", .grouped = true, .ranged = {"UNITS", "PRICE"}},
     .letter = {'q', "UNITS", 3},
     .end = {.group1 = "MONTH", .grouped = true, .ranged = {"PRICE"}},
     .outcome = {kNotTaken},
     .use_all = true},
    {.what = "transforms: the roles of a renamed derived variable go, those of the others stay, "
             "and X's line is found again",
     .start = {.x = "UNITS",
               .y = {"REVENUE", "WETSHARE"},
               .chart = "WETSHARE",
               .sort = "REVENUE",
               .weight = "REVENUE",
               .group1 = "REVENUE",
               .group2 = "LOGUNITS",
               .grouped = true},
     .transform_keys = Rename("INCOME"),
     .end = {.x = "UNITS",
             .x_line = 3,
             .y = {"WETSHARE"},
             .chart = "WETSHARE",
             .group2 = "LOGUNITS",
             .grouped = true}},
    {.what = "transforms: a renamed X goes, so do the chart variable that lost Y and the grouped "
             "chart with its only grouping",
     .start = {.x = "INCOME",
               .x_line = 6,
               .y = {"INCOME", "UNITS"},
               .chart = "INCOME",
               .group1 = "INCOME",
               .grouped = true},
     .transform_keys = Rename("REVENUE"),
     .end = {.y = {"UNITS"}}},
};

// Every variable of the list without a role, and the role fields cleared.
void ClearRoles(ChartEditorProgram& p) {
  records::WorkArea& area = p.area();
  for (uint16_t k = 1; k <= area.ListLength; ++k) {
    // Moves the descriptor window to the variable. The two flag writes below land in whichever
    // descriptor the window shows, so this has to come first.
    p.access.SelectVariable(p.access.ListEntry(k));
    area.DescriptorWindow.selected = 0;
    area.DescriptorWindow.alternative_range = 0;
  }
  // Writes default role fields over the old ones, SelectedCount among them, so the count agrees
  // with the selected flags lowered in the loop.
  RoleFields{}.PutInto(area);
  area.reorder = area.use_all = 0;
}

// Gives the number a role field takes for a name. Zero is the fields' value for no variable, so an
// empty name is answered here without a lookup.
uint16_t EntryOf(ChartEditorProgram& p, const std::string& name) {
  return name.empty() ? 0 : p.Entry(name);
}

// Builds a start state directly in the work area, without going through the rules under test, so a
// row can begin with combinations such as a grouped chart with a Y but no chart variable.
void PutRoles(ChartEditorProgram& p, const Roles& roles) {
  // The selections and range flags set below add to what is there, so roles left by the previous
  // row must go first.
  ClearRoles(p);
  records::WorkArea& area = p.area();
  // Goes through Select because the flag alone is not enough: SelectedCount has to match, and
  // RolesOf checks it after the change.
  for (const std::string& name : roles.y) p.Select(name);
  for (const std::string& name : roles.ranged) {
    p.access.SelectVariable(p.Entry(name));
    area.DescriptorWindow.alternative_range = 1;
  }
  area.DependentVariable = EntryOf(p, roles.x);
  area.DependentPosition = roles.x_line;
  area.ChartVariable = EntryOf(p, roles.chart);
  area.sort_variable = EntryOf(p, roles.sort);
  area.WeightVariable = EntryOf(p, roles.weight);
  area.grouping_variables[0] = EntryOf(p, roles.group1);
  area.grouping_variables[1] = EntryOf(p, roles.group2);
  area.grouped_scatter = roles.grouped ? 1 : 0;
}

// The roles the work area holds; SelectedCount must count the selection.
Roles RolesOf(ChartEditorProgram& p) {
  records::WorkArea& area = p.area();
  const auto name = [&](uint16_t entry) {
    if (entry == 0) return std::string();
    p.access.SelectVariable(entry);
    return records::FieldText(area.DescriptorWindow.name);
  };
  Roles roles{.x = name(area.DependentVariable),
              .x_line = area.DependentPosition,
              .chart = name(area.ChartVariable),
              .sort = name(area.sort_variable),
              .weight = name(area.WeightVariable),
              .group1 = name(area.grouping_variables[0]),
              .group2 = name(area.grouping_variables[1]),
              .grouped = area.grouped_scatter != 0};
  for (uint16_t k = 1; k <= area.ListLength; ++k) {
    // Has to stay ahead of the two flag tests, which read the descriptor that this call brought
    // into the window.
    const std::string variable = name(p.access.ListEntry(k));
    if (area.DescriptorWindow.selected != 0) roles.y.push_back(variable);
    if (area.DescriptorWindow.alternative_range != 0) roles.ranged.push_back(variable);
  }
  // A count that drifted from the flags, for instance by counting a second Y on UNITS as 2, would
  // otherwise go unseen, as Roles holds no count.
  EXPECT_EQ(area.SelectedCount, roles.y.size());
  return roles;
}

TEST(VariableRolesTest, EachChangeLeavesItsRolesFieldsAndOutcome) {
  std::string keys;
  // RunEditor takes the keys as an argument, so they must be complete before the body runs. Letter
  // rows contribute an empty string.
  for (const RoleChange& change : kChanges) keys += change.transform_keys;
  const auto run = charteditor::testing::RunEditor(
      "SALES.QVX",
      [&](ChartEditorProgram& p) {
        VariableRoles& roles = p.graph.roles;
        for (const RoleChange& change : kChanges) {
          SCOPED_TRACE(change.what);
          PutRoles(p, change.start);
          // The transform path leaves this untouched, so its rows expect the default outcome.
          RoleOutcome outcome;
          if (change.letter.letter != 0) {
            const Letter& l = change.letter;
            outcome = roles.Take(p.Entry(l.variable), l.line, l.letter);
          } else {
            // Taken before the screen runs, because the renaming happens there and the old names
            // would be gone afterwards. With REVENUE now INCOME, grouping 1 on REVENUE is dropped
            // while grouping 2 on LOGUNITS stays, and with it the grouped chart.
            const DerivedRoles before = roles.RememberDerived();
            p.graph.transform_screen.Run();
            roles.KeepAfterTransforms(before);
          }
          EXPECT_EQ(RolesOf(p), change.end);
          EXPECT_EQ(outcome.refusal, change.outcome.refusal);
          EXPECT_EQ(outcome.one_y_only, change.outcome.one_y_only);
          // Names the variable that lost Y in a grouped chart, where one Y gives way to another:
          // "PRICE" when RAINDAYS takes over from it.
          EXPECT_EQ(outcome.y_taken_from, change.outcome.y_taken_from);
          EXPECT_EQ(p.area().reorder != 0, change.reorder);
          EXPECT_EQ(p.area().use_all != 0, change.use_all);
        }
      },
      keys);
  // A program that stopped early would leave rows unchecked without a failed comparison, so the
  // end status is checked too.
  ASSERT_EQ(run.result.status, 0) << run.result.report << run.result.errors;
}

// The role fields as a value: what is kept is what is put back, field by field.
TEST(VariableRolesTest, RoleFieldsPutBackWhatTheyKept) {
  records::WorkArea kept{}, given{};
  // The values differ from field to field, so two fields exchanged on the way would show as well
  // as one left out.
  kept.SelectedCount = 2;
  kept.DependentPosition = 3;
  kept.DependentVariable = 4;
  kept.ChartVariable = 5;
  kept.sort_variable = 6;
  kept.WeightVariable = 7;
  kept.grouping_variables[0] = 8;
  kept.grouping_variables[1] = 9;
  kept.grouped_scatter = 1;
  kept.UsedObservations = 10;  // not a role field
  RoleFields::Of(kept).PutInto(given);
  // Cleared after the copy: had RoleFields carried this field, given would hold 10 against 0 here
  // and the byte comparison would fail.
  kept.UsedObservations = 0;
  // The record's bytes as the DOS programs see them: no other byte changed.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  EXPECT_EQ(std::memcmp(&kept, &given, sizeof kept), 0);
}

}  // namespace
}  // namespace qv::workarea
