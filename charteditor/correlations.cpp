/*
 * Works in two passes over the main screen's current page. The first walks the grid lines and
 * notes the row, list entry and value number of each selected numeric variable other than X; the
 * second reads each observation in use once and feeds X and the noted values into running moments.
 * Only then are the descriptors and screen fields written. DescriptorWindow holds one variable at
 * a time, so what a later step needs is copied out before the next SelectVariable.
 */
#include "charteditor/correlations.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "charteditor/chart_preparation.h"
#include "charteditor/main_screen_fields.h"
#include "records/work_area.h"
#include "runtime/moments.h"

namespace qv::charteditor {

Correlations::Correlations(platform::Memory& memory, modules::ANSM& ansm, text::ConverToken& conver,
                           workarea::QvDefinition& definition, workarea::WorkAreaAccess& access)
    : memory_(memory), ansm_(ansm), conver_(conver), definition_(definition), access_(access) {}

std::string Correlations::Reals(std::initializer_list<float> values) {
  const std::vector<float> list(values);
  // Three values need 3 x 10 + 1 = 31 characters; the extra one keeps a closing NUL, where the
  // returned string ends.
  std::vector<char> text(list.size() * kStatisticFieldWidth + 1, '\0');
  conver_.FormatReals(list, kStatisticFieldWidth, kStatisticDecimals, text);
  return std::string(text.data());
}

bool Correlations::ShowCorrelations(bool announce) {
  records::WorkArea& area = definition_.Get();
  if (area.DependentVariable == 0 || area.SelectedCount == 0) {
    if (announce) ansm_.MessageWindow(kNothingToChart, "");
    return false;
  }
  access_.SelectVariable(area.DependentVariable);
  if (area.DescriptorWindow.label != 0) return false;
  const uint16_t x_number = area.DescriptorWindow.number;
  const uint16_t n = area.UsedObservations;
  if (n == 0) {
    if (announce) ansm_.MessageWindow(kNoObservationInUse, "");
    return false;
  }

  // The rows of the page: the X variable's and the selected numeric ones.
  struct Row {
    uint16_t line, entry, number;
    runtime::PairMoments moments;  // x the X variable, y the row's
  };
  std::vector<Row> rows;
  uint16_t x_line = 0;
  for (uint16_t line = 1; line < area.grid_lines; ++line) {
    const uint32_t position = area.variable_scroll_offset + line - 1u;
    if (area.VariableList.IsNil() || position >= area.ListLength) break;
    const uint16_t entry = access_.ListEntry(static_cast<uint16_t>(position + 1));
    // Noted whether or not X is selected; it stays 0 when X is not on this page, and its row is
    // then not written.
    if (entry == area.DependentVariable) x_line = line;
    access_.SelectVariable(entry);
    const records::VariableDescriptor& d = area.DescriptorWindow;
    if (d.selected != 0 && d.label == 0 && entry != area.DependentVariable)
      rows.push_back({line, entry, d.number});
  }

  runtime::Moments x_moments;
  for (uint16_t i = 0; i < n; ++i) {
    access_.SelectObservation(memory_.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * i))));
    const double x = access_.ValueOf(x_number);
    x_moments.Add(x);
    for (Row& row : rows) row.moments.Add(x, access_.ValueOf(row.number));
  }
  if (x_line != 0)
    ansm_.SetFieldText(
        static_cast<uint16_t>(x_line * area.fields_per_line + kClassColumn),
        Reals({static_cast<float>(x_moments.Mean()), static_cast<float>(x_moments.Deviation())}));

  for (const Row& row : rows) {
    // The window still shows the last variable the first pass listed, so the row's own must be
    // selected before d is written.
    access_.SelectVariable(row.entry);
    records::VariableDescriptor& d = area.DescriptorWindow;
    d.coefficient = static_cast<float>(row.moments.y().Mean());
    d.statistic2 = static_cast<float>(row.moments.y().Deviation());
    d.statistic3 = static_cast<float>(row.moments.Correlation());
    ansm_.SetFieldText(static_cast<uint16_t>(row.line * area.fields_per_line + kClassColumn),
                       Reals({d.coefficient, d.statistic2, d.statistic3}));
  }
  if (announce) ansm_.MessageWindow(kCorrelationsShown, "", kCorrelationsShownStyle);
  return true;
}

}  // namespace qv::charteditor
