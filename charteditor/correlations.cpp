#include "charteditor/correlations.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "charteditor/chart_preparation.h"
#include "charteditor/main_screen_fields.h"
#include "records/work_area.h"

namespace qv::charteditor {

Correlations::Correlations(platform::Memory& memory, modules::ANSM& ansm, text::ConverToken& conver,
                           workarea::QvDefinition& definition, workarea::WorkAreaAccess& access)
    : memory_(memory), ansm_(ansm), conver_(conver), definition_(definition), access_(access) {}

std::string Correlations::Reals(std::initializer_list<float> values) {
  const std::vector<float> list(values);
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
    double sum = 0.0, squares = 0.0, products = 0.0;
    double low = HUGE_VAL, high = -HUGE_VAL;
  };
  std::vector<Row> rows;
  uint16_t x_line = 0;
  for (uint16_t line = 1; line < area.grid_lines; ++line) {
    const uint32_t position = area.variable_scroll_offset + line - 1u;
    if (area.VariableList.IsNil() || position >= area.ListLength) break;
    const uint16_t entry =
        access_.ListEntry(static_cast<uint16_t>(position + 1));
    if (entry == area.DependentVariable) x_line = line;
    access_.SelectVariable(entry);
    const records::VariableDescriptor& d = area.DescriptorWindow;
    if (d.selected != 0 && d.label == 0 && entry != area.DependentVariable)
      rows.push_back({line, entry, d.number});
  }

  double x_sum = 0.0, x_squares = 0.0, x_low = HUGE_VAL, x_high = -HUGE_VAL;
  for (uint16_t i = 0; i < n; ++i) {
    access_.SelectObservation(memory_.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * i))));
    const double x = access_.ValueOf(x_number);
    x_sum += x;
    x_squares += x * x;
    x_low = std::min(x_low, x);
    x_high = std::max(x_high, x);
    for (Row& row : rows) {
      const double y = access_.ValueOf(row.number);
      row.sum += y;
      row.squares += y * y;
      row.products += y * x;
      row.low = std::min(row.low, y);
      row.high = std::max(row.high, y);
    }
  }
  const double x_mean = x_sum / n;
  const double x_variance = x_squares / n - x_mean * x_mean;
  // Values all equal have no spread, whatever rounding leaves of the variance.
  const double x_deviation = x_variance > 0.0 && x_low < x_high ? std::sqrt(x_variance) : 0.0;
  if (x_line != 0)
    ansm_.SetFieldText(static_cast<uint16_t>(x_line * area.fields_per_line + kClassColumn),
                       Reals({static_cast<float>(x_mean), static_cast<float>(x_deviation)}));

  for (const Row& row : rows) {
    const double mean = row.sum / n;
    const double variance = row.squares / n - mean * mean;
    const double covariance = row.products / n - mean * x_mean;
    double deviation = 0.0, correlation = 0.0;
    if (variance > 0.0 && row.low < row.high) {
      deviation = std::sqrt(variance);
      if (x_deviation > 0.0) correlation = covariance / (deviation * x_deviation);
    }
    access_.SelectVariable(row.entry);
    records::VariableDescriptor& d = area.DescriptorWindow;
    d.coefficient = static_cast<float>(mean);
    d.statistic2 = static_cast<float>(deviation);
    d.statistic3 = static_cast<float>(correlation);
    ansm_.SetFieldText(static_cast<uint16_t>(row.line * area.fields_per_line + kClassColumn),
                       Reals({d.coefficient, d.statistic2, d.statistic3}));
  }
  if (announce) ansm_.MessageWindow(kCorrelationsShown, "", kCorrelationsShownStyle);
  return true;
}

}  // namespace qv::charteditor
