// VariableRoles: the rules of the roles that the variables of the work area
// hold for charts and the regression. Which variable may hold which role,
// what taking a role does to the roles of the others and of the variable
// itself, and what becomes of the roles when the transforms make the
// derived variables again.
//
// The roles, and where the work area keeps them: X (DependentVariable, with
// the grid line it was given on in DependentPosition), Y (the descriptor's
// selection flag, counted in SelectedCount; ChartVariable is the last
// variable given it), the sort variable, the weight variable, grouping
// variables 1 and 2 (the grouped-scatter switch is on while one of them is
// set), and the range flag of the descriptor. Each role letter gives up the
// roles that exclude the one it takes:
//   L  grouping 1   gives up X, sort, grouping 2
//   M  grouping 2   gives up X, sort, grouping 1
//   R  range flag   (the observations are ordered and chosen again)
//   S  sort         gives up X, weight
//   W  weight       gives up X, sort
//   X  X            gives up Y, sort, weight, grouping 1 and 2
//   Y  Y            gives up X
// and any other letter gives up every role. A grouping letter is refused
// while more than one variable has Y. Y is refused for a label variable;
// with the grouped-scatter switch on and a Y given, Y moves from the last
// Y variable to this one, and is refused when no variable was the last.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/work_area.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::workarea {

// Why a role letter was not taken.
enum class RoleRefusal : uint8_t {
  kNone,
  kRefused,   // the role is not for this variable now
  kNotTaken,  // a grouped chart has no Y variable to move Y from, or no such role
};

struct RoleOutcome {
  RoleRefusal refusal = RoleRefusal::kNone;
  // Refused because a grouped chart takes one Y variable.
  bool one_y_only = false;
  // The name of the variable whose Y moved to this one; empty when none.
  std::string y_taken_from;
};

// The role fields of the work area as a value, to keep and put back.
struct RoleFields {
  uint16_t selected_count = 0;
  uint16_t dependent_position = 0, dependent_variable = 0;
  uint16_t chart_variable = 0, sort_variable = 0, weight_variable = 0;
  std::array<uint16_t, 2> grouping_variables{};
  uint8_t grouped_scatter = 0;

  static RoleFields Of(const records::WorkArea& area);
  void PutInto(records::WorkArea& area) const;
};

// The derived variables' names and selections, remembered before the
// transforms make their descriptors again.
struct DerivedRoles {
  struct Derived {
    std::string name;
    bool selected;
  };
  std::vector<Derived> derived;  // item k of VariableStore at k - 1
};

class VariableRoles {
 public:
  VariableRoles(QvDefinition& definition, WorkAreaAccess& access);

  // Role letter `letter` (any case) for list entry `entry`, given on grid
  // line `grid_line`. A blank takes every role away quietly; any other
  // letter that names no role takes every role away and is not taken. The
  // reorder flag is set by R, S and a numeric X, the use-all flag by a
  // letter that names no role. Leaves a descriptor of the list in the window.
  RoleOutcome Take(uint16_t entry, uint16_t grid_line, char letter);

  // Before the transforms run: what the derived variables are.
  DerivedRoles RememberDerived();
  // After them: a derived variable that kept its entry and its name keeps
  // its selection and its roles; the others lose them. The selection is
  // counted again, X's grid line found again on the page shown, and a
  // chart variable that lost Y is none.
  void KeepAfterTransforms(const DerivedRoles& before);

 private:
  // With the descriptor of `entry` in the window: it gives up the roles
  // of the bits `roles`, or takes the role of the bit `role`.
  void GiveUp(uint16_t entry, uint8_t roles);
  void Give(uint16_t entry, uint16_t grid_line, uint8_t role);
  void Select();
  void Deselect();

  QvDefinition& definition_;
  WorkAreaAccess& access_;
};

}  // namespace qv::workarea
