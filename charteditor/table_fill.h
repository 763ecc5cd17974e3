// Filling the main screen's variable table (panel 1): the headings, the
// title, the chart type's name, and for each visible row of VariableList
// (from the variable scroll offset) the name, the minimum, mean and maximum
// (or the lowest and highest label), the role letters in the row's display
// code, and the classes, histogram bounds or range of the variable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modules/ansm.h"
#include "platform/machine/memory.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

inline constexpr uint16_t kFirstHeading = 105;  // fields 1 to 5 and 6: 105 to 109
inline constexpr uint16_t kFormatText = 110;
inline constexpr uint16_t kRoleHeadingText = 211;
inline constexpr uint16_t kMainColumnCount = 6;

// Chart-type names: 1 "Marker", 2 "Histogram", any other "Line".
std::string_view ChartTypeName(uint16_t chart_type);

// The role letters of a variable: "y" for selected in place of the leading
// blank, then "r" (range), "l" and "m" (grouping 1 and 2), then one of "x",
// "s", "w" (X, sort, weight variable); a single blank without a role. The
// index of its display code: 1 none, 2 selected, 3 range, 4 X, 5 grouping
// 1, 6 grouping 2, 7 sort, 15 weight, the strongest of its roles.
struct Roles {
  std::string letters;
  uint16_t display_index;
};
Roles RolesOf(const records::WorkArea& area, const records::VariableDescriptor& d, uint16_t entry);

class TableFill {
 public:
  TableFill(platform::Memory& memory, modules::ANSM& ansm, text::ConverToken& conver,
            workarea::WorkAreaAccess& access, workarea::QvDefinition& definition);

  // Fills the table after the main screen's panel is built; the names of
  // the visible rows, for telling typed line commands from them.
  std::vector<std::string> FillMainScreen();
  // The classes of array `which` (0, 1 grouping variables, 2 the
  // histogram) as the table shows them; empty without classes.
  std::string ClassText(uint16_t which);

 private:
  std::string Reals(std::span<const float> values, uint16_t width);
  std::string ColumnSix(const records::VariableDescriptor& d, uint16_t entry);

  platform::Memory& memory_;
  modules::ANSM& ansm_;
  text::ConverToken& conver_;
  workarea::WorkAreaAccess& access_;
  workarea::QvDefinition& definition_;
};

}  // namespace qv::charteditor
