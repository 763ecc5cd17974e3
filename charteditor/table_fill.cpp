/*
 * Builds the main screen's table from one shared work area, and FillMainScreen drives it. For each
 * visible row it selects a variable, which puts the descriptor in the work area's
 * DescriptorWindow, and then RolesOf and ColumnSix turn that window and the area's role fields
 * into cell text. Numbers pass through Reals, so they keep fixed column widths. Row order matters
 * for the colours, since a row may take over the code of the row above it.
 */
#include "charteditor/table_fill.h"

#include <array>
#include <bit>
#include <span>

#include "charteditor/panels.h"
#include "records/record_text.h"
#include "records/work_area.h"
#include "workarea/variable_statistics.h"

namespace qv::charteditor {
namespace {

constexpr uint16_t kShownOnly = 0;
constexpr uint16_t kOptionMode = 2;
constexpr uint16_t kOptionHeading = 3;
constexpr uint16_t kRoleHeading = 5;
constexpr uint16_t kStatisticWidth = 9;
constexpr uint16_t kClassWidth = 8;
constexpr uint16_t kRangeWidth = 10;
constexpr uint16_t kPrecision = 4;
constexpr uint16_t kGroupingClasses[2] = {0, 1};
constexpr uint16_t kHistogramClasses = 2;

// These values index DisplayCodeTable and also rank the roles, because RolesOf keeps the highest
// one. Renumbering them would change which role colours a row.
enum DisplayIndex : uint16_t {
  kNone = 1,
  kSelected = 2,
  kRange = 3,
  kX = 4,
  kGroup1 = 5,
  kGroup2 = 6,
  kSort = 7,
  kWeight = 15,
};

}  // namespace

std::string_view ChartTypeName(uint16_t chart_type) {
  if (chart_type == records::kMarkerChart) return "Marker";
  if (chart_type == records::kHistogram) return "Histogram";
  return "Line";
}

// Letters add up while the index is a maximum. A selected variable with a range that is also
// grouping variable 1 gives "yrl" and max(2, 3, 5) = 5; an unselected one that is grouping
// variable 1 and X gives " lx" and also 5.
Roles RolesOf(const records::WorkArea& area, const records::VariableDescriptor& d, uint16_t entry) {
  Roles roles{" ", kNone};
  const auto take = [&](uint16_t index) {
    roles.display_index = std::max(roles.display_index, index);
  };
  if (d.selected != 0) {
    // Assigned, not appended, because it replaces the leading blank; it has to come before the
    // other letters are added.
    roles.letters = "y";
    take(kSelected);
  }
  if (d.alternative_range != 0) {
    roles.letters += 'r';
    take(kRange);
  }
  if (area.grouping_variables[0] == entry) {
    roles.letters += 'l';
    take(kGroup1);
  }
  if (area.grouping_variables[1] == entry) {
    roles.letters += 'm';
    take(kGroup2);
  }
  // One chain of choices: a variable that is both X and the sort variable shows only "x" and takes
  // index 4, not 7.
  if (area.DependentVariable == entry) {
    roles.letters += 'x';
    take(kX);
  } else if (area.sort_variable == entry) {
    roles.letters += 's';
    take(kSort);
  } else if (area.WeightVariable == entry) {
    roles.letters += 'w';
    take(kWeight);
  }
  return roles;
}

// Keeps only references, so all five objects must outlive this one.
TableFill::TableFill(platform::Memory& memory, modules::ANSM& ansm, text::ConverToken& conver,
                     workarea::WorkAreaAccess& access, workarea::QvDefinition& definition)
    : memory_(memory), ansm_(ansm), conver_(conver), access_(access), definition_(definition) {}

// Gives every value exactly `width` characters, so three values at width 8 make 24 characters. The
// buffer has one byte more than that, and the extra byte is left out of the result.
std::string TableFill::Reals(std::span<const float> values, uint16_t width) {
  std::vector<char> text(values.size() * width + 1, '\0');
  conver_.FormatReals(values, width, kPrecision, text);
  return std::string(text.data(), values.size() * width);
}

// Label classes are 8 bytes apart and joined by blanks, while numeric bounds are 4-byte reals
// collected first and formatted together. Item 2 therefore lies at offset 16 or at offset 8.
std::string TableFill::ClassText(uint16_t which) {
  const records::WorkArea& area = definition_.Get();
  const platform::FarPtr classes = area.class_arrays[which];
  const uint16_t count = area.class_counts[which];
  if (classes.IsNil() || count == 0) return "";
  // Only the two grouping arrays have a label flag. Testing `which` first keeps the histogram's
  // index 2 from being used on label_classes.
  const bool labels = which < 2 && area.label_classes[which] != 0;
  std::string text;
  std::vector<float> bounds;
  for (uint16_t k = 0; k < count; ++k) {
    if (labels) {
      if (k > 0) text += ' ';
      text += memory_.String(classes.Plus(static_cast<uint16_t>(8 * k)), 8);
    } else {
      // The stored double word holds the bits of a real, so they are reinterpreted and not
      // converted as an integer.
      bounds.push_back(
          std::bit_cast<float>(memory_.DoubleWord(classes.Plus(static_cast<uint16_t>(4 * k)))));
    }
  }
  return labels ? text : Reals(bounds, kClassWidth);
}

std::string TableFill::ColumnSix(const records::VariableDescriptor& d, uint16_t entry) {
  // In the order the main screen takes what is typed there: a range, else
  // a grouping variable's classes, else the X variable's histogram bounds.
  const records::WorkArea& area = definition_.Get();
  // The first case that applies wins: a grouping variable that also has a range shows the range
  // and not its classes.
  if (d.alternative_range != 0 && d.label != 0) {
    const records::LabelRange range = records::LabelRangeOf(d);
    return records::FieldText(range.low) + " " + records::FieldText(range.high);
  }
  if (d.alternative_range != 0) {
    const std::array<float, 2> range = {d.alternative_minimum, d.alternative_maximum};
    return Reals(range, kRangeWidth);
  }
  for (const uint16_t which : kGroupingClasses)
    if (area.grouping_variables[which] == entry) return ClassText(which);
  if (area.DependentVariable == entry) return ClassText(kHistogramClasses);
  return "";
}

std::vector<std::string> TableFill::FillMainScreen() {
  records::WorkArea& area = definition_.Get();
  for (uint16_t field = 1; field <= kMainColumnCount; ++field) {
    // Fields 1 to 4 take messages 105 to 108, field 5 takes 211 and field 6 goes back to the
    // series with 109.
    const uint16_t message = field < kRoleHeading ? static_cast<uint16_t>(kFirstHeading + field - 1)
                             : field == kRoleHeading ? kRoleHeadingText
                                                     : static_cast<uint16_t>(kFirstHeading + 4);
    ansm_.SetFieldText(field, ansm_.MessageText(message, ""));
    ansm_.SetFieldMode(field, field == kOptionHeading ? kOptionMode : kShownOnly);
  }
  ansm_.SetFieldText(kFormatLabelField, ansm_.MessageText(kFormatText, ""));
  ansm_.SetFieldText(kTitleField, records::FieldText(area.TitleText));
  ansm_.SetFieldText(kChartTypeField, ChartTypeName(area.ChartType));

  std::vector<std::string> names;
  // Starts at the code for no role, so a first row holding the reserved code still has one to take
  // over.
  uint16_t previous_code = area.DisplayCodeTable[kNone];
  for (uint16_t row = 1; row < area.grid_lines; ++row) {
    const uint16_t first = static_cast<uint16_t>(row * kMainColumnCount + 1);
    const uint32_t position = area.variable_scroll_offset + row - 1;
    // Rows past the end of the list are blanked, which removes text left there by an earlier fill,
    // and they add no name to the result.
    if (area.VariableList.IsNil() || position >= area.ListLength) {
      for (uint16_t k = 0; k < kMainColumnCount; ++k)
        ansm_.SetFieldText(static_cast<uint16_t>(first + k), "");
      continue;
    }
    // `position` counts from 0 and ListEntry from 1: with a scroll offset of 10, row 1 asks for
    // item 11.
    const uint16_t entry = access_.ListEntry(static_cast<uint16_t>(position + 1));
    // Must come before `d` is read: `d` refers to the shared window and is no copy, so another
    // selection would change it under the code below.
    access_.SelectVariable(entry);
    const records::VariableDescriptor& d = area.DescriptorWindow;
    const std::string name = records::FieldText(d.name);
    names.push_back(name);
    std::array<std::string, kMainColumnCount> cells;
    cells[0] = name;
    // A label variable has no mean, so its third cell stays empty between the lowest and highest
    // labels.
    if (d.label != 0) {
      cells[1] = records::FieldText(d.lowest_label);
      cells[3] = records::FieldText(d.highest_label);
    } else if (workarea::HasStatistics(d)) {
      // (A variable without values leaves the three cells empty.)
      const std::array<float, 3> statistics = {d.minimum, d.mean, d.maximum};
      for (size_t k = 0; k < statistics.size(); ++k)
        cells[k + 1] = Reals(std::span<const float>(&statistics[k], 1), kStatisticWidth);
    }
    const Roles roles = RolesOf(area, d, entry);
    cells[4] = roles.letters;
    cells[5] = ColumnSix(d, entry);
    // The reserved code stands for "as the row before".
    uint16_t code = area.DisplayCodeTable[roles.display_index];
    if (code == area.DisplayCodeTable[0]) code = previous_code;
    // Stored after the reserved code is resolved, so a run of such rows carries on the last real
    // code: 7, reserved, reserved comes out as 7, 7, 7.
    previous_code = code;
    for (uint16_t k = 0; k < kMainColumnCount; ++k) {
      ansm_.SetFieldText(static_cast<uint16_t>(first + k), cells[k]);
      ansm_.SetFieldColour(static_cast<uint16_t>(first + k), code);
    }
  }
  return names;
}

}  // namespace qv::charteditor
