/*
 * Applies role letters to the variables of the work area and carries their roles over a remake of
 * the derived variables. Take looks the letter up in a table of bit masks, brings the variable's
 * descriptor into the shared window, clears the excluded roles through GiveUp and sets the new one
 * through Give. The selection and the range flag sit in the descriptor while the other roles are
 * entry numbers in the work area, so the right descriptor must be in the window before a helper
 * runs. RememberDerived has to run before the transforms, and its result goes to
 * KeepAfterTransforms after them.
 */
#include "workarea/variable_roles.h"

#include "records/record_text.h"
#include "runtime/ascii_case.h"

namespace qv::workarea {
namespace {

// One bit for each role, so that one mask can name several roles to give up: kX | kWeight is 1 + 8
// = 9. kEveryRole is the sum of the seven bits, 127, and must grow with a new role.
enum Role : uint8_t {
  kNoRole = 0,
  kX = 1,
  kY = 2,
  kSort = 4,
  kWeight = 8,
  kGrouping1 = 16,
  kGrouping2 = 32,
  kRange = 64,
  kEveryRole = 127,
};
constexpr uint8_t kGrouping = kGrouping1 | kGrouping2;

struct LetterRule {
  char letter;
  uint8_t role;
  uint8_t gives_up;
};
constexpr LetterRule kLetterRules[] = {
    {'L', kGrouping1, kX | kSort | kGrouping2},
    {'M', kGrouping2, kX | kSort | kGrouping1},
    {'R', kRange, kNoRole},
    {'S', kSort, kX | kWeight},
    {'W', kWeight, kX | kSort},
    {'X', kX, kY | kSort | kWeight | kGrouping},
    {'Y', kY, kX},
};
// A letter that names no role.
constexpr LetterRule kNoSuchRole = {' ', kNoRole, kEveryRole};

// A letter outside the table gets kNoSuchRole, whose mask clears every role. The blank takes the
// same path, and Take tells the two apart by the letter itself.
const LetterRule& RuleOf(char letter) {
  const char upper = runtime::AsciiUpper(letter);
  for (const LetterRule& rule : kLetterRules)
    if (rule.letter == upper) return rule;
  return kNoSuchRole;
}

}  // namespace

RoleFields RoleFields::Of(const records::WorkArea& area) {
  // The values stand in the order in which the members are declared, so the two must change
  // together.
  return {area.SelectedCount,
          area.DependentPosition,
          area.DependentVariable,
          area.ChartVariable,
          area.sort_variable,
          area.WeightVariable,
          {area.grouping_variables[0], area.grouping_variables[1]},
          area.grouped_scatter};
}

void RoleFields::PutInto(records::WorkArea& area) const {
  area.SelectedCount = selected_count;
  area.DependentPosition = dependent_position;
  area.DependentVariable = dependent_variable;
  area.ChartVariable = chart_variable;
  area.sort_variable = sort_variable;
  area.WeightVariable = weight_variable;
  area.grouping_variables[0] = grouping_variables[0];
  area.grouping_variables[1] = grouping_variables[1];
  area.grouped_scatter = grouped_scatter;
}

VariableRoles::VariableRoles(QvDefinition& definition, WorkAreaAccess& access)
    : definition_(definition), access_(access) {}

void VariableRoles::Select() {
  records::WorkArea& area = definition_.Get();
  // The count goes up only when the flag changes, so giving Y twice to one variable counts it
  // once.
  if (area.DescriptorWindow.selected != 0) return;
  area.DescriptorWindow.selected = 1;
  ++area.SelectedCount;
}

void VariableRoles::Deselect() {
  records::WorkArea& area = definition_.Get();
  if (area.DescriptorWindow.selected == 0) return;
  area.DescriptorWindow.selected = 0;
  // The count stops at 0, because a uint16_t taken below it would wrap to 65535.
  if (area.SelectedCount > 0) --area.SelectedCount;
}

RoleOutcome VariableRoles::Take(uint16_t entry, uint16_t grid_line, char letter) {
  records::WorkArea& area = definition_.Get();
  const LetterRule& rule = RuleOf(letter);
  RoleOutcome outcome;
  access_.SelectVariable(entry);
  // The refusals from here to GiveUp return before any role has changed, so a refused letter
  // leaves the roles as they were.
  if ((rule.role & kGrouping) != 0 && area.SelectedCount > 1) {
    outcome.refusal = RoleRefusal::kRefused;
    outcome.one_y_only = true;
    return outcome;
  }
  if (rule.role == kY) {
    if (area.DescriptorWindow.label != 0) {
      outcome.refusal = RoleRefusal::kRefused;
      return outcome;
    }
    // A grouped chart charts one Y variable: Y moves to this one.
    const uint16_t previous = area.ChartVariable;
    if (area.grouped_scatter != 0 && area.SelectedCount > 0 && previous != entry) {
      if (previous == 0) {
        outcome.refusal = RoleRefusal::kNotTaken;
        outcome.one_y_only = true;
        return outcome;
      }
      // Deselect works on the descriptor in the window, so the previous variable is fetched for it
      // and its name copied before `entry` is fetched back for GiveUp and Give.
      access_.SelectVariable(previous);
      Deselect();
      outcome.y_taken_from = records::FieldText(area.DescriptorWindow.name);
      access_.SelectVariable(entry);
    }
  }
  // Giving up comes first: when the holder of grouping 1 takes M and slot 1 is empty, GiveUp
  // zeroes slot 0 and turns the grouped-scatter switch off, then Give fills slot 1 and turns it on
  // again.
  GiveUp(entry, rule.gives_up);
  Give(entry, grid_line, rule.role);
  if (rule.role == kNoRole) {
    // Without a range the observations are chosen again among all of them.
    area.use_all = 1;
    if (letter != ' ') outcome.refusal = RoleRefusal::kNotTaken;
  }
  return outcome;
}

void VariableRoles::GiveUp(uint16_t entry, uint8_t roles) {
  records::WorkArea& area = definition_.Get();
  if ((roles & kX) != 0 && area.DependentVariable == entry) {
    area.DependentVariable = 0;
    area.DependentPosition = 0;
  }
  // Deselect compares no entry number: the flag it clears is that of whichever descriptor is in
  // the window.
  if ((roles & kY) != 0) {
    Deselect();
    if (area.ChartVariable == entry) area.ChartVariable = 0;
  }
  if ((roles & kSort) != 0 && area.sort_variable == entry) area.sort_variable = 0;
  if ((roles & kWeight) != 0 && area.WeightVariable == entry) area.WeightVariable = 0;
  if ((roles & kGrouping) != 0) {
    if ((roles & kGrouping1) != 0 && area.grouping_variables[0] == entry)
      area.grouping_variables[0] = 0;
    if ((roles & kGrouping2) != 0 && area.grouping_variables[1] == entry)
      area.grouping_variables[1] = 0;
    // Tested after both slots, so the switch stays on while another variable still holds one of
    // them.
    if (area.grouping_variables[0] == 0 && area.grouping_variables[1] == 0)
      area.grouped_scatter = 0;
  }
  if ((roles & kRange) != 0) area.DescriptorWindow.alternative_range = 0;
}

void VariableRoles::Give(uint16_t entry, uint16_t grid_line, uint8_t role) {
  records::WorkArea& area = definition_.Get();
  switch (role) {
    case kX:
      area.DependentVariable = entry;
      area.DependentPosition = grid_line;
      // Observations are ordered by a numeric X variable; a label one keeps
      // their order (a category chart counts its labels in order of
      // appearance). A sort variable given in the same edit still orders.
      if (area.DescriptorWindow.label == 0) area.reorder = 1;
      return;
    case kY:
      Select();
      area.ChartVariable = entry;
      return;
    case kSort:
      area.sort_variable = entry;
      area.reorder = 1;
      return;
    case kWeight:
      area.WeightVariable = entry;
      return;
    case kGrouping1:
    case kGrouping2:
      area.grouping_variables[role == kGrouping1 ? 0 : 1] = entry;
      area.grouped_scatter = 1;
      return;
    case kRange:
      area.DescriptorWindow.alternative_range = 1;
      area.reorder = 1;
      return;
    default:
      return;
  }
}

DerivedRoles VariableRoles::RememberDerived() {
  records::WorkArea& area = definition_.Get();
  DerivedRoles before;
  for (uint16_t k = 1; k <= area.DerivedCount; ++k) {
    access_.SelectVariable(static_cast<uint16_t>(records::kDerivedBase + k));
    // The name is copied out as text, since the next SelectVariable refills the window.
    before.derived.push_back(
        {records::FieldText(area.DescriptorWindow.name), area.DescriptorWindow.selected != 0});
  }
  return before;
}

void VariableRoles::KeepAfterTransforms(const DerivedRoles& before) {
  records::WorkArea& area = definition_.Get();
  // A derived variable that kept its entry and its name keeps its roles
  // (entry 0, no variable, stays none).
  const auto kept = [&](uint16_t entry) {
    if (entry <= records::kDerivedBase) return true;
    // Entry 258 gives k = 2, whose remembered name is at index 1. A k past either list has no
    // counterpart to compare with, so its roles are lost.
    const uint16_t k = entry - records::kDerivedBase;
    if (k > area.DerivedCount || k > before.derived.size()) return false;
    access_.SelectVariable(entry);
    return records::FieldText(area.DescriptorWindow.name) == before.derived[k - 1].name;
  };
  for (uint16_t k = 1; k <= before.derived.size(); ++k) {
    const auto entry = static_cast<uint16_t>(records::kDerivedBase + k);
    // kept() also brings the descriptor of `entry` into the window, which is why the flag written
    // here lands on that variable.
    if (before.derived[k - 1].selected && kept(entry)) area.DescriptorWindow.selected = 1;
  }
  RoleFields roles = RoleFields::Of(area);
  for (uint16_t* variable :
       {&roles.dependent_variable, &roles.chart_variable, &roles.sort_variable,
        &roles.weight_variable, &roles.grouping_variables[0], &roles.grouping_variables[1]})
    if (!kept(*variable)) *variable = 0;
  if (roles.grouping_variables[0] == 0 && roles.grouping_variables[1] == 0)
    roles.grouped_scatter = 0;
  // The selection counted again over the new list; X's grid line found again.
  roles.selected_count = 0;
  roles.dependent_position = 0;
  bool chart_variable_selected = false;
  for (uint16_t p = 0; p < area.ListLength; ++p) {
    const uint16_t entry = access_.ListEntry(static_cast<uint16_t>(p + 1));
    access_.SelectVariable(entry);
    if (area.DescriptorWindow.selected != 0) {
      ++roles.selected_count;
      chart_variable_selected = chart_variable_selected || entry == roles.chart_variable;
    }
    const uint32_t line = p + 1u - area.variable_scroll_offset;
    if (entry == roles.dependent_variable && p >= area.variable_scroll_offset &&
        line < area.grid_lines)
      roles.dependent_position = static_cast<uint16_t>(line);
  }
  // Only entries within ListLength were looked at, so a chart variable taken off the list is
  // cleared too.
  if (!chart_variable_selected) roles.chart_variable = 0;
  roles.PutInto(area);
}

}  // namespace qv::workarea
