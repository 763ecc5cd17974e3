/*
 * Recomputes the fit statistics of the current estimation from the observations in use and shows
 * them as a read-only page that can be scrolled and written out as CSV. Show calls Compute once,
 * turns the result into text lines, builds the panel, then loops: fill the grid, wait for an exit,
 * act on it. Screen and CSV output both start from that one result, so they agree in content and
 * differ in number format. Reading goes through the shared work area: an observation, variable or
 * replication is selected first and its values are read afterwards, so the order of those calls
 * matters.
 */
#include "regression/statistics_page.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "charteditor/pager.h"
#include "interfaces/key_codes.h"
#include "records/record_text.h"
#include "records/work_area.h"
#include "regression/result_table.h"
#include "text/real_text.h"

namespace qv::regression {
namespace {

constexpr uint16_t kValueWidth = 9;
constexpr uint16_t kPrecision = 4;
constexpr uint16_t kTValuePrecision = 2;
constexpr int kProbabilityDigits = 3;
// Below what a REAL holds for certain, a bound.
constexpr double kSmallestProbability = 1e-30;
// States the bound of kSmallestProbability as text, so the two change together.
constexpr std::string_view kSmallProbabilityText = "<1e-30";
// Cell 0 is the name, then coefficient, standard error and t value, which puts the probability at
// index 4 in the headings, the screen lines and the CSV rows.
constexpr size_t kProbabilityCell = 4;
constexpr uint16_t kProtect = 0;
// The numbers repeat the exit codes that Show handles and have to stay in step with them.
constexpr std::string_view kPageKeys = "3:Back 12:CSV 9:Up 10:Down 13:Quit";

enum Exit : uint16_t {
  kLeave = 3,
  kPageBack = 9,
  kPageForward = 10,
  kQuit = 13,
  kQuitNow = 23,
};

// The weighted sums of squares of the dependent variable about 0 and about
// its weighted mean.
struct SquareSums {
  double about_zero = 0.0, about_mean = 0.0;
};

// Two passes, because the mean must be known before the deviations from it. `w` needs an entry for
// each entry of `y`. When the weights do not add up to more than 0 the mean is taken as 0, which
// avoids the division.
SquareSums Squares(const std::vector<double>& y, const std::vector<double>& w) {
  double weights = 0.0, weighted = 0.0;
  for (size_t k = 0; k < y.size(); ++k) {
    weights += w[k];
    weighted += w[k] * y[k];
  }
  SquareSums sums;
  const double mean = weights > 0.0 ? weighted / weights : 0.0;
  for (size_t k = 0; k < y.size(); ++k) {
    sums.about_zero += w[k] * y[k] * y[k];
    sums.about_mean += w[k] * (y[k] - mean) * (y[k] - mean);
  }
  return sums;
}

// The centred R^2 of a model with a constant, 1 - sum w e^2 / sum w (y -
// mean)^2, from the uncentred one of the same residuals, whose sum w e^2 is
// (1 - R^2) sum w y^2.
std::optional<double> Centred(const std::optional<double>& uncentred, const SquareSums& sums) {
  // A dependent variable without spread about its mean gives no centred value, and the cell stays
  // empty. Written with `!` so that NaN ends here too.
  if (!uncentred || !(sums.about_mean > 0.0)) return std::nullopt;
  // For y = 1, 2, 3 with weights 1 the sums are 14 about zero and 2 about the mean; an uncentred
  // 0.99 leaves residuals of 0.14, so the centred value is 1 - 0.14 / 2 = 0.93.
  return 1.0 - (1.0 - *uncentred) * sums.about_zero / sums.about_mean;
}

// The texts between the "|" of a message.
std::vector<std::string> Parts(const std::string& text) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == '|')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Pr(>|t|) to 3 significant digits, right-aligned in a cell, with the
// decimal separator last read.
std::string ProbabilityText(const text::ConverToken& conver, double p) {
  std::string text(kSmallProbabilityText);
  // The bound also keeps 0 away from the logarithm below.
  if (p >= kSmallestProbability) {
    // Scales p to a three-digit integer: 0.04567 has floor(log10) = -2, so the exponent is -4 and
    // the digits are 457, that is 457e-4 = 0.0457.
    int exponent = static_cast<int>(std::floor(std::log10(p))) - (kProbabilityDigits - 1);
    long long digits = std::llround(p / std::pow(10.0, exponent));
    // 0.09996 gives 999.6, rounded to 1000; it becomes 100 with exponent -3, which is 0.100. The
    // limit 1000 is ten to the power kProbabilityDigits and must follow it.
    if (digits >= 1000) {  // rounded up to the next power of ten
      digits /= 10;
      ++exponent;
    }
    text::ShortestDigits shortest;
    const std::string written = std::to_string(digits);
    std::copy(written.begin(), written.end(), shortest.digits.begin());
    shortest.length = static_cast<int>(written.size());
    shortest.exponent = exponent;
    std::array<char, text::kExactTextRoom> exact{};
    const std::size_t length =
        text::ExactText(static_cast<float>(p), shortest, conver.decimal_separator(), exact);
    text.assign(exact.data(), length);
  }
  // The comparison comes before the subtraction because the sizes are unsigned: a text wider than
  // the cell gets no padding instead of a huge count.
  return std::string(kValueWidth > text.size() ? kValueWidth - text.size() : 0, ' ') + text;
}

}  // namespace

StatisticsPage::StatisticsPage(platform::Memory& memory, modules::ANSM& ansm,
                               charteditor::Panels& panels, text::ConverToken& conver,
                               runtime::Termination& termination,
                               workarea::QvDefinition& definition, workarea::WorkAreaAccess& access,
                               charteditor::CsvTableOutput& table_output, QvRegLib& reglib)
    : memory_(memory),
      ansm_(ansm),
      panels_(panels),
      conver_(conver),
      termination_(termination),
      definition_(definition),
      access_(access),
      table_output_(table_output),
      reglib_(reglib) {}

FitStatistics StatisticsPage::Compute() {
  records::WorkArea& area = definition_.Get();
  const uint16_t n = reglib_.regressor_count();
  // The constant term, when the model has one, is the coefficient after the
  // regressors, its column 1.
  const uint16_t coefficient_count = reglib_.coefficient_count();
  FitData data(coefficient_count);
  // Starts at 1.0 throughout; the loop below overwrites the first n slots only, so the constant's
  // column, when there is one, stays 1 in each row.
  std::vector<double> x(coefficient_count, 1.0), ys, ws;
  for (uint16_t k = 1; k <= area.UsedObservations; ++k) {
    // The map holds 16-bit words counted from 0 while k counts from 1: observation k = 3 is at
    // byte offset 4.
    access_.SelectObservation(
        memory_.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * (k - 1)))));
    for (uint16_t j = 1; j <= n; ++j) x[j - 1u] = access_.ValueOf(reglib_.regressor_number(j));
    // Weight number 0 means an unweighted estimation, in which each row counts once.
    const double w = reglib_.weight_number() == 0 ? 1.0 : access_.ValueOf(reglib_.weight_number());
    ys.push_back(access_.ValueOf(reglib_.dependent_number()));
    ws.push_back(w);
    data.AddRow(x, ys.back(), w);
  }
  std::vector<double> coefficients(coefficient_count);
  // The coefficients are taken from the descriptors, not estimated again. SelectVariable brings
  // the descriptor into the window, so it has to precede the read; slot j - 1 matches the column
  // order of x.
  for (uint16_t j = 1; j <= n; ++j) {
    access_.SelectVariable(access_.ListEntry(j));
    coefficients[j - 1u] = area.DescriptorWindow.coefficient;
  }
  if (reglib_.model_constant()) coefficients[n] = reglib_.constant_term().coefficient;
  FitStatistics statistics = FitStatistics::Of(data, coefficients);
  // Done before the bootstrap test below, so that both modes report the centred value.
  if (reglib_.model_constant())
    statistics.r_squared = Centred(statistics.r_squared, Squares(ys, ws));
  if (!reglib_.bootstrap_mode()) return statistics;
  // Read replication by replication but collected per coefficient, since AddInterval takes the
  // whole sample of one coefficient. Coefficient j is read as number 768 + j, the constant as 768
  // + n + 1.
  std::vector<std::vector<double>> replications(coefficient_count);
  for (uint16_t b = 1; b <= area.BootstrapCount; ++b) {
    access_.SelectReplication(b);
    for (uint16_t j = 1; j <= coefficient_count; ++j)
      replications[j - 1u].push_back(access_.ValueOf(static_cast<uint16_t>(kReplicationBase + j)));
  }
  for (uint16_t j = 0; j < coefficient_count; ++j)
    statistics.AddInterval(j, std::move(replications[j]));
  return statistics;
}

// Formats each number to its column's precision; a missing statistic becomes an empty cell. The
// result has one line per coefficient, a blank line and three fit lines, so 5 coefficients make 9
// lines.
std::vector<StatisticsPage::Line> StatisticsPage::Lines(const FitStatistics& statistics) {
  std::vector<Line> lines;
  const auto optional = [&](const std::optional<double>& value, uint16_t precision) {
    return value ? RealText(conver_, static_cast<float>(*value), kValueWidth, precision)
                 : std::string();
  };
  for (uint16_t j = 1; j <= statistics.coefficients.size(); ++j) {
    const CoefficientStatistics& c = statistics.coefficients[j - 1u];
    const std::string probability = c.p_value ? ProbabilityText(conver_, *c.p_value) : "";
    lines.push_back({CoefficientName(j),
                     RealText(conver_, static_cast<float>(c.coefficient), kValueWidth, kPrecision),
                     optional(c.standard_error, kPrecision), optional(c.t_value, kTValuePrecision),
                     probability, optional(c.lower, kPrecision), optional(c.upper, kPrecision)});
  }
  lines.emplace_back();
  const std::vector<std::string> names =
      Parts(ansm_.MessageText(reglib_.model_constant() ? kCentredFitHeadings : kFitHeadings, ""));
  const std::array<std::string, 3> values = {
      optional(statistics.residual_error, kPrecision), optional(statistics.r_squared, kPrecision),
      CountText(conver_, static_cast<uint16_t>(statistics.degrees_of_freedom), kValueWidth)};
  // The order of `values` must match the order of the names in the message. A message with too few
  // parts leaves a name empty, but its value is still shown.
  for (size_t k = 0; k < values.size(); ++k)
    lines.push_back({k < names.size() ? names[k] : std::string(), values[k]});
  return lines;
}

// Selecting the regressor moves the shared descriptor window, so a caller must not rely on an
// earlier selection after this call.
std::string StatisticsPage::CoefficientName(uint16_t j) {
  if (j > reglib_.regressor_count()) return kConstantName;
  access_.SelectVariable(access_.ListEntry(j));
  return records::FieldText(definition_.Get().DescriptorWindow.name);
}

std::vector<std::string> StatisticsPage::Headings() {
  // The probability's heading has the separator in it: a message of its own.
  std::vector<std::string> headings = Parts(ansm_.MessageText(kStatisticsHeadings, ""));
  // Splitting a text with "|t|" in it would break it into several headings, hence the insertion
  // afterwards. With fewer than 4 headings it goes at the end.
  headings.insert(
      headings.begin() + static_cast<std::ptrdiff_t>(std::min(kProbabilityCell, headings.size())),
      ansm_.MessageText(kProbabilityHeading, ""));
  return headings;
}

charteditor::CsvRows StatisticsPage::CsvTable(const FitStatistics& statistics) {
  const std::vector<std::string> headings = Headings();
  const auto value = [](const std::optional<double>& v) {
    return v ? dataset::CsvValue(static_cast<float>(*v)) : dataset::CsvText("");
  };
  charteditor::CsvRows rows(1);
  for (const std::string& heading : headings) rows[0].push_back(dataset::CsvText(heading));
  for (uint16_t j = 1; j <= statistics.coefficients.size(); ++j) {
    const CoefficientStatistics& c = statistics.coefficients[j - 1u];
    rows.push_back({dataset::CsvText(CoefficientName(j)),
                    dataset::CsvValue(static_cast<float>(c.coefficient)), value(c.standard_error),
                    value(c.t_value), value(c.p_value), value(c.lower), value(c.upper)});
  }
  const std::vector<std::string> names =
      Parts(ansm_.MessageText(reglib_.model_constant() ? kCentredFitHeadings : kFitHeadings, ""));
  const std::array<dataset::CsvCell, 3> values = {
      value(statistics.residual_error), value(statistics.r_squared),
      dataset::CsvValue(static_cast<float>(statistics.degrees_of_freedom))};
  for (size_t k = 0; k < values.size(); ++k) {
    // Fit rows are padded with empty cells to the width of the heading row, with the value under
    // the coefficient column.
    std::vector<dataset::CsvCell>& row = rows.emplace_back(headings.size(), dataset::CsvText(""));
    row[0] = dataset::CsvText(k < names.size() ? names[k] : std::string());
    if (row.size() > 1) row[1] = values[k];
  }
  return rows;
}

void StatisticsPage::Fill(const std::vector<Line>& lines) {
  const records::WorkArea& area = definition_.Get();
  const std::vector<std::string> headings = Headings();
  for (uint16_t line = 0; line < area.grid_lines; ++line) {
    const size_t index = first_ + line - 1u;
    for (uint16_t k = 0; k < area.fields_per_line && k < kCells; ++k) {
      const auto field = static_cast<uint16_t>(line * area.fields_per_line + k + 1);
      std::string text;
      if (line == 0)
        text = k < headings.size() ? headings[k] : std::string();
      else if (index < lines.size())
        text = lines[index][k];
      ansm_.SetFieldMode(field, kProtect);
      ansm_.SetFieldText(field, text);
    }
  }
}

void StatisticsPage::Build() {
  records::WorkArea& area = definition_.Get();
  // The page reads across, whatever way the data table was turned.
  const uint8_t transposed = area.Transposed;
  // BuildPanel reads the flag from the work area, so it is cleared just for that call and then put
  // back for the data table.
  area.Transposed = 0;
  panels_.BuildPanel(charteditor::Layout::kDataTable);
  area.Transposed = transposed;
  panels_.ShowKeys(kPageKeys);
  // The help line, or the warning that the coefficients have fewer digits
  // than a REAL keeps.
  ansm_.SetFieldText(charteditor::kHelpField,
                     reglib_.FewDigitsWarning().value_or(ansm_.MessageText(kStatisticsHelp, "")));
  ansm_.SetKeyHook([this](uint8_t& key) {
    if (key != qv::interfaces::kHelpCode) return;
    ansm_.MessageWindow(kStatisticsHelp, "");
    // The help key is used up here; other keys leave the hook unchanged.
    key = 0;
  });
}

void StatisticsPage::Show() {
  records::WorkArea& area = definition_.Get();
  const FitStatistics statistics = Compute();
  const std::vector<Line> lines = Lines(statistics);
  Build();
  first_ = 0;
  for (;;) {
    Fill(lines);
    uint16_t changed = 0, first_changed = 0, exit = 0;
    ansm_.Edit(changed, first_changed, exit);
    // Below the heading line; the last line of a page stays in sight.
    const charteditor::Pager pager{static_cast<uint16_t>(area.grid_lines - 1), 1};
    switch (exit) {
      case kLeave:
        return;
      case kPageBack:
        first_ = pager.Back(first_);
        break;
      case kPageForward:
        first_ = pager.Forward(first_, static_cast<uint16_t>(lines.size()));
        break;
      case charteditor::kWriteCsvCommand:
        table_output_.WriteRows(CsvTable(statistics));
        // The panel is set up again after the CSV output and the next pass refills it; first_ is
        // kept, so the same page returns.
        Build();
        break;
      case kQuit:
      case kQuitNow:
        // Halt does not return, so control cannot fall into the default case.
        termination_.Halt(0);
      default:
        break;
    }
  }
}

}  // namespace qv::regression
