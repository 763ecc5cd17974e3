// Whole runs on the bundled sample whose chart log keeps each chart as a PNG
// and as an SVG of the same drawing: the SVG validates (xmllint), renders
// (rsvg-convert) to the PNG's marks within two pixels, and keeps its texts
// as <text>, which show the charts' titles and their labels' places; marks
// at the data's extremes lie whole inside the frame; the regression's fit
// is markers with the line of equality; nothing of the key line is kept.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "charts/chart_run.h"

namespace qv::charts::testing {
namespace {

std::string KeyScript(const std::string& name) {
  return ReadBytes(std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / "keys" / name);
}

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

// The screen's key line starts on this row.
constexpr int kKeysTop = 336;

// The sample or another data set of the test's.
struct SampleRun {
  std::unique_ptr<test_support::RunHarness> harness = std::make_unique<test_support::RunHarness>();
  test_support::RunResult result;
  std::filesystem::path charts;
};

// A headless run on SALES.QVX with the keys; the chart log stays with the
// run's harness.
SampleRun RunOnSample(const std::string& keys,
                      const std::string& data_set = test_support::SampleText("SALES.QVX")) {
  SampleRun run;
  run.harness->AddPackage();
  run.harness->WriteFile("SALES.QVX", data_set);
  run.charts = run.harness->drive_c() / "charts";
  std::filesystem::create_directories(run.charts);
  run.result = run.harness->RunWithKeys(
      {"--seed", "1", "--chart-log", run.charts.string(), "SALES.QVX"}, keys);
  return run;
}

std::filesystem::path ChartFile(const SampleRun& run, int n, const char* extension) {
  char name[24];
  std::snprintf(name, sizeof name, "CHART%03d.%s", n, extension);
  return run.charts / name;
}

struct SvgText {
  int x, y, width;
  bool upward;
  std::string text;
};

std::vector<SvgText> Texts(const std::string& svg) {
  static const std::regex kText(
      R"re(<text x="(-?\d+)" y="(-?\d+)"( transform="[^"]*")? [^>]*textLength="(\d+)"[^>]*>([^<]*)</text>)re");
  std::vector<SvgText> texts;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), kText); it != std::sregex_iterator();
       ++it)
    texts.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[4]),
                     (*it)[3].matched, (*it)[5]});
  return texts;
}

struct Point {
  int x, y;
};

// The points of the markers drawn (<use> of a marker shape).
std::vector<Point> Markers(const std::string& svg) {
  static const std::regex kUse(R"re(<use xlink:href="#m\d+" x="(-?\d+)" y="(-?\d+)")re");
  std::vector<Point> points;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), kUse); it != std::sregex_iterator();
       ++it)
    points.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
  return points;
}

bool HasText(const std::vector<SvgText>& texts, const std::string& wanted) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const SvgText& t) { return t.text == wanted; });
}

// The SVG rendered by rsvg-convert at the PNG's size, in the palette's
// colour numbers (-1 for a colour between them).
ColourImage Rendered(const std::filesystem::path& svg) {
  const auto png = svg.parent_path() / (svg.stem().string() + ".rsvg.png");
  const std::string answer =
      CommandAnswer("rsvg-convert -w 640 -h 350 -o '" + png.string() + "' '" + svg.string() + "'");
  EXPECT_EQ(answer, "") << svg;
  return ReadPng(png);
}

// The share of pixels of `a` inside the frame (where no text is) that are
// not the background and have no pixel of their colour in `b` within two
// pixels.
double Unmatched(const ColourImage& a, const ColourImage& b, int right) {
  int marks = 0, unmatched = 0;
  for (int y = kTop + 1; y < kBottom; ++y)
    for (int x = kLeft + 1; x < right; ++x) {
      const int colour = a.At(x, y);
      if (colour == kBackground) continue;
      ++marks;
      bool found = false;
      for (int dy = -2; dy <= 2 && !found; ++dy)
        for (int dx = -2; dx <= 2 && !found; ++dx) {
          const int u = std::clamp(x + dx, 0, 639), v = std::clamp(y + dy, 0, 349);
          found = b.At(u, v) == colour;
        }
      unmatched += found ? 0 : 1;
    }
  return marks == 0 ? 1.0 : static_cast<double>(unmatched) / marks;
}

TEST(ChartVectorTest, ChartLogKeepsEachChartAsAnSvgThatValidatesAndRendersAsThePng) {
  const SampleRun run = RunOnSample(KeyScript("CHART.KEYS"));
  ASSERT_EQ(run.result.status, 0) << run.result.report << run.result.errors;
  const bool xmllint = Installed("xmllint"), rsvg = Installed("rsvg-convert");
  const char* titles[] = {"UNITS by MONTH", "Frequency of UNITS", "Frequency of SHOP",
                          "PRICE against UNITS by SHOP"};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("chart " + std::to_string(n));
    const auto svg_file = ChartFile(run, n, "SVG");
    const std::string svg = ReadBytes(svg_file);
    ASSERT_FALSE(svg.empty());
    const ColourImage png = ReadPng(ChartFile(run, n, "PNG"));
    ASSERT_EQ(png.width, 640);
    if (xmllint) {
      EXPECT_EQ(CommandAnswer("xmllint --noout '" + svg_file.string() + "'"), "");
    }
    if (rsvg) {
      const ColourImage rendered = Rendered(svg_file);
      ASSERT_EQ(rendered.width, 640);
      const int right = png.At(kLegendRight, kTop + 1) == kAxes ? kLegendRight : kRight;
      EXPECT_LT(Unmatched(png, rendered, right), 0.02);
      EXPECT_LT(Unmatched(rendered, png, right), 0.02);
    }
    const std::vector<SvgText> texts = Texts(svg);
    EXPECT_TRUE(HasText(texts, titles[n - 1])) << svg;
    // The y axis's title, upward beside it.
    const char* y_titles[] = {"UNITS", "Frequency", "Frequency", "PRICE"};
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const SvgText& t) {
      return t.upward && t.text == y_titles[n - 1];
    })) << svg;
    // Text in the chart's font size; no key line in the files.
    EXPECT_NE(svg.find("font-size=\"14\""), std::string::npos);
    for (const SvgText& t : texts) EXPECT_EQ(t.text.find("Esc:leave"), std::string::npos);
    for (int y = kKeysTop; y < 350; ++y)
      for (int x = 0; x < 640; ++x) ASSERT_EQ(png.At(x, y), kBackground) << x << ", " << y;
  }
  if (!xmllint || !rsvg) GTEST_SKIP() << "xmllint or rsvg-convert is not installed";
}

TEST(ChartVectorTest, MarksAtTheExtremesLieWholeInsideTheFrame) {
  // The grouped scatter of PRICE (9.5 to 10.4) against UNITS: its markers
  // (8 pixels wide, up to 16 high) clear the frame, the legend's edge at 500.
  const SampleRun run = RunOnSample(KeyScript("CHART.KEYS"));
  ASSERT_EQ(run.result.status, 0) << run.result.report;
  const std::vector<Point> markers = Markers(ReadBytes(ChartFile(run, 4, "SVG")));
  std::vector<Point> plotted;
  for (const Point& p : markers)
    if (p.x < kLegendRight) plotted.push_back(p);
  ASSERT_EQ(plotted.size(), 24u);
  const auto [low_x, high_x] = std::minmax_element(
      plotted.begin(), plotted.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  const auto [low_y, high_y] = std::minmax_element(
      plotted.begin(), plotted.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
  EXPECT_GT(low_x->x - 4, kLeft);
  EXPECT_LT(high_x->x + 4, kLegendRight);
  EXPECT_GT(low_y->y - 8, kTop);
  EXPECT_LT(high_y->y + 8, kBottom);
}

TEST(ChartVectorTest, LabelsOfALabelAxisDoNotOverlap) {
  // SHOP as X, UNITS as Y: 24 labels along the axis.
  const SampleRun run = RunOnSample("Down \"x\" Down \"y\" F5 Esc F10");
  ASSERT_EQ(run.result.status, 0) << run.result.report;
  std::vector<SvgText> labels;
  for (const SvgText& t : Texts(ReadBytes(ChartFile(run, 1, "SVG"))))
    if (t.y == kBottom + 4 + 11 && !t.upward) labels.push_back(t);
  ASSERT_GE(labels.size(), 6u);
  std::sort(labels.begin(), labels.end(),
            [](const SvgText& a, const SvgText& b) { return a.x < b.x; });
  for (size_t i = 1; i < labels.size(); ++i)
    EXPECT_LT(labels[i - 1].x + labels[i - 1].width, labels[i].x)
        << labels[i - 1].text << " and " << labels[i].text;
  for (const SvgText& t : labels) EXPECT_GE(t.text.size(), 3u) << t.text;
}

TEST(ChartVectorTest, RegressionFitIsEstimateAgainstTheDependentWithTheLineOfEquality) {
  // UNITS on PRICE and RAINDAYS weighted by MONTH; F5 charts the fit.
  const SampleRun run =
      RunOnSample("\"w\" Down*2 \"x\" Down \"y\" Down \"y\" F7 F5 Esc F3 \"y\" F10");
  ASSERT_EQ(run.result.status, 0) << run.result.report << run.result.errors;
  const std::string svg = ReadBytes(ChartFile(run, 1, "SVG"));
  EXPECT_TRUE(HasText(Texts(svg), "estimate against UNITS")) << svg;
  EXPECT_EQ(Markers(svg).size(), 24u);
  // The one slanted line is y = x: no line joins the observations.
  static const std::regex kLine(
      R"re(<line x1="([-\d.]+)" y1="([-\d.]+)" x2="([-\d.]+)" y2="([-\d.]+)")re");
  int slanted = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), kLine); it != std::sregex_iterator();
       ++it)
    if ((*it)[1] != (*it)[3] && (*it)[2] != (*it)[4]) ++slanted;
  EXPECT_EQ(slanted, 1);
}

// 32,767 observations, the most a data set holds: X 1 to 32,767, Y a wave,
// G the label A or B.
std::string Largest() {
  std::string text = "$Field\nX #\nY #\nG @\n$Data\n";
  for (int i = 1; i <= 32767; ++i)
    text += std::to_string(i) + " " + std::to_string(500 + (i * 7919) % 1000) + " \"" +
            (i % 2 == 0 ? "A" : "B") + "\"\n";
  return text + "$End\n";
}

TEST(ChartVectorTest, ChartsOfTheLargestDataSetDrawEveryPoint) {
  const std::string largest = Largest();
  struct Case {
    const char* keys;
    const char* what;
  };
  for (const Case& c : {Case{"\"x\" Down \"y\" Down \"l\" Tab \"A B\" F5 Esc F10", "grouped"},
                        Case{"\"x\" Down \"y\" F5 Esc F10", "series"}}) {
    SCOPED_TRACE(c.what);
    const SampleRun run = RunOnSample(c.keys, largest);
    ASSERT_EQ(run.result.status, 0) << run.result.report << run.result.errors;
    EXPECT_EQ(run.result.screens.find("Not enough memory"), std::string::npos);
    const std::string svg = ReadBytes(ChartFile(run, 1, "SVG"));
    ASSERT_FALSE(svg.empty());
    if (std::string(c.what) == "grouped") {
      // A marker a point, and the legend's two.
      EXPECT_EQ(Markers(svg).size(), 32767u + 2u);
    } else {
      // The series' line, point to point: 32,766 lines beside the frame's.
      size_t lines = 0;
      for (size_t at = svg.find("<line"); at != std::string::npos; at = svg.find("<line", at + 1))
        ++lines;
      EXPECT_GE(lines, 32766u);
    }
  }
}

}  // namespace
}  // namespace qv::charts::testing
