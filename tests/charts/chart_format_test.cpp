// Axis scales (slot 2 and the rule behind it) and chart format files: what
// each line sets, a bad line reported with its text while the rest is read,
// and where the file is looked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "charts/chart_run.h"
#include "libraries/plotvane/axis_scale.h"

namespace qv::charts::testing {
namespace {

using libraries::plotvane::AxisScale;
using libraries::plotvane::ComputeScale;

// Pins ComputeScale to exact results. In these cases the step is the smallest 1, 2 or 5 times a
// power of ten that needs at most ten intervals: for -3.7 to 12.2, step 1 would need 17 (-4 to
// 13), so step 2 gives -4 to 14 in nine.
TEST(AxisScaleTest, GivenRanges) {
  struct Case {
    float smallest, largest, start, step, end;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A range of no width is widened first: 5 to 5 becomes 2.5 to 7.5, and 0 to 0 becomes -1 to 1. A
  // NaN, an infinity, a reversed range or a bound as large as 1e37 yields the fallback 0, 1, 1
  // instead of an error.
  for (const Case c : {Case{1, 10, 1, 1, 10}, Case{0, 100, 0, 10, 100}, Case{0.5f, 9.5f, 0, 1, 10},
                       Case{5, 5, 2.5f, 0.5f, 7.5f}, Case{0, 0, -1, 0.2f, 1},
                       Case{-3.7f, 12.2f, -4, 2, 14}, Case{nan, 1, 0, 1, 1}, Case{0, inf, 0, 1, 1},
                       Case{3, 2, 0, 1, 1}, Case{-1e37f, 5, 0, 1, 1}, Case{0, 2e37f, 0, 1, 1}}) {
    const AxisScale s = ComputeScale(c.smallest, c.largest);
    EXPECT_FLOAT_EQ(s.start, c.start) << c.smallest << " to " << c.largest;
    EXPECT_FLOAT_EQ(s.step, c.step) << c.smallest << " to " << c.largest;
    EXPECT_FLOAT_EQ(s.end, c.end) << c.smallest << " to " << c.largest;
  }
}

TEST(AxisScaleTest, EveryRangeGetsFourToTenRoundStepsAroundIt) {
  // The remainders 9 and 7 share no factor, so lows of magnitude up to 1e-4 through 1e4 meet spans
  // of up to 1e-3 through 1e3 in each pairing. The added 1e-3 keeps high above low when the cosine
  // is near zero.
  for (int i = 0; i < 2000; ++i) {
    const float low = std::sin(i * 1.7f) * std::pow(10.0f, static_cast<float>(i % 9 - 4));
    const float high =
        low + std::fabs(std::cos(i * 0.3f)) * std::pow(10.0f, static_cast<float>(i % 7 - 3)) +
        1e-3f;
    const AxisScale s = ComputeScale(low, high);
    ASSERT_GT(s.step, 0.0f);
    EXPECT_LE(s.start, low);
    EXPECT_GE(s.end, high);
    // The subtraction is done in double, and the quotient is rounded before it is compared,
    // because a float step such as 0.1 is not exact and the division may land just beside a whole
    // number.
    const double intervals = (double{s.end} - s.start) / s.step;
    EXPECT_GE(std::round(intervals), 4) << low << " to " << high;
    EXPECT_LE(std::round(intervals), 10) << low << " to " << high;
    // Brings the step to its leading digit: for 0.5 the floor of the logarithm is -1, and 0.5 /
    // 0.1 gives 5. The 1e-4 tolerance below absorbs the float error of the step.
    const double mantissa = s.step / std::pow(10.0, std::floor(std::log10(s.step) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-4 || std::fabs(mantissa - 2) < 1e-4 ||
                std::fabs(mantissa - 5) < 1e-4)
        << s.step;
  }
}

// Runs the body with the chart records prepared and the default format.
test_support::RunResult WithFormat(const std::vector<std::pair<std::string, std::string>>& files,
                                   const std::function<void(ChartProgram&)>& body) {
  test_support::RunHarness harness;
  for (const auto& [name, content] : files) harness.WriteFile(name, content);
  return RunChart(
             [&](ChartProgram& p) {
               p.PrepareDefaultChart();
               body(p);
               // A failed ASSERT inside body returns from body alone, so the chart is still
               // released here.
               p.ReleaseChart();
             },
             "Enter Enter Enter", &harness)
      .result;
}

// A text of length 0 is answered without reading memory at its address.
std::string FieldText(ChartProgram& p, const qv::interfaces::ChartText& text) {
  return text.length == 0 ? std::string() : p.memory().String(text.bytes, text.length);
}

TEST(ChartFormatTest, ScaleSlotSetsTheAxisUnlessTheFormatFixedIt) {
  const auto result = WithFormat({}, [](ChartProgram& p) {
    const FarPtr axis = p.format_address(offsetof(qv::interfaces::ChartFormat, y_axis));
    p.chart_libraries.Scale(axis, 1, 10);
    const qv::interfaces::AxisRecord& y = p.memory().At<qv::interfaces::AxisRecord>(axis);
    EXPECT_FLOAT_EQ(y.start, 1);
    EXPECT_FLOAT_EQ(y.step, 1);
    EXPECT_FLOAT_EQ(y.end, 10);
    // With fixed set, Scale must leave the record alone: end stays 10, where the range -500 to 500
    // would otherwise have moved it.
    p.memory().At<qv::interfaces::AxisRecord>(axis).fixed = 1;
    p.chart_libraries.Scale(axis, -500, 500);
    EXPECT_FLOAT_EQ(p.memory().At<qv::interfaces::AxisRecord>(axis).end, 10);
  });
  EXPECT_EQ(result.status, 0) << result.errors << result.report;
}

TEST(ChartFormatTest, TextsOfTwoHundredAndFiftyFiveCharactersArriveWhole) {
  const auto result = WithFormat({}, [](ChartProgram& p) {
    std::string labels = "    ";
    // Each pass adds ten characters to the four blanks, so the loop stops at 254 after the labels
    // A to Y; the resize then adds a single z to reach exactly 255.
    for (char c = 'A'; labels.size() + 10 <= 255; ++c) labels += "||" + std::string(8, c);
    labels.resize(255, 'z');
    const FarPtr field = p.format_address(offsetof(qv::interfaces::ChartFormat, x_axis) +
                                          offsetof(qv::interfaces::AxisRecord, labels));
    // Passes 258 characters, so the last three must be dropped while the first 255 survive.
    p.chart_libraries.SetText(field, labels + "cut");
    const qv::interfaces::ChartText& text = p.format().x_axis.labels;
    // The stored length is one more than the number of characters, yet reading with it gives back
    // just the 255.
    EXPECT_EQ(text.length, 256);
    EXPECT_EQ(FieldText(p, text), labels);
  });
  EXPECT_EQ(result.status, 0) << result.errors << result.report;
}

TEST(ChartFormatTest, FormatFileSetsItsFieldsAndReportsABadLine) {
  const std::string file =
      "* my format\r\n"
      "TITLE Quarterly sales\r\n"
      "ytitle Amount\r\n"
      "XSCALE 0 0,5 5\r\n"
      "YSCALE 0 50 250\r\n"
      "BOGUS 1\r\n"
      "TYPE histogram\r\n"
      "GRID OFF\r\n"
      "LEGEND on\r\n"
      "SERIES 2 MARKER 9 COLOUR 14 SHADING 3 LINE 4\r\n"
      "SERIES 17 MARKER 1\r\n";
  const auto result = WithFormat({{"MYFMT.CFM", file}}, [](ChartProgram& p) {
    p.chart_libraries.NameFormat("MYFMT", ".CFM");
    // LoadFormat returns true on failure. Bad lines do not count as one: this file has two and
    // still loads.
    ASSERT_FALSE(p.chart_libraries.LoadFormat(p.format_field()));
    const qv::interfaces::ChartFormat& f = p.format();
    EXPECT_EQ(FieldText(p, f.title), "Quarterly sales");
    EXPECT_EQ(FieldText(p, f.y_axis.title), "Amount");
    EXPECT_EQ(f.x_axis.fixed, 1);
    // The file writes this step as 0,5, so a decimal comma has to be accepted.
    EXPECT_FLOAT_EQ(f.x_axis.step, 0.5f);
    EXPECT_EQ(f.y_axis.fixed, 1);
    EXPECT_FLOAT_EQ(f.y_axis.end, 250);
    EXPECT_EQ(f.style, qv::interfaces::kHistogramStyle);
    EXPECT_EQ(f.grid, 0);
    EXPECT_EQ(f.legend, 1);
    // The file counts series from 1, so SERIES 2 lands in element 1, and element 0 must keep
    // marker 0.
    EXPECT_EQ(f.series[1].marker, 9);
    EXPECT_EQ(f.series[1].colour, 14);
    EXPECT_EQ(f.series[1].shading, 3);
    EXPECT_EQ(f.series[1].line_style, 4);
    EXPECT_EQ(f.series[0].marker, 0);
  });
  EXPECT_EQ(result.status, 0) << result.errors << result.report;
  EXPECT_NE(result.screens.find("Bad line in MYFMT.CFM: BOGUS 1"), std::string::npos)
      << result.screens;
  EXPECT_NE(result.screens.find("Bad line in MYFMT.CFM: SERIES 17 MARKER 1"), std::string::npos)
      << result.screens;
  // Guards the opposite mistake: a valid line that follows a bad one must not be reported.
  EXPECT_EQ(result.screens.find("Bad line in MYFMT.CFM: TYPE"), std::string::npos);
}

TEST(ChartFormatTest, FormatFileIsLookedForHereThenInTheDefinitionDirectoryThenOnThePath) {
  struct Case {
    std::string file;  // where the test puts it; empty: nowhere
    const char* name;
    bool found;
  };
  // SALES is found although the test writes no such file, since that format is shipped; NOWHERE
  // exists in none of the places.
  for (const Case& c : {Case{"HERE.CFM", "HERE", true}, Case{"DEFS/THERE.CFM", "THERE", true},
                        Case{"", "SALES", true}, Case{"", "NOWHERE", false}}) {
    std::vector<std::pair<std::string, std::string>> files;
    if (!c.file.empty()) files.push_back({c.file, "TITLE found\r\n"});
    const auto result = WithFormat(files, [&](ChartProgram& p) {
      // The directory is given as the program sees it, C:\DEFS\, and must lead to the DEFS folder
      // where the harness put THERE.CFM.
      p.memory().SetString(
          p.settings().Plus(offsetof(qv::interfaces::ChartSettings, definition_directory)),
          "C:\\DEFS\\", 80);
      p.chart_libraries.NameFormat(c.name, ".CFM");
      EXPECT_EQ(!p.chart_libraries.LoadFormat(p.format_field()), c.found) << c.name;
      // The title is compared only for files the test wrote itself, which proves that the right
      // file was read and not merely that some file was found.
      if (c.found && !c.file.empty()) {
        EXPECT_EQ(FieldText(p, p.format().title), "found");
      }
    });
    // A format that is not found must not end the run with an error status.
    EXPECT_EQ(result.status, 0) << result.errors << result.report;
  }
}

// A marker chart of the values against 1, 2, ... under SALES.CFM.
ChartRun SalesFormatChart(const std::vector<float>& y) {
  return RunChart([&](ChartProgram& p) {
    p.LinkAndLoad();
    m::ChartLibraries& chart = p.chart_libraries;
    chart.Prepare(p.settings());
    chart.NameFormat("SALES", ".CFM");
    // If the load fails, the lambda returns here and no chart is drawn, so the callers' checks
    // never run against a default format.
    ASSERT_FALSE(chart.LoadFormat(p.format_field()));
    qv::interfaces::ChartRecord& r = p.record();
    r.kind = qv::interfaces::kSeriesChart;
    r.points = static_cast<uint16_t>(y.size());
    r.series = 1;
    std::vector<float> x;
    for (size_t i = 1; i <= y.size(); ++i) x.push_back(static_cast<float>(i));
    r.x = p.Reals(x);
    r.y = p.Reals(y);
    chart.ShowChart();
    p.ReleaseChart();
  });
}

constexpr std::string_view kOutsideNote = "No point lies within the format's fixed scale";

TEST(ChartFormatTest, FixedScaleOfTheShippedFormatHoldsTheSamplesUnits) {
  // SALES.CFM (files/): y from 250 to 600 by 50, markers 9 and no grid;
  // the sample's first three months of North's units.
  const ChartRun run = SalesFormatChart({412, 398, 455});
  // Must stop the test on failure: without a chart the image may have no pixels, and At does not
  // check its index.
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  // x 1 to 3 (step 0.5); marker 9 (a filled circle) in colour 14 at (2, 398).
  EXPECT_EQ(run.chart.At(Px(2, 1, 3), Py(398, 250, 600)), 14);
  // Three pixels above the centre is still coloured, which tells a filled marker from a lone dot
  // or an outline.
  EXPECT_EQ(run.chart.At(Px(2, 1, 3), Py(398, 250, 600) - 3), 14);
  // No grid: the plot is empty halfway between two ticks and on a tick line.
  EXPECT_EQ(run.chart.At(Px(1.25f, 1, 3), Py(400, 250, 600)), 0);
  EXPECT_EQ(run.svg.find(kOutsideNote), std::string::npos);

  // Every one of the sample's UNITS lies within the scale.
  std::vector<float> units;
  std::istringstream in(test_support::SampleText("SALES.QVX"));
  bool data = false;
  for (std::string line; std::getline(in, line);) {
    // A line starting with $ opens a section and is never a data row itself; rows count only while
    // the latest such line was $Data.
    if (line.starts_with("$")) {
      data = line.starts_with("$Data");
      continue;
    }
    std::istringstream words(line);
    std::string month, shop;
    float value = 0;
    // Words are read as month, shop, value; a row whose third word is not a number fails the
    // extraction and is skipped.
    if (data && words >> month >> shop >> value) units.push_back(value);
  }
  // Besides checking that the sample was parsed whole, this keeps min_element and max_element from
  // being dereferenced on an empty vector.
  ASSERT_EQ(units.size(), 24u);
  EXPECT_GE(*std::min_element(units.begin(), units.end()), 250.0f);
  EXPECT_LE(*std::max_element(units.begin(), units.end()), 600.0f);
}

TEST(ChartFormatTest, ChartSaysSoWhenNoPointLiesWithinTheFixedScale) {
  // The three values all lie below the format's lower bound of 250. The run must still succeed,
  // with the note in the SVG as the only complaint.
  const ChartRun run = SalesFormatChart({50, 125, 200});
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  EXPECT_NE(run.svg.find(kOutsideNote), std::string::npos) << run.svg;
}

}  // namespace
}  // namespace qv::charts::testing
