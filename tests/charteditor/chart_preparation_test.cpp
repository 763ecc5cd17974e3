// Chart preparation after a real start-up on the sample data sets: each
// builder's points against counts and orders this test computes from the
// data set's own text (class counts as table(cut(x, c(-Inf, B, Inf))) gives
// them), and whole charts drawn headless through DrawChart, their PNGs
// checked by structure, with the messages of the failures and the records
// released in every case.
#include "charteditor/chart_preparation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "charteditor/chart_editor_program.h"
#include "charteditor/data_lines.h"
#include "charts/chart_run.h"
#include "libraries/plotvane/axis_scale.h"
#include "support/module_fixture.h"

namespace qv::charteditor::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// One data line of SALES.QVX.
struct Sale {
  float month;
  std::string shop;
  float units, price, rain;
};

std::vector<Sale> Sales() {
  std::vector<Sale> sales;
  // The words of a line are taken by position: month, shop, units, price, rain. The shop loses its
  // first and last character, the quotes around a label, so its word must have at least two
  // characters.
  for (const std::vector<std::string>& w : DataWords(test_support::SampleText("SALES.QVX")))
    sales.push_back({std::stof(w[0]), w[1].substr(1, w[1].size() - 2), std::stof(w[2]),
                     std::stof(w[3]), std::stof(w[4])});
  return sales;
}

// table(cut(values, c(-Inf, bounds, Inf))).
std::vector<float> CutCounts(const std::vector<float>& values, const std::vector<float>& bounds) {
  // One class more than there are bounds: the last one counts what lies above the highest bound,
  // and with no bounds it counts everything.
  std::vector<float> counts(bounds.size() + 1, 0.0f);
  for (const float v : values) {
    // A class includes its upper bound, so the search stops at the first bound not below the
    // value. With bounds 300, 350, 400, 450, 500 a value of 450 stops at j = 3 and 451 at j = 4;
    // 501 passes all five and lands in j = 5. The bounds must ascend.
    size_t j = 0;
    while (j < bounds.size() && !(v <= bounds[j])) ++j;
    counts[j] += 1.0f;
  }
  return counts;
}

std::vector<float> Units(const std::vector<Sale>& sales) {
  std::vector<float> units;
  for (const Sale& s : sales) units.push_back(s.units);
  return units;
}

// A data set of one numeric variable V with the values.
std::string OneVariable(const std::vector<float>& values) {
  // The field section declares V, with # as in the other numeric variables here, and each value
  // gets a data line of its own. std::to_string writes six decimals, so 2.5 becomes 2.500000 and
  // is read back as the same float.
  std::string text = "$Field\r\nV #\r\n$Data\r\n";
  for (const float v : values) text += std::to_string(v) + "\r\n";
  return text + "$End\r\n";
}

TEST(ChartPreparationTest, FrequencyCountsTheValuesOfEachHistogramClass) {
  const std::vector<Sale> sales = Sales();
  std::optional<ChartContent> all, single;
  std::vector<uint16_t> order;
  uint16_t order_variable = 0, units_entry = 0;
  // The body runs inside the emulated program and copies what it finds into the captured locals.
  // The checks come after the run, behind the test of its exit status, because a run that broke
  // off would leave these locals empty.
  const EditorRun run = RunEditor("SALES.QVX", [&](ChartEditorProgram& p) {
    units_entry = p.Entry("UNITS");
    p.area().DependentVariable = units_entry;
    p.Bounds(2, {300, 350, 400, 450, 500});
    all = p.Content();
    order_variable = p.area().order_variable;
    // The map is copied before the second Content call, which builds a chart again and could
    // rearrange it. Its entries are 16-bit words, hence the stride of 2.
    for (uint16_t i = 0; i < p.area().UsedObservations; ++i)
      order.push_back(p.memory().Word(p.area().ObservationMap.Plus(static_cast<uint16_t>(2 * i))));
    // The new bounds replace the five in the work area, while UNITS keeps the X role from above.
    p.Bounds(2, {450});
    single = p.Content();
  });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ASSERT_TRUE(all.has_value());
  EXPECT_TRUE(all->frequency);
  EXPECT_EQ(all->series, 1);
  EXPECT_EQ(all->x_title, "UNITS");
  EXPECT_EQ(all->y_title, "Frequency");
  // Each class is placed at its upper bound. The class above 500 has none, so it is given the
  // width of the class before it: 500 + (500 - 450) = 550.
  EXPECT_THAT(all->x, ElementsAreArray({300.0f, 350.0f, 400.0f, 450.0f, 500.0f, 550.0f}));
  EXPECT_THAT(all->y, ElementsAreArray(CutCounts(Units(sales), {300, 350, 400, 450, 500})));
  // The observations were put in the order of the X variable.
  EXPECT_EQ(order_variable, units_entry);
  ASSERT_EQ(order.size(), sales.size());
  // The map holds observation numbers that count from 1, while sales is indexed from 0, hence the
  // - 1 on each entry. Equal units may stand in either order, so the comparison allows equality.
  for (size_t i = 1; i < order.size(); ++i)
    EXPECT_LE(sales[order[i - 1] - 1].units, sales[order[i] - 1].units) << "position " << i;
  // A single bound: the class above it reaches the largest value.
  ASSERT_TRUE(single.has_value());
  float largest = 0;
  for (const Sale& s : sales) largest = std::max(largest, s.units);
  // One bound gives no class width to extend by, so the second position is the largest value
  // itself and not a bound plus a width.
  EXPECT_THAT(single->x, ElementsAreArray({450.0f, largest}));
  EXPECT_THAT(single->y, ElementsAreArray(CutCounts(Units(sales), {450})));
}

// Classes from the x axis's scale: k = trunc((end - start) / step) + 1
// classes, five times as many below 3 and twice as many below 6.
struct ScaleCase {
  std::string name;
  std::string format;  // XSCALE of the format file; empty: the library's own scale
  // The class bounds expected. Empty means that the test works them out from ComputeScale(1, 10)
  // by the rule above.
  std::vector<float> bounds;
};

class FrequencyScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(FrequencyScaleTest, ClassesFollowTheScaleAndCountAsCutDoes) {
  const ScaleCase& c = GetParam();
  // The values stay within 1 to 10, and 2.5 and 7.5 fall exactly on bounds of the Step5 case,
  // where they must count in the class that the bound closes.
  const std::vector<float> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2.5f, 7.5f};
  std::optional<ChartContent> content;
  std::vector<std::pair<std::string, std::string>> files = {{"TEN.QVX", OneVariable(values)}};
  // The format file is written only for cases that fix the scale. Its name is given to Content
  // below without the extension, which NameFormat receives separately as .CFM.
  if (!c.format.empty()) files.push_back({"TENS.CFM", "XSCALE " + c.format + "\r\n"});
  const EditorRun run = RunEditor(
      "TEN.QVX",
      [&](ChartEditorProgram& p) {
        p.area().DependentVariable = p.Entry("V");
        content = p.Content(0, c.format.empty() ? "" : "TENS");
      },
      "Esc", files);
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ASSERT_TRUE(content.has_value());
  std::vector<float> bounds = c.bounds;
  if (bounds.empty()) {
    // The library's own scale of 1 to 10, under the rule.
    const libraries::plotvane::AxisScale scale = libraries::plotvane::ComputeScale(1, 10);
    // The + 1 counts the start of the scale as a bound too: 0 to 10 by 5 gives 10 / 5 + 1 = 3.
    int k = static_cast<int>((scale.end - scale.start) / scale.step) + 1;
    float step = scale.step;
    // The two rules exclude each other. A k of 2 becomes 10 and is not looked at again, and a k of
    // 3 becomes 6 by the second rule. The step shrinks by the same factor, so the bounds get
    // denser; they may run past the end of the scale, as 12.5 does for 0 to 10 by 5.
    if (k < 3) {
      k *= 5;
      step /= 5.0f;
    } else if (k < 6) {
      k *= 2;
      step /= 2.0f;
    }
    // ElementsAreArray compares floats exactly, so rounding matters here. Each bound is computed
    // from the start, which keeps rounding errors from adding up as they would in a running sum.
    for (int i = 0; i < k; ++i) bounds.push_back(scale.start + static_cast<float>(i) * step);
  }
  std::vector<float> x = bounds;
  // The class above the last bound is placed one class width further on: with bounds ending in 10
  // and 12.5 it stands at 2 x 12.5 - 10 = 15. This needs at least two bounds.
  x.push_back(2 * bounds.back() - bounds[bounds.size() - 2]);
  EXPECT_THAT(content->x, ElementsAreArray(x));
  EXPECT_THAT(content->y, ElementsAreArray(CutCounts(values, bounds)));
}

INSTANTIATE_TEST_SUITE_P(Scales, FrequencyScaleTest,
                         ::testing::Values(
                             // k = 3 is below 6: six classes of 2.5.
                             ScaleCase{"Step5", "0 5 10", {0, 2.5f, 5, 7.5f, 10, 12.5f}},
                             // k = 2: ten classes of 2.
                             ScaleCase{"Step10", "0 10 10", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
                             // k = 6 stays.
                             ScaleCase{"Step2", "0 2 10", {0, 2, 4, 6, 8, 10}},
                             ScaleCase{"LibraryScale", "", {}}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                           // The case name becomes part of the test name, so it must be unique and
                           // made of letters, digits or underscores.
                           return info.param.name;
                         });

TEST(ChartPreparationTest, FrequencyWithoutAStepHasOneClassAndTooManyClassesAreRefused) {
  std::optional<ChartContent> equal;
  uint16_t refused = 0;
  const EditorRun run = RunEditor("SAME.QVX",
                                  [&](ChartEditorProgram& p) {
                                    // The steps of Content are done by hand here, because the
                                    // format has to be changed between its creation and
                                    // BuildContent, and the same records serve both builds.
                                    p.area().DependentVariable = p.Entry("V");
                                    // A format whose fixed scale has no step.
                                    p.chart_libraries.Prepare(p.settings());
                                    p.chart_libraries.NewFormat(p.format_field());
                                    p.chart_libraries.DefaultFormat(p.format_field());
                                    // With fixed set, the builder goes by the start, step and end
                                    // given here. Start and end are both 4, the one value in the
                                    // data, and a step of 0 leaves nothing to divide by.
                                    p.format().x_axis.fixed = 1;
                                    p.format().x_axis.start = 4;
                                    p.format().x_axis.step = 0;
                                    p.format().x_axis.end = 4;
                                    equal = p.preparation.BuildContent(0);
                                    // A step that makes 40001 classes: arrays beyond 64 KB.
                                    p.format().x_axis.start = 0;
                                    // The end is still 4, so the scale has about 4 / 0.0001 =
                                    // 40000 steps. At 4 bytes a class, one array would take some
                                    // 160,000 bytes.
                                    p.format().x_axis.step = 0.0001f;
                                    // The refusal arrives as an exception that carries the message
                                    // number. Catching it here lets the body go on to
                                    // ReleaseChart, so the records are given back after the
                                    // refusal as well.
                                    try {
                                      p.preparation.BuildContent(0);
                                    } catch (const ChartAbandoned& abandoned) {
                                      refused = abandoned.message;
                                    }
                                    p.ReleaseChart();
                                  },
                                  "Esc", {{"SAME.QVX", OneVariable({4, 4, 4})}});
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ASSERT_TRUE(equal.has_value());
  // The single bound is 4 and the class above it is placed at 4 + 1 = 5. All three values equal
  // the bound, so they count in the first class and the second stays empty.
  EXPECT_THAT(equal->x, ElementsAreArray({4.0f, 5.0f}));
  EXPECT_THAT(equal->y, ElementsAreArray({3.0f, 0.0f}));
  EXPECT_EQ(refused, kNoChartMemory);
}

TEST(ChartPreparationTest, ReplicationsAreSortedWithACounterAndCounted) {
  // Replication i of column 2: (i x 7 mod 11) / 2, with repeats.
  constexpr uint16_t kReplications = 40, kColumns = 3;
  // The values repeat every 11 replications and run from 0 to 5 in halves: i = 1 gives 7 / 2 =
  // 3.5, i = 2 gives 3 / 2 = 1.5 and i = 11 gives 0. Some of them equal the bounds 1, 2 and 3.5
  // set below, so the closed upper ends are tested too.
  std::vector<float> column;
  for (uint16_t i = 1; i <= kReplications; ++i)
    column.push_back(static_cast<float>(i * 7 % 11) / 2.0f);
  std::optional<ChartContent> content;
  std::string name;
  const EditorRun run = RunEditor("SALES.QVX", [&](ChartEditorProgram& p) {
    records::WorkArea& area = p.area();
    p.core.storage.Allocate(area.Coefficients, 4 * kColumns);
    // An item is one replication: 3 columns of 4 bytes, 12 bytes in all, passed through the block
    // at Coefficients. A failing ASSERT returns from the lambda alone; the rest of the test still
    // runs.
    ASSERT_FALSE(p.stores.escalier.OpenEscalier(area.BootstrapStore, 4 * kColumns, kReplications,
                                                area.Coefficients, 1));
    for (uint16_t i = 1; i <= kReplications; ++i) {
      // The item is fetched before its values are written at Coefficients, so that they belong to
      // replication i. Columns 1 and 3 are filled with -1: counts taken from a wrong column would
      // all fall in the first class and fail the comparison.
      p.stores.escalier.FetchItem(area.BootstrapStore, i);
      for (uint16_t c = 0; c < kColumns; ++c)
        p.memory().SetDoubleWord(area.Coefficients.Plus(static_cast<uint16_t>(4 * c)),
                                 std::bit_cast<uint32_t>(c == 1 ? column[i - 1] : -1.0f));
    }
    area.BootstrapCount = kReplications;
    p.Bounds(2, {1, 2, 3.5f});
    // The chart kind is the base plus a column number that counts from 1, so + 2 picks the column
    // filled from the vector above, index 1 in the loop.
    content = p.Content(records::kReplicationBase + 2);
    // The list holds 16-bit entries, so offset 2 is its second variable, the one whose name the
    // titles of column 2 must carry.
    p.access.SelectVariable(p.memory().Word(area.VariableList.Plus(2)));
    name = records::FieldText(area.DescriptorWindow.name);
  });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->x_title, "Coefficient of " + name);
  EXPECT_EQ(content->title, "Coefficient of " + name + ", 40 replications");
  EXPECT_THAT(content->y, ElementsAreArray(CutCounts(column, {1, 2, 3.5f})));
  // The counter is six characters wide and ends in CR without LF, so each number overwrites the
  // one before it on the screen. The captured text keeps them all, which is why 1, 2 and 40 can be
  // looked for.
  EXPECT_THAT(run.result.errors, HasSubstr(" sorting data\r\n     1\r     2\r"));
  EXPECT_THAT(run.result.errors, HasSubstr("    40\r"));
}

TEST(ChartPreparationTest, CategoriesCountTheObservationsInUseInOrderOfFirstAppearance) {
  // The order of first appearance is by observation number, also after the
  // observations were sorted by UNITS (which puts East first, not North).
  const std::vector<Sale> sales = Sales();
  // Each order gets a complete run of its own, so nothing the first run sorted or selected can
  // affect the second. The messages name the order that failed.
  for (const bool sorted : {false, true}) {
    std::optional<ChartContent> content;
    const EditorRun run = RunEditor("SALES.QVX", [&](ChartEditorProgram& p) {
      p.Range("UNITS", 400, 600);
      if (sorted) {
        // Setting the sort variable does not move anything by itself; the observations are
        // selected again so that the sort takes effect. The range set above stays in the
        // descriptor of UNITS.
        p.area().sort_variable = p.Entry("UNITS");
        p.access.SelectObservations();
      }
      p.area().DependentVariable = p.Entry("SHOP");
      content = p.Content();
    });
    ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
    std::vector<std::string> shops;
    std::map<std::string, float> counts;
    for (const Sale& s : sales) {
      // Both limits belong to the range, as in Range, so a sale of exactly 400 or 600 units is
      // counted.
      if (s.units < 400 || s.units > 600) continue;
      // The old count is compared before the increment takes hold: it is 0 only the first time a
      // shop is met, and that is when its name joins the list. The map sorts its keys by name, so
      // the order has to be kept in the vector.
      if (counts[s.shop]++ == 0) shops.push_back(s.shop);
    }
    // Position 0 holds an empty place with a count of 0 and a label of four blanks, so the
    // categories start at 1. Two shops A and B would give x = 0, 1, 2 and the labels of the
    // blanks, A and B, parted by double bars.
    std::vector<float> x = {0}, y = {0};
    std::string labels = "    ";
    for (size_t j = 0; j < shops.size(); ++j) {
      x.push_back(static_cast<float>(j + 1));
      y.push_back(counts[shops[j]]);
      labels += "||" + shops[j];
    }
    ASSERT_TRUE(content.has_value()) << "sorted " << sorted;
    EXPECT_EQ(content->kind, interfaces::kCategoryChart);
    EXPECT_EQ(content->series_names, "SHOP");
    EXPECT_TRUE(content->x_labels);
    EXPECT_EQ(content->labels, labels) << "sorted " << sorted;
    EXPECT_THAT(content->x, ElementsAreArray(x));
    EXPECT_THAT(content->y, ElementsAreArray(y));
    EXPECT_EQ(content->x_title, "SHOP");
    EXPECT_EQ(content->y_title, "Frequency");
  }
}

TEST(ChartPreparationTest, SeriesRunOverTheOrderOrTheXVariable) {
  const std::vector<Sale> sales = Sales();
  std::optional<ChartContent> by_order, by_label, by_month;
  const EditorRun run = RunEditor("SALES.QVX", [&](ChartEditorProgram& p) {
    p.Select("UNITS");
    p.Select("PRICE");
    // No variable has the X role yet, so this chart runs over the observation order. The two that
    // follow differ from it in the X role alone, while UNITS and PRICE stay selected throughout.
    by_order = p.Content();
    p.area().DependentVariable = p.Entry("SHOP");
    by_label = p.Content();
    p.area().DependentVariable = p.Entry("MONTH");
    by_month = p.Content();
  });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  std::vector<float> positions, months, y;
  std::string labels;
  // The Y values of the series lie one after the other, not in pairs: all units in data order,
  // then all prices, added by the loop below. With n sales, the price of sale i is at n + i,
  // counted from 0.
  for (size_t i = 0; i < sales.size(); ++i) {
    positions.push_back(static_cast<float>(i + 1));
    months.push_back(sales[i].month);
    y.push_back(sales[i].units);
    labels += (i == 0 ? "" : "||") + sales[i].shop;
  }
  for (const Sale& s : sales) y.push_back(s.price);
  // The X role must not change the series themselves, so names, number and Y values are the same
  // for all three charts.
  for (const auto* content : {&by_order, &by_label, &by_month}) {
    ASSERT_TRUE(content->has_value());
    EXPECT_EQ((*content)->series, 2);
    EXPECT_EQ((*content)->series_names, "UNITS||PRICE");
    EXPECT_THAT((*content)->y, ElementsAreArray(y));
  }
  EXPECT_EQ(by_order->x_title, "order");
  EXPECT_THAT(by_order->x, ElementsAreArray(positions));
  EXPECT_FALSE(by_order->x_labels);
  // A label variable has no numbers to plot against: its points keep the positions 1, 2, 3 and so
  // on, and the shop names go into the labels, one for each observation even where a shop repeats.
  EXPECT_THAT(by_label->x, ElementsAreArray(positions));
  EXPECT_TRUE(by_label->x_labels);
  EXPECT_EQ(by_label->labels, labels);
  EXPECT_EQ(by_month->x_title, "MONTH");
  EXPECT_THAT(by_month->x, ElementsAreArray(months));
  // Titles from the roles, for a chart without a title of its own.
  EXPECT_EQ(by_order->title, "UNITS, PRICE in observation order");
  EXPECT_EQ(by_label->title, "UNITS, PRICE by SHOP");
  EXPECT_EQ(by_month->title, "UNITS, PRICE by MONTH");
  // Two series: the legend names them, the y axis has no title of its own.
  EXPECT_EQ(by_month->y_title, "");
}

TEST(ChartPreparationTest, GroupedScatterTakesEachClassInScanOrderAndLeavesOutTheRest) {
  const std::vector<Sale> sales = Sales();
  std::optional<ChartContent> one, two;
  const EditorRun run = RunEditor("SALES.QVX", [&](ChartEditorProgram& p) {
    p.Select("UNITS");
    p.area().DependentVariable = p.Entry("PRICE");
    p.area().grouped_scatter = 1;
    p.area().grouping_variables[0] = p.Entry("RAINDAYS");
    // Two bounds make three classes: up to 7, above 7 up to 10, and above 10.
    p.Bounds(0, {7, 10});
    one = p.Content();
    // The first grouping stays set, so the second chart combines both. Labels differ from bounds
    // in having no class for the rest: two labels make two classes, and sales of other shops
    // belong to neither.
    p.area().grouping_variables[1] = p.Entry("SHOP");
    p.Labels(1, {"North", "East"});
    two = p.Content();
  });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  // The same classes as the bounds 7 and 10 give: 7 is class 0, 8 and 10 are class 1, and 11 is
  // class 2.
  const auto rain_class = [](const Sale& s) { return s.rain <= 7 ? 0 : s.rain <= 10 ? 1 : 2; };
  std::vector<float> x1, y1, x2, y2, counts1, counts2;
  // The points are expected class by class and, within a class, in data order. The counts tell
  // where one class ends and the next begins in the joined arrays.
  for (int i = 0; i < 3; ++i) {
    float n = 0;
    for (const Sale& s : sales)
      if (rain_class(s) == i) {
        x1.push_back(s.price);
        y1.push_back(s.units);
        ++n;
      }
    counts1.push_back(n);
  }
  // The second grouping varies slowest: the three rain classes of North come first, then those of
  // East. The series of shop s and rain class i, both from 0, is thus 3 x s + i, six in all.
  for (const std::string shop : {"North", "East"})
    for (int i = 0; i < 3; ++i) {
      float n = 0;
      for (const Sale& s : sales)
        if (s.shop == shop && rain_class(s) == i) {
          x2.push_back(s.price);
          y2.push_back(s.units);
          ++n;
        }
      counts2.push_back(n);
    }
  // Converts the counts to float, the type in which this test adds up its own.
  const auto counts = [](const ChartContent& c) {
    return std::vector<float>(c.counts.begin(), c.counts.end());
  };
  ASSERT_TRUE(one.has_value());
  EXPECT_TRUE(one->grouped);
  EXPECT_EQ(one->series, 3);
  EXPECT_EQ(one->classes2, 0);
  // A bounded class has the mark before its upper limit. The last one is open above, so it repeats
  // the limit 10 with the mark behind it.
  EXPECT_EQ(one->series_names, "<   7.00||<   10.0||   10.0<");
  EXPECT_EQ(one->x_title, "PRICE");
  EXPECT_EQ(one->y_title, "UNITS");
  EXPECT_EQ(one->title, "UNITS against PRICE by RAINDAYS");
  EXPECT_THAT(one->x, ElementsAreArray(x1));
  EXPECT_THAT(one->y, ElementsAreArray(y1));
  EXPECT_THAT(counts(*one), ElementsAreArray(counts1));
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->series, 6);
  EXPECT_EQ(two->classes2, 2);
  EXPECT_EQ(two->series_per_class2, 3);
  EXPECT_EQ(two->groupings, interfaces::kTwoGroupings);
  EXPECT_EQ(two->class_names, "North||East");
  EXPECT_EQ(two->title, "UNITS against PRICE by RAINDAYS and SHOP");
  // South and West are in no class: the points are cut to those plotted.
  EXPECT_EQ(two->x.size(), sales.size() / 2);
  EXPECT_THAT(two->x, ElementsAreArray(x2));
  EXPECT_THAT(two->y, ElementsAreArray(y2));
  EXPECT_THAT(counts(*two), ElementsAreArray(counts2));
}

TEST(ChartPreparationTest, ClassLabelsOf32ClassesStopAtWholeLabelsWithin255Characters) {
  std::string numeric, labels;
  const EditorRun run = RunEditor("SALES.QVX", [&](ChartEditorProgram& p) {
    std::vector<float> bounds;
    std::vector<std::string> names;
    for (int j = 0; j < 32; ++j) {
      bounds.push_back(static_cast<float>(100 + j));
      // The names are exactly 8 characters long, as many as a class label takes in its array, so
      // no padding shortens or lengthens the joined text.
      names.push_back("SHOP" + std::to_string(1000 + j));
    }
    p.Bounds(0, bounds);
    // ClassLabels is called directly: it needs the class array and its count, but neither chart
    // records nor a variable in a role.
    numeric = p.preparation.ClassLabels(0);
    p.Labels(1, names);
    labels = p.preparation.ClassLabels(1);
  });
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  // "<    100||" and so on, 10 characters a class: 25 whole classes.
  EXPECT_EQ(numeric.size(), 250u);
  EXPECT_EQ(numeric.substr(0, 10), "<    100||");
  EXPECT_EQ(numeric.substr(240), "<    124||");
  // "SHOP1000" and "||SHOP1001" ...: 25 whole labels in 248 characters.
  EXPECT_EQ(labels.size(), 8u + 24u * 10u);
  EXPECT_EQ(labels.substr(labels.size() - 10), "||SHOP1024");
}

// --- whole charts through DrawChart ------------------------------------------------

constexpr int kBarColour = 10;

int Pixels(const charts::testing::ColourImage& image, int colour) {
  int n = 0;
  for (const int c : image.pixels) n += c == colour;
  return n;
}

// The highest row of the bar colour in the column, inside the plot area.
int BarTop(const charts::testing::ColourImage& image, int x) {
  // Rows count downwards, so the first hit from the top is the top of the bar. The search starts
  // below the upper edge of the plot area and stops before the lower one.
  for (int y = charts::testing::kTop + 1; y < charts::testing::kBottom; ++y)
    if (image.At(x, y) == kBarColour) return y;
  // A column without a bar gives the bottom row, so an empty class compares as lower than any bar.
  return charts::testing::kBottom;
}

TEST(DrawChartTest, DrawsEveryBuilderAndTheChartTypeAndReleasesTheRecords) {
  const std::vector<Sale> sales = Sales();
  std::vector<bool> released;
  std::vector<uint32_t> free_bytes;
  // The key script holds one Esc for each of the six charts.
  const EditorRun run = RunEditor(
      "SALES.QVX",
      [&](ChartEditorProgram& p) {
        p.area().DependentVariable = p.Entry("UNITS");
        p.Bounds(2, {300, 350, 400, 450, 500});
        // These bounds serve the grouped scatter at the end of the body. They are allocated before
        // the first reading of the heap, because later they would look like memory that a chart
        // had not returned.
        p.Bounds(0, {7, 10});
        free_bytes.push_back(p.heap().FreeBytes());
        p.preparation.DrawChart(0);  // frequency
        free_bytes.push_back(p.heap().FreeBytes());
        released.push_back(p.Released());
        p.area().DependentVariable = p.Entry("SHOP");
        p.preparation.DrawChart(0);  // category
        free_bytes.push_back(p.heap().FreeBytes());
        released.push_back(p.Released());
        // Clearing the X role takes SHOP away from the chart; with UNITS selected, the next three
        // charts are series over the observation order.
        p.area().DependentVariable = 0;
        p.Select("UNITS");
        for (const uint16_t type :
             {records::kLineChart, records::kMarkerChart, records::kHistogram}) {
          p.area().ChartType = type;
          p.preparation.DrawChart(0);  // series
          free_bytes.push_back(p.heap().FreeBytes());
          released.push_back(p.Released());
        }
        p.area().DependentVariable = p.Entry("PRICE");
        p.area().grouped_scatter = 1;
        p.area().grouping_variables[0] = p.Entry("RAINDAYS");
        p.preparation.DrawChart(0);  // grouped scatter
        free_bytes.push_back(p.heap().FreeBytes());
        released.push_back(p.Released());
      },
      "Esc Esc Esc Esc Esc Esc");
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  // There are six entries for six charts: frequency, category, three types of series and the
  // grouped scatter, which is also their order in run.charts.
  EXPECT_EQ(released, std::vector<bool>(6, true));
  // Every chart gives the heap back all it took: records, texts, arrays.
  ASSERT_EQ(free_bytes.size(), 7u);
  // The first reading is from before any chart. Comparing all seven shows a loss after any single
  // chart, not just the total at the end.
  EXPECT_EQ(free_bytes, std::vector<uint32_t>(7, free_bytes[0]));
  ASSERT_EQ(run.charts.size(), 6u);
  for (const auto& chart : run.charts) {
    EXPECT_EQ(chart.width, 640);
    EXPECT_EQ(chart.height, 350);
  }
  // The frequency bars stand as high as their counts: a class with more
  // values has the higher top.
  const std::vector<float> x = {300, 350, 400, 450, 500, 550};
  const std::vector<float> counts = CutCounts(Units(sales), {300, 350, 400, 450, 500});
  // The axis has to begin at the left edge of the first bar, 300 - 50 = 250, and reach 550, so the
  // test scales that range to find the same pixel columns as the chart.
  const libraries::plotvane::AxisScale scale = libraries::plotvane::ComputeScale(250, 550);
  std::vector<int> tops;
  for (size_t j = 0; j < x.size(); ++j) {
    // A bar reaches from the bound before it to its own, 50 wide, so its middle lies 25 below: the
    // class up to 300 is probed at 275.
    const float middle = x[j] - 25;
    tops.push_back(BarTop(run.charts[0], charts::testing::Px(middle, scale.start, scale.end)));
  }
  for (size_t j = 0; j < x.size(); ++j)
    for (size_t k = 0; k < x.size(); ++k)
      if (counts[j] > counts[k]) {
        // A smaller row number is a higher bar. Just the order of the heights is checked, not
        // their pixels, and classes with equal counts are not compared.
        EXPECT_LT(tops[j], tops[k]) << "classes " << j << " and " << k;
      }
  // Four shops, four bars of equal height.
  EXPECT_GT(Pixels(run.charts[1], kBarColour), 1000);
  // Line, marker and histogram charts differ; histogram bars fill most.
  EXPECT_NE(run.charts[2].pixels, run.charts[3].pixels);
  // Indices 2, 3 and 4 are the line, marker and histogram charts of UNITS. They share data and
  // colour, so the area filled with the colour tells them apart.
  EXPECT_GT(Pixels(run.charts[4], kBarColour), 4 * Pixels(run.charts[2], kBarColour));
  EXPECT_GT(Pixels(run.charts[4], kBarColour), 4 * Pixels(run.charts[3], kBarColour));
  EXPECT_GT(Pixels(run.charts[5], kBarColour), 0);
}

TEST(DrawChartTest, NamedFormatFileIsLoadedStarTakesTheDefaultAndNoneTitlesTheAxes) {
  const EditorRun run = RunEditor(
      "SALES.QVX",
      [&](ChartEditorProgram& p) {
        p.Select("UNITS");
        // The order fixes the indices used below: chart 0 is drawn with the format file, chart 1
        // with the star and chart 2 without a name.
        for (const char* name : {"SALES", "*", ""}) {
          records::SetFieldText(p.area().chart_format_name, name);
          p.preparation.DrawChart(0);
        }
      },
      "Esc Esc Esc");
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  // A format file that cannot be loaded still leaves a chart drawn, as the MissingFormatFile case
  // shows, so the number of charts alone would not prove that SALES was read.
  EXPECT_THAT(run.result.screens, Not(HasSubstr("The chart format file cannot be loaded")));
  ASSERT_EQ(run.charts.size(), 3u);
  // SALES.CFM draws series 1 as markers in colour 14: the default format's
  // line in colour 10 is gone.
  EXPECT_LT(2 * Pixels(run.charts[0], kBarColour), Pixels(run.charts[1], kBarColour));
  // Without a format name the x axis is titled "order"; under "*" it is not.
  EXPECT_NE(run.charts[1].pixels, run.charts[2].pixels);
}

TEST(DrawChartTest, ChartsAreTitledFromTheirRolesUnlessTheUserGaveATitle) {
  // The start-up's identification line (the title a run starts with), an
  // empty title and one of the user's.
  const EditorRun run = RunEditor(
      "SALES.QVX",
      [&](ChartEditorProgram& p) {
        p.Select("UNITS");
        // The first two must have the same result: the identification line is in the title field
        // without the user having typed it, so it counts as no title, just like the empty text.
        for (const std::string& title : {std::string(workarea::kIdentification), std::string(),
                                         std::string("Units in spring")}) {
          records::SetFieldText(p.area().TitleText, title);
          p.preparation.DrawChart(0);
        }
      },
      "Esc Esc Esc");
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  ASSERT_EQ(run.svgs.size(), 3u);
  // The pattern includes the end of the opening tag and the closing tag, so the title must be the
  // whole text of its element and not part of a longer one.
  for (size_t i = 0; i < 2; ++i)
    EXPECT_THAT(run.svgs[i], HasSubstr(">UNITS in observation order</text>")) << i;
  EXPECT_THAT(run.svgs[2], HasSubstr(">Units in spring</text>"));
  // A title of the user's replaces the one made from the roles; it is not put beside it.
  EXPECT_THAT(run.svgs[2], Not(HasSubstr("observation order")));
}

// A data set of 17 variables and 1000 observations.
std::string Wide() {
  std::string text = "$Field\r\n";
  for (int v = 1; v <= 17; ++v) text += "V" + std::to_string(v) + " #\r\n";
  text += "$Data\r\n";
  for (int i = 0; i < 1000; ++i) {
    // Each variable is the one before it plus 1, so the 17 lines run parallel and do not hide one
    // another entirely. The values repeat every 50 observations and stay between 1 and 49 + 17 =
    // 66.
    for (int v = 1; v <= 17; ++v) text += std::to_string(i % 50 + v) + " ";
    text += "\r\n";
  }
  return text + "$End\r\n";
}

TEST(DrawChartTest, SeventeenSeriesOfAThousandPointsAreDrawnFromExtendedMemory) {
  // 68,000 bytes of Y pass 64 KB: the points go to the records' points
  // block, which the library frees with the records.
  bool released = false;
  const EditorRun run = RunEditor("WIDE.QVX",
                                  [&](ChartEditorProgram& p) {
                                    // The variables are selected one by one and none gets the X
                                    // role, so the chart has 17 series over the observation order.
                                    for (int v = 1; v <= 17; ++v) p.Select("V" + std::to_string(v));
                                    p.preparation.DrawChart(0);
                                    released = p.Released();
                                  },
                                  "Esc", {{"WIDE.QVX", Wide()}});
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  EXPECT_TRUE(released);
  ASSERT_EQ(run.charts.size(), 1u);
  // A chart refused for lack of memory shows this message, as the case HeapWithoutRoomForThePoints
  // expects; its absence shows that the large points took the other way.
  EXPECT_THAT(run.result.screens, Not(HasSubstr("Not enough memory to draw this chart.")));
  // Every series drawn: each of the 15 line colours shows in the plot.
  for (int colour : {10, 12, 11, 13, 9}) EXPECT_GT(Pixels(run.charts[0], colour), 100) << colour;
}

// Bytes left free so that the chart record fits and the format after it does not. The figure has
// to stay between those two sizes: both record cases expect the same message, so the message does
// not tell which allocation failed.
constexpr uint32_t kRoomForRecord = 224;
// Enough for both records and their texts, too little for the arrays of two series. If the records
// grow, this has to grow with them, or the case ends at an earlier allocation with another
// message.
constexpr uint32_t kRoomForRecords = 600;

struct RefusedCase {
  std::string name;
  // Runs in the body before the heap is measured, and brings about the condition that DrawChart
  // must refuse.
  std::function<void(ChartEditorProgram&)> settings;
  std::string message;
  // The number of charts drawn in spite of the message: 1 where DrawChart goes on after reporting,
  // 0 where it gives up.
  size_t charts;
};

class DrawChartRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DrawChartRefusedTest, ShowsItsMessageAndReleasesTheRecords) {
  const RefusedCase& c = GetParam();
  bool released = false;
  uint32_t before = 0, after = 0;
  const EditorRun run = RunEditor(
      "SALES.QVX",
      [&](ChartEditorProgram& p) {
        // The settings come before the first reading, because they may themselves take memory,
        // such as the blocks that fill the heap. The difference then covers DrawChart alone.
        c.settings(p);
        before = p.heap().FreeBytes();
        p.preparation.DrawChart(0);
        after = p.heap().FreeBytes();
        released = p.Released();
      },
      "Esc Esc");
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  EXPECT_TRUE(released);
  // Equality is required also where an allocation failed halfway: what had been obtained before
  // the failure must have been returned.
  EXPECT_EQ(after, before);
  EXPECT_EQ(run.charts.size(), c.charts);
  EXPECT_THAT(run.result.screens, HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, DrawChartRefusedTest,
    ::testing::Values(RefusedCase{"NothingToChart", [](ChartEditorProgram&) {},
                                  "Give a variable the role X first", 0},
                      RefusedCase{"NoObservationInUse",
                                  [](ChartEditorProgram& p) {
                                    // No sale lies in this range, so no observation is left in
                                    // use. UNITS still gets the X role, or the chart would be
                                    // refused earlier with the message of the first case.
                                    p.Range("UNITS", 10000, 20000);
                                    p.area().DependentVariable = p.Entry("UNITS");
                                  },
                                  "No observation or no variable is in use.", 0},
                      RefusedCase{"LabelXOfAGroupedScatter",
                                  [](ChartEditorProgram& p) {
                                    p.Select("UNITS");
                                    // SHOP holds labels, which would do as X for a series chart
                                    // but give a scatter chart no numbers to place its points by.
                                    p.area().DependentVariable = p.Entry("SHOP");
                                    p.area().grouped_scatter = 1;
                                  },
                                  "A grouped scatter chart needs a numeric X variable.", 0},
                      RefusedCase{"MissingFormatFile",
                                  [](ChartEditorProgram& p) {
                                    p.Select("UNITS");
                                    // The one case that ends with a chart: the message is shown
                                    // and the drawing goes on without the named file.
                                    records::SetFieldText(p.area().chart_format_name, "NOSUCH");
                                  },
                                  "The chart format file cannot be loaded", 1},
                      // No room for the chart record, or none for the format after it.
                      RefusedCase{"HeapWithoutRoomForTheRecord",
                                  [](ChartEditorProgram& p) {
                                    p.Select("UNITS");
                                    // The variable is selected before the heap is filled, so what
                                    // the selection needs is not short. The 16 bytes left are too
                                    // few even for the first record.
                                    test_support::LeaveHeapFree(p.core.storage, p.heap(), 16);
                                  },
                                  "The chart library has no chart record", 0},
                      RefusedCase{"HeapWithoutRoomForTheFormat",
                                  [](ChartEditorProgram& p) {
                                    p.Select("UNITS");
                                    test_support::LeaveHeapFree(p.core.storage, p.heap(),
                                                                kRoomForRecord);
                                  },
                                  "The chart library has no chart record", 0},
                      // The heap has room for the records and texts but not for the
                      // series' arrays.
                      RefusedCase{"HeapWithoutRoomForThePoints",
                                  [](ChartEditorProgram& p) {
                                    p.Select("UNITS");
                                    // The second series raises the need for point arrays, while
                                    // the records fit in the same room as before.
                                    p.Select("PRICE");
                                    test_support::LeaveHeapFree(p.core.storage, p.heap(),
                                                                kRoomForRecords);
                                  },
                                  "Not enough memory to draw this chart.", 0}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qv::charteditor::testing
