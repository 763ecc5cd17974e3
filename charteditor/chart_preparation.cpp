/*
 * Turns the work area's selection into one chart and has the chart library show it. DrawChart and
 * DrawFit both go through Show, which prepares the chart record, takes a format, lets a builder
 * gather points and titles into a ChartContent, copies that into the record and releases record
 * and format at the end. A builder with nothing to chart reports it and returns no content, while
 * ChartAbandoned carries a message number out of deeper steps to Show. The order matters: Record
 * and Format follow pointers that exist only after Prepare and TakeFormat. Values come from
 * whichever variable or observation was last selected through access_, so each read follows its
 * own selection.
 */
#include "charteditor/chart_preparation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_map>

#include "records/data_cell.h"
#include "records/record_text.h"

namespace qv::charteditor {

namespace {

namespace m = qv::interfaces;
using platform::FarPtr;

// Allocate takes a 16-bit byte count, so this is the largest array that can go on the emulated
// heap; Attach moves anything larger to an extended memory block.
constexpr uint32_t kLargestArray = 0xFFFF;
constexpr uint16_t kBlockChunk = 4096;
constexpr uint16_t kHistogramClasses = 2;  // the work area's third class count and array
constexpr uint8_t kFrequencyBars = 2;
constexpr uint8_t kFormatLoaded = 1;
constexpr uint16_t kBoundWidth = 7;
constexpr uint16_t kBoundPrecision = 2;

// Compares the whole fixed-size field, so two labels match only if the bytes after their text
// agree as well.
bool SameToken(const text::Token& a, const text::Token& b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

// Texts of the chart records hold at most this many characters.
constexpr size_t kChartTextLength = m::kChartTextRoom - 1;

// Joins the pieces into one text, adding each piece only while the text
// stays within kChartTextLength characters; the first piece that does not
// fit ends the text.
std::string JoinWithin(std::span<const std::string> pieces) {
  std::string text;
  for (const std::string& piece : pieces) {
    // Stopping here, instead of trying later and shorter pieces, keeps the result a prefix of the
    // list, so the nth name still belongs to the nth point or series.
    if (text.size() + piece.size() > kChartTextLength) break;
    text += piece;
  }
  return text;
}

}  // namespace

ChartPreparation::ChartPreparation(platform::Memory& memory, runtime::Console& console,
                                   runtime::StorageSelector& storage, storage::XManager& xmanager,
                                   text::ConverToken& conver_token, modules::ANSM& ansm,
                                   modules::ChartLibraries& chart,
                                   workarea::ChartDefinition& chart_definition,
                                   workarea::QvDefinition& definition,
                                   workarea::WorkAreaAccess& access, Panels& panels)
    : memory_(memory),
      console_(console),
      storage_(storage),
      xmanager_(xmanager),
      conver_token_(conver_token),
      ansm_(ansm),
      chart_(chart),
      chart_definition_(chart_definition),
      definition_(definition),
      access_(access),
      panels_(panels) {}

// --- DrawChart -----------------------------------------------------------------

void ChartPreparation::DrawChart(uint16_t kind) {
  // Kind 0 charts the selected variables; a positive kind asks for the replications of one
  // coefficient.
  Show([this, kind] { return BuildContent(kind); });
}

void ChartPreparation::DrawFit() {
  Show([this] { return Fit(); });
}

// Runs one chart from start to release. The builder is called only once the record and a format
// exist, because it may already scale an axis of that format.
void ChartPreparation::Show(const std::function<Content()>& build) {
  ansm_.ClearFields();
  ansm_.SelectScreen(0);
  chart_.Prepare(Settings());
  // Record() follows this pointer without a test of its own, so nothing below may run while it is
  // nil.
  if (memory_.At<m::ChartSettings>(Settings()).chart_record.IsNil()) {
    panels_.Message(kNoChartRecord);
    return;
  }
  // The mode for a chart without a loaded format; TakeFormat replaces it when a format file is
  // read.
  Record().mode = chart_mode_;
  try {
    const records::WorkArea& area = definition_.Get();
    std::string title = records::FieldText(area.TitleText);
    // For an all-blank title find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // text is erased and the title counts as empty.
    title.erase(title.find_last_not_of(' ') + 1);
    // The identification line ends with a blank, which the trim took.
    const bool role_title = title.empty() || title + " " == workarea::kIdentification;
    // The user's title goes in first; the builder's own title replaces it below only when this one
    // is empty or just the identification line.
    chart_.SetText(RecordField(offsetof(m::ChartRecord, title)), title);
    Record().kind = m::kSeriesChart;
    Record().style = area.ChartType;
    if (!TakeFormat()) {
      panels_.Message(kNoChartRecord);
    } else {
      ansm_.EndScreen();
      // Empty content means the builder has already shown its message, so nothing is filled or
      // shown.
      if (const Content content = build()) {
        if (role_title && !content->title.empty())
          chart_.SetText(RecordField(offsetof(m::ChartRecord, title)), content->title);
        Fill(*content);
        chart_.ShowChart();
      }
    }
  } catch (const ChartAbandoned& abandoned) {
    panels_.Message(abandoned.message);
  }
  // Reached after a shown chart, after empty content and after ChartAbandoned alike, so arrays
  // already hung on the record are released even when a later allocation failed.
  Release();
}

// Picks the format by name. An empty name gives the default format with the chart's own axis
// titles; "*" gives the default format without them; any other name is loaded from a .CFM file,
// falling back to the default after a message. Returns false if no format could be had at all.
bool ChartPreparation::TakeFormat() {
  std::string name = records::FieldText(definition_.Get().chart_format_name);
  name.erase(name.find_last_not_of(' ') + 1);
  name.erase(0, name.find_first_not_of(' '));
  // SetAxisTitle reads this later. It stays false when a named format fails to load, so the
  // default format used instead gets no axis titles either.
  titles_ = name.empty();
  const FarPtr field = FormatField();
  bool loaded = false;
  if (!titles_ && name != "*") {
    chart_.NameFormat(name, ".CFM");
    // LoadFormat returns true on failure, hence the negation.
    loaded = !chart_.LoadFormat(field);
    if (!loaded) panels_.Message(kFormatNotLoaded);
  }
  if (loaded) {
    Record().mode = kFormatLoaded;
  } else {
    chart_.NewFormat(field);
    chart_.DefaultFormat(field);
  }
  return !memory_.Pointer(field).IsNil();
}

// Chooses the chart from what is selected: X alone gives a frequency chart, X with exactly one
// selected variable and the grouping switch a grouped scatter, and everything else a series chart,
// with or without X. An entry of 0 in x means that no X is set.
std::optional<ChartContent> ChartPreparation::BuildContent(uint16_t kind) {
  if (kind > 0) return FrequencyOfReplications(kind);
  const records::WorkArea& area = definition_.Get();
  const Variable x = area.DependentVariable != 0 ? Describe(area.DependentVariable) : Variable{};
  const std::vector<Variable> selected = SelectedVariables();
  if (selected.empty() && x.entry == 0) {
    panels_.Message(kNothingToChart);
    return std::nullopt;
  }
  if (area.UsedObservations == 0) {
    panels_.Message(kNoObservationInUse);
    return std::nullopt;
  }
  if (selected.empty()) return FrequencyOfX(x);
  if (x.entry != 0 && area.grouped_scatter != 0 && selected.size() == 1) return GroupedScatter(x);
  return Series(x, selected);
}

void ChartPreparation::Release() {
  chart_.ReleaseRecord(Settings());
  chart_.ReleaseFormat(FormatField());
}

// --- frequency and category charts ---------------------------------------------

ChartPreparation::Content ChartPreparation::FrequencyOfReplications(uint16_t kind) {
  // The low byte of kind is the coefficient's column, so 259 means column 3. A column of 0 or
  // beyond the variable count yields no chart and no message.
  const uint16_t column = kind % 256;
  const records::WorkArea& area = definition_.Get();
  if (column == 0 || column > area.VariableCount || area.VariableList.IsNil()) return std::nullopt;
  const Variable variable = Describe(access_.ListEntry(column));
  const uint16_t value_number = static_cast<uint16_t>(records::kReplicationBase + column);
  const uint16_t n = area.BootstrapCount;

  // Binary insertion of each replication into the order by the column's
  // value; equal values go in front of the first ones only.
  ansm_.ReleaseDisplay();
  console_.WriteLine(" sorting data");
  // Replications count from 1, so values has one extra element and index 0 stays unused.
  std::vector<float> values(n + 1u);
  std::vector<uint16_t> order;
  order.reserve(n);
  const auto value = [&](size_t position) { return values[order[position]]; };
  for (uint16_t i = 1; i <= n; ++i) {
    console_.WriteCardinal(i, 6);
    // The carriage return makes the next number overwrite this one, giving a running count on one
    // line.
    console_.WriteChar('\r');
    access_.SelectReplication(i);
    const float v = access_.ValueOf(value_number);
    values[i] = v;
    if (order.empty() || !(v > value(0))) {
      order.insert(order.begin(), i);
    } else if (!(value(order.size() - 1) > v)) {
      order.push_back(i);
    } else {
      // The two tests above have established this bracket, and the loop narrows it until low and
      // high are neighbours. With values 3, 1, 2, 2 the order grows as 3; 1 3; 1 2 3; and the last
      // 2 ends with low on the first 2 and high on the 3, so it goes in between them.
      size_t low = 0, high = order.size() - 1;  // value(low) <= v < value(high)
      while (high - low >= 2) {
        const size_t middle = (low + high) / 2;
        if (value(middle) <= v) {
          low = middle;
        } else {
          high = middle;
        }
      }
      order.insert(order.begin() + static_cast<std::ptrdiff_t>(high), i);
    }
  }
  std::vector<float> ascending;
  ascending.reserve(n);
  for (const uint16_t i : order) ascending.push_back(values[i]);
  // With no replications the list is empty, and Frequency reports that and returns no content,
  // hence the test before the titles are replaced.
  Content content = Frequency(variable, ascending);
  if (content) {
    content->x_title = "Coefficient of " + variable.name;
    content->title = content->x_title + ", " + std::to_string(n) + " replications";
  }
  return content;
}

// Counts the X values in use. Frequency needs them ascending, so the observations are first put in
// X order unless they already are.
ChartPreparation::Content ChartPreparation::FrequencyOfX(const Variable& x) {
  if (x.label) return Category(x);
  records::WorkArea& area = definition_.Get();
  if (area.order_variable != x.entry) {
    const uint16_t sort = area.sort_variable;
    // The sort variable is borrowed for this one selection and put back, so the user's own choice
    // of sort remains set. ObservationsInUse must be called after it, as it copies the map in its
    // current order.
    area.sort_variable = x.entry;
    access_.SelectObservations();
    area.sort_variable = sort;
  }
  std::vector<float> ascending;
  for (const uint16_t observation : ObservationsInUse()) {
    access_.SelectObservation(observation);
    ascending.push_back(access_.ValueOf(x.number));
  }
  return Frequency(x, ascending);
}

// Derives class bounds from the scale of the chart's own X axis, so that classes and axis marks
// agree. Few steps are split into finer classes: a scale from 0 to 10 by 5 has 3 marks, which
// become 6 bounds 2.5 apart, from 0 to 12.5; by 2 it has 6 marks, which are kept as they are.
std::vector<float> ChartPreparation::ScaleBounds(float smallest, float largest) {
  const FarPtr axis = AxisField(true, 0);
  chart_.Scale(axis, smallest, largest);
  const m::AxisRecord& scale = memory_.At<m::AxisRecord>(axis);
  // A copy, so that dividing it below leaves the axis record's step unchanged.
  float step = scale.step;
  const float quotient = (scale.end - scale.start) / step;
  // All values equal can leave no step: then one class holds them all.
  if (!(step > 0.0f) || !(quotient >= 0.0f)) return {largest};
  // Tested before the conversion to an integer, which would be undefined for a huge or infinite
  // quotient. The limit, 65535 / 4 = 16383, also bounds the size of the list.
  if (quotient >= static_cast<float>(kLargestArray / 4)) throw ChartAbandoned{kNoChartMemory};
  uint32_t k = static_cast<uint32_t>(quotient) + 1;
  if (k < 3) {
    k = 5 * k;
    step = step / 5.0f;
  } else if (k < 6) {
    k = 2 * k;
    step = step / 2.0f;
  }
  std::vector<float> bounds(k);
  for (uint32_t i = 0; i < k; ++i) bounds[i] = scale.start + static_cast<float>(i) * step;
  return bounds;
}

// Builds a frequency chart from values that must already be ascending. Each bound is the upper
// limit of its class and the X of its point.
ChartPreparation::Content ChartPreparation::Frequency(const Variable& variable,
                                                      const std::vector<float>& ascending) {
  const size_t n = ascending.size();
  if (n == 0) {
    panels_.Message(kNoObservationInUse);
    return std::nullopt;
  }
  ChartContent content;
  content.frequency = true;
  content.y_title = "Frequency";
  content.x_title = variable.name;
  content.title = "Frequency of " + variable.name;
  std::vector<float> bounds;
  // Class bounds entered in the work area take precedence; the axis scale supplies them only when
  // there are none.
  const uint16_t given = ClassCount(kHistogramClasses);
  for (uint16_t j = 0; j < given; ++j) bounds.push_back(Bound(kHistogramClasses, j));
  if (bounds.empty()) bounds = ScaleBounds(ascending.front(), ascending.back());

  // One pass over the ascending values: class j takes those not yet counted
  // up to its bound; the point after the last bound counts the rest.
  size_t i = 0;
  // With values 1, 2, 2, 5 and bounds 2 and 4, the classes get 3 and 0, and the value 5 is left
  // for the point after the last bound.
  for (const float bound : bounds) {
    const size_t first = i;
    while (i < n && ascending[i] <= bound) ++i;
    content.x.push_back(bound);
    content.y.push_back(static_cast<float>(i - first));
  }
  const size_t k = bounds.size();
  float after = 0.0f;
  if (k >= 2) {
    // Puts the last point one class width beyond the last bound: bounds 2 and 4 give 6.
    after = 2.0f * bounds[k - 1] - bounds[k - 2];
  } else {
    // A single bound gives no class width: the class above it reaches the
    // largest value, or is 1 wide when no value is above the bound.
    const float width = ascending.back() - bounds[0];
    after = bounds[0] + (width > 0.0f ? width : 1.0f);
  }
  content.x.push_back(after);
  // Added even when it is 0, so there is one more point than bounds and the frequencies add up to
  // n.
  content.y.push_back(static_cast<float>(n - i));
  return content;
}

// Counts how often each label of X occurs, one point per distinct label. The labels A, B, A give
// the X values 0, 1, 2 with frequencies 0, 2, 1.
ChartPreparation::Content ChartPreparation::Category(const Variable& x) {
  std::vector<std::string> labels = {"    "};
  ChartContent content;
  content.kind = m::kCategoryChart;
  // Point 0 is an empty category whose label is the blank text put first in labels. Real
  // categories therefore start at 1, and a label's place in the list equals its X.
  content.x.push_back(0.0f);
  content.y.push_back(0.0f);
  std::unordered_map<std::string, size_t> seen;  // the 8 bytes of a label, its point
  // First appearance by observation number, whatever order ObservationMap
  // is in (a sort must not reorder the categories).
  std::vector<uint16_t> used = ObservationsInUse();
  std::sort(used.begin(), used.end());
  for (const uint16_t observation : used) {
    access_.SelectObservation(observation);
    const text::Token cell = access_.CellOf(x.number);
    const std::string key(cell.bytes, sizeof cell.bytes);
    // The size is taken before anything is pushed, so it is the index of the point about to be
    // added. For a label already seen, the map keeps its first index.
    const auto [at, added] = seen.try_emplace(key, content.x.size());
    if (!added) {
      content.y[at->second] += 1.0f;
      continue;
    }
    content.x.push_back(static_cast<float>(content.x.size()));
    content.y.push_back(1.0f);
    labels.push_back("||" + records::TextOf(cell));
  }
  content.series_names = x.name;
  content.x_title = x.name;
  content.y_title = "Frequency";
  content.title = "Frequency of " + x.name;
  content.x_labels = true;
  content.labels = JoinWithin(labels);
  return content;
}

// --- series charts ---------------------------------------------------------------

ChartPreparation::Content ChartPreparation::Series(const Variable& x,
                                                   const std::vector<Variable>& selected) {
  const std::vector<uint16_t> used = ObservationsInUse();
  ChartContent points;
  // X is stored once and shared, while Y holds the series one after the other. Three observations
  // of two variables give 3 X values and 6 Y values, the first variable's three in front.
  points.series = static_cast<uint16_t>(selected.size());
  std::vector<std::vector<float>> series(selected.size());
  std::vector<std::string> labels;
  for (size_t p = 0; p < used.size(); ++p) {
    access_.SelectObservation(used[p]);
    if (x.entry == 0 || x.label) {
      // Without a numeric X the points stand at 1, 2, 3 and so on, in the order of the observation
      // map; a label X then supplies the texts for those positions.
      points.x.push_back(static_cast<float>(p + 1));
    } else {
      points.x.push_back(access_.ValueOf(x.number));
    }
    if (x.label) labels.push_back((p == 0 ? "" : "||") + records::TextOf(access_.CellOf(x.number)));
    // All the series are read while this observation is selected, so each observation is selected
    // only once; they are strung together afterwards.
    for (size_t s = 0; s < selected.size(); ++s)
      series[s].push_back(access_.ValueOf(selected[s].number));
  }
  for (const std::vector<float>& values : series)
    points.y.insert(points.y.end(), values.begin(), values.end());

  points.x_title = x.entry == 0 ? std::string("order") : x.name;
  points.x_labels = x.label;
  points.labels = JoinWithin(labels);
  std::vector<std::string> names;
  for (size_t s = 0; s < selected.size(); ++s)
    names.push_back((s == 0 ? "" : "||") + selected[s].name);
  points.series_names = JoinWithin(names);
  std::string charted;
  for (size_t s = 0; s < selected.size(); ++s) charted += (s == 0 ? "" : ", ") + selected[s].name;
  points.title = charted + (x.entry == 0 ? " in observation order" : " by " + x.name);
  if (selected.size() == 1) points.y_title = selected[0].name;
  return points;
}

// Charts Y against X with the observations split into series by up to two grouping variables. Y is
// the chart variable if one is set, otherwise the last selected variable.
ChartPreparation::Content ChartPreparation::GroupedScatter(const Variable& x) {
  if (x.label) throw ChartAbandoned{kScatterNeedsNumericX};
  const records::WorkArea& area = definition_.Get();
  Variable y;
  if (area.ChartVariable != 0) {
    y = Describe(area.ChartVariable);
  } else if (const std::vector<Variable> selected = SelectedVariables(); !selected.empty()) {
    y = selected.back();
  }
  if (y.entry == 0) {
    ansm_.MessageWindow(kNothingToChart, "", kScatterMessageStyle);
    return std::nullopt;
  }
  ChartContent points;
  points.grouped = true;
  points.x_title = x.name;
  points.y_title = y.name;
  points.title = y.name + " against " + x.name;

  // The classes of the two grouping variables: bounds or label tokens.
  struct Grouping {
    Variable variable;
    uint16_t classes = 0;  // class entries; 0 when unused or without classes
    bool label = false;
    uint16_t series = 1;  // label classes, or the bounds and the class above
    std::vector<float> bounds;
    std::vector<text::Token> tokens;
  };
  Grouping groups[2];
  for (uint16_t g = 0; g < 2; ++g) {
    Grouping& group = groups[g];
    // An unused grouping keeps 0 classes and 1 series, so the products and scans below need no
    // special case for it.
    if (area.grouping_variables[g] == 0) continue;
    group.variable = Describe(area.grouping_variables[g]);
    group.classes = ClassCount(g);
    group.label = group.classes > 0 && area.label_classes[g] != 0;
    // Label classes give one series each, whereas bounds give one more for the values above the
    // last: three labels make 3 series, three bounds make 4.
    group.series = group.classes == 0 ? 1 : group.label ? group.classes : group.classes + 1;
    for (uint16_t j = 0; j < group.classes; ++j) {
      if (group.label) {
        group.tokens.push_back(ClassToken(g, j));
      } else {
        group.bounds.push_back(Bound(g, j));
      }
    }
  }
  const bool second = groups[1].classes > 0;
  for (uint16_t g = 0; g < 2; ++g)
    if (groups[g].variable.entry != 0)
      points.title +=
          (g == 0 || groups[0].variable.entry == 0 ? " by " : " and ") + groups[g].variable.name;
  points.series_names = groups[0].classes > 0 ? ClassLabels(0) : groups[0].variable.name;
  points.series = groups[0].series;
  points.series_per_class2 = groups[0].series;
  if (second) {
    points.class_names = ClassLabels(1);
    points.groupings = m::kTwoGroupings;
    points.classes2 = groups[1].series;
    // The scans below must produce exactly this many counts. Two bounds in the first grouping (3
    // series) and three labels in the second give 9.
    points.series = static_cast<uint16_t>(groups[0].series * groups[1].series);
  }

  // Each observation read once: its X and Y and its grouping values.
  struct Observation {
    float x, y;
    float values[2];
    text::Token cells[2];
  };
  std::vector<Observation> observations;
  for (const uint16_t number : ObservationsInUse()) {
    access_.SelectObservation(number);
    Observation o{access_.ValueOf(x.number), access_.ValueOf(y.number), {}, {}};
    for (uint16_t g = 0; g < 2; ++g) {
      if (groups[g].classes == 0) continue;
      // Only one of cells and values is filled for a grouping; the in test below reads the same
      // one.
      if (groups[g].label) {
        o.cells[g] = access_.CellOf(groups[g].variable.number);
      } else {
        o.values[g] = access_.ValueOf(groups[g].variable.number);
      }
    }
    observations.push_back(o);
  }
  // Tests only a class's upper bound. The lower one follows from the order of the scans: with
  // bounds 10 and 20, the value 15 fails the first scan and is taken by the second, as anything up
  // to 10 has already left the free list.
  const auto in = [&](uint16_t g, uint16_t j, const Observation& o) {
    return groups[g].label ? SameToken(o.cells[g], groups[g].tokens[j])
                           : o.values[g] <= groups[g].bounds[j];
  };
  // A scan takes the free observations that pass its test, in list order,
  // as the next series.
  std::vector<size_t> free(observations.size());
  for (size_t i = 0; i < free.size(); ++i) free[i] = i;
  const auto scan = [&](auto test) {
    std::vector<size_t> rest;
    uint16_t found = 0;
    for (const size_t i : free) {
      if (!test(observations[i])) {
        rest.push_back(i);
        continue;
      }
      points.x.push_back(observations[i].x);
      points.y.push_back(observations[i].y);
      ++found;
    }
    free.swap(rest);
    // A count of 0 is recorded too, because a series is known only by its position in counts.
    points.counts.push_back(found);
  };
  const Grouping& first = groups[0];
  if (second) {
    // For each class of the second grouping come all the classes of the first, then, if those are
    // bounds, whatever is left as the class above them. Changing this nesting would attach series
    // to the wrong names.
    for (uint16_t j = 0; j < groups[1].classes; ++j) {
      for (uint16_t i = 0; i < first.classes; ++i)
        scan([&](const Observation& o) { return in(1, j, o) && in(0, i, o); });
      if (!first.label) scan([&](const Observation& o) { return in(1, j, o); });
    }
  }
  // Covers the observations above the second grouping's last bound, or all of them when there is
  // no second grouping. Labels have no class above, so an observation whose label matches no class
  // stays in the free list and is not charted.
  if (!second || !groups[1].label) {
    for (uint16_t i = 0; i < first.classes; ++i)
      scan([&](const Observation& o) { return in(0, i, o); });
    if (!first.label) scan([](const Observation&) { return true; });
  }
  return points;
}

// Plots the chart variable against the dependent variable for the observations in use, as markers
// with the line of equality. Both variables must be set.
ChartPreparation::Content ChartPreparation::Fit() {
  const records::WorkArea& area = definition_.Get();
  if (area.DependentVariable == 0 || area.ChartVariable == 0) {
    panels_.Message(kNothingToChart);
    return std::nullopt;
  }
  const Variable dependent = Describe(area.DependentVariable);
  const Variable estimate = Describe(area.ChartVariable);
  const std::vector<uint16_t> used = ObservationsInUse();
  if (used.empty()) {
    panels_.Message(kNoObservationInUse);
    return std::nullopt;
  }
  ChartContent points;
  for (const uint16_t observation : used) {
    access_.SelectObservation(observation);
    points.x.push_back(access_.ValueOf(dependent.number));
    points.y.push_back(access_.ValueOf(estimate.number));
  }
  points.series_names = estimate.name;
  points.x_title = dependent.name;
  points.y_title = estimate.name;
  points.title = estimate.name + " against " + dependent.name;
  points.markers = true;
  points.equality_line = true;
  return points;
}

// --- class labels ------------------------------------------------------------------

uint16_t ChartPreparation::ClassCount(uint16_t g) {
  const records::WorkArea& area = definition_.Get();
  // A nil array means no classes, whatever the count says. The count is also held to kMaxClasses,
  // so callers can loop up to this result.
  if (area.class_arrays[g].IsNil()) return 0;
  return std::min(area.class_counts[g], records::kMaxClasses);
}

// Reads the stored four bytes as a float without converting them. j counts from 0 and is not
// tested, so it must be below ClassCount(g).
float ChartPreparation::Bound(uint16_t g, uint16_t j) {
  const FarPtr classes = definition_.Get().class_arrays[g];
  return std::bit_cast<float>(memory_.DoubleWord(classes.Plus(static_cast<uint16_t>(4 * j))));
}

text::Token ChartPreparation::ClassToken(uint16_t g, uint16_t j) {
  const FarPtr classes = definition_.Get().class_arrays[g];
  return memory_.At<text::Token>(classes.Plus(static_cast<uint16_t>(8 * j)));
}

// Names the classes in the order GroupedScatter makes its series, separated by "||". Label classes
// use their texts; bounds a and b give "<a||<b||b<", three names for three series.
std::string ChartPreparation::ClassLabels(uint16_t g) {
  const uint16_t count = ClassCount(g);
  std::vector<std::string> pieces;
  if (definition_.Get().label_classes[g] != 0) {
    for (uint16_t j = 0; j < count; ++j)
      pieces.push_back((j == 0 ? "" : "||") + records::TextOf(ClassToken(g, j)));
    return JoinWithin(pieces);
  }
  std::string bound;
  for (uint16_t j = 0; j < count; ++j) {
    // One byte more than the field and filled with zeros, so the text ends where the formatted
    // number does.
    char text[kBoundWidth + 1] = {};
    const float value = Bound(g, j);
    conver_token_.FormatReals(std::span<const float>(&value, 1), kBoundWidth, kBoundPrecision,
                              text);
    bound.assign(text, strnlen(text, kBoundWidth));
    pieces.push_back("<" + bound + "||");
  }
  if (count > 0) pieces.push_back(bound + "<");
  return JoinWithin(pieces);
}

// --- the work area -----------------------------------------------------------------

ChartPreparation::Variable ChartPreparation::Describe(uint16_t entry) {
  // Selecting moves the descriptor window, so the result is a copy that stays valid when another
  // variable is described. Entry identifies the variable in the work area, while number is what
  // ValueOf and CellOf take.
  access_.SelectVariable(entry);
  const records::VariableDescriptor& d = definition_.Get().DescriptorWindow;
  return {entry, d.number, d.label != 0, d.selected != 0, records::FieldText(d.name)};
}

std::vector<ChartPreparation::Variable> ChartPreparation::SelectedVariables() {
  const records::WorkArea& area = definition_.Get();
  std::vector<Variable> selected;
  if (area.VariableList.IsNil()) return selected;
  // The smaller of the two counts keeps the loop within both the shown list and the existing
  // variables. ListEntry counts from 1, hence p + 1.
  const uint16_t shown = std::min(area.ListLength, area.VariableCount);
  for (uint16_t p = 0; p < shown; ++p) {
    const Variable v = Describe(access_.ListEntry(static_cast<uint16_t>(p + 1)));
    // A label variable has no values to chart.
    if (v.selected && !v.label) selected.push_back(v);
  }
  return selected;
}

// Copies the observation numbers out of the map, so later selections cannot disturb a builder's
// loop.
std::vector<uint16_t> ChartPreparation::ObservationsInUse() {
  const records::WorkArea& area = definition_.Get();
  std::vector<uint16_t> used(std::min(area.UsedObservations, area.ObservationCount));
  for (size_t i = 0; i < used.size(); ++i)
    used[i] = memory_.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * i)));
  return used;
}

// --- the records ---------------------------------------------------------------------

FarPtr ChartPreparation::Settings() const { return chart_definition_.chart_settings(); }

// Looks the record up through the settings at each call; valid only once Show has found its
// pointer not nil.
m::ChartRecord& ChartPreparation::Record() {
  return memory_.At<m::ChartRecord>(memory_.At<m::ChartSettings>(Settings()).chart_record);
}

m::ChartFormat& ChartPreparation::Format() {
  return memory_.At<m::ChartFormat>(memory_.Pointer(FormatField()));
}

// The address of the pointer to the format, not of the format itself: the library stores a new
// format there, and Format and AxisField follow it.
FarPtr ChartPreparation::FormatField() {
  return Settings().Plus(offsetof(m::ChartSettings, chart_format));
}

FarPtr ChartPreparation::RecordField(size_t offset) {
  return memory_.At<m::ChartSettings>(Settings()).chart_record.Plus(static_cast<uint16_t>(offset));
}

FarPtr ChartPreparation::AxisField(bool x_axis, size_t offset) {
  const size_t axis = x_axis ? offsetof(m::ChartFormat, x_axis) : offsetof(m::ChartFormat, y_axis);
  return memory_.Pointer(FormatField()).Plus(static_cast<uint16_t>(axis + offset));
}

void ChartPreparation::SetAxisTitle(bool x_axis, const std::string& title) {
  if (titles_ && !title.empty())
    chart_.SetText(AxisField(x_axis, offsetof(m::AxisRecord, title)), title);
}

// Copies the content into the record and the format. Attach comes last because it reads the
// grouped flag set here.
void ChartPreparation::Fill(const ChartContent& content) {
  m::ChartRecord& record = Record();
  record.kind = content.kind;
  record.grouped = content.grouped ? 1 : 0;
  record.classes2 = content.classes2;
  record.series_per_class2 = content.series_per_class2;
  record.groupings = content.groupings;
  // Overrides the chart type that Show took from the work area; other charts keep it.
  if (content.markers) record.style = m::kMarkerStyle;
  record.equality_line = content.equality_line ? 1 : 0;
  if (!content.series_names.empty())
    chart_.SetText(RecordField(offsetof(m::ChartRecord, series_names)), content.series_names);
  if (!content.class_names.empty())
    chart_.SetText(RecordField(offsetof(m::ChartRecord, class_names)), content.class_names);
  SetAxisTitle(true, content.x_title);
  SetAxisTitle(false, content.y_title);
  if (content.frequency) {
    Format().bar_layout = kFrequencyBars;
    Format().bars = 1;
  }
  if (content.kind == m::kCategoryChart) Format().x_numbers = 0;
  if (content.x_labels) {
    chart_.SetText(AxisField(true, offsetof(m::AxisRecord, labels)), content.labels);
    m::AxisRecord& axis = memory_.At<m::AxisRecord>(AxisField(true, 0));
    axis.label_mode = m::kCategoryLabels;
    // The points of a series chart with a label X lie at 1, 2, 3, so a step of 1 gives every point
    // its own label.
    if (content.kind != m::kCategoryChart) axis.step = 1.0f;
  }
  Attach(content);
}

// Copies a list to the emulated heap and returns its address, or nil for an empty list. The size
// is cut to 16 bits, so callers must keep it within kLargestArray.
template <class T>
FarPtr ChartPreparation::HeapArray(const std::vector<T>& values) {
  const uint32_t bytes = static_cast<uint32_t>(values.size() * sizeof(T));
  FarPtr at = platform::kNil;
  if (bytes == 0) return at;
  storage_.Allocate(at, static_cast<uint16_t>(bytes));
  if (at.IsNil()) throw ChartAbandoned{kNoChartMemory};
  std::memcpy(memory_.Bytes(at, bytes).data(), values.data(), bytes);
  return at;
}

void ChartPreparation::Attach(const ChartContent& points) {
  // The library frees X and Y (and a grouped scatter's counts) by the
  // record's points and series: the record's counts are set before any
  // array is allocated.
  m::ChartRecord& record = Record();
  record.points = static_cast<uint16_t>(points.x.size());
  record.series = points.series;
  // 16,383 floats take 65,532 bytes and still fit on the heap; 16,384 take 65,536 and go to a
  // block. Y is usually the longer list, as it holds every series.
  if (4 * std::max(points.x.size(), points.y.size()) > kLargestArray) {
    AttachBlock(points);
    return;
  }
  // Each address is stored in the record before the next allocation, so if Y finds no memory, the
  // release in Show still finds X.
  record.x = HeapArray(points.x);
  record.y = HeapArray(points.y);
  if (record.grouped != 0) record.counts = HeapArray(points.counts);
}

void ChartPreparation::AttachBlock(const ChartContent& points) {
  // X, Y and the counts one after the other, moved in through a heap
  // buffer of kBlockChunk bytes. Sized once: a grown vector's zero fill
  // is a false -Wstringop-overflow of GCC 12 at -O3. The length is even, as
  // extended memory moves words.
  const size_t x_bytes = 4 * points.x.size();
  const size_t y_bytes = 4 * points.y.size();
  const size_t count_bytes = Record().grouped != 0 ? 2 * points.counts.size() : 0;
  std::vector<uint8_t> bytes(x_bytes + y_bytes + count_bytes);
  std::memcpy(bytes.data(), points.x.data(), x_bytes);
  std::memcpy(bytes.data() + x_bytes, points.y.data(), y_bytes);
  if (count_bytes != 0)
    std::memcpy(bytes.data() + x_bytes + y_bytes, points.counts.data(), count_bytes);
  uint16_t handle = 0;
  // Allocate returns how many bytes it got; anything less than the full size abandons the chart.
  if (xmanager_.Allocate(handle, static_cast<uint32_t>(bytes.size())) < bytes.size())
    throw ChartAbandoned{kNoChartMemory};
  Record().points_block = handle;  // the library frees it from now on
  FarPtr buffer = platform::kNil;
  storage_.Allocate(buffer, kBlockChunk);
  if (buffer.IsNil()) throw ChartAbandoned{kNoChartMemory};
  bool failed = false;
  // 10,000 bytes go over in pieces of 4096, 4096 and 1808, each to its own offset in the block.
  for (size_t at = 0; at < bytes.size() && !failed; at += kBlockChunk) {
    const auto length = static_cast<uint16_t>(std::min<size_t>(kBlockChunk, bytes.size() - at));
    std::memcpy(memory_.Bytes(buffer, length).data(), bytes.data() + at, length);
    failed = xmanager_.Move(length, storage::MemoryPlace(buffer),
                            storage::BlockAddress{handle, static_cast<uint32_t>(at)});
  }
  // A failed move ends the loop through the flag instead of throwing there, so the buffer is given
  // back before the chart is abandoned.
  storage_.Deallocate(buffer, kBlockChunk);
  if (failed) throw ChartAbandoned{kNoChartMemory};
}

}  // namespace qv::charteditor
