// A shown chart printed through Chart.PRN to the printer port and saved as
// P4 and PNG bitmaps: the files' structure and pixels, netpbm's verdict,
// replacing an existing file, names with a dotted directory, a full disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "charts/chart_run.h"

namespace qv::charts::testing {
namespace {

const std::vector<float> kX = {1, 2, 3, 4, 5};
const std::vector<float> kY = {12, 25, 33, 18, 38};

void Chart(ChartProgram& p) { SeriesChart(p, qv::interfaces::kMarkerStyle, kX, kY, 1, "North"); }

// The header of the P4 file as the bitmap definition makes it.
const std::string kPbmHeader = "P4\n#raw Portable Bitmap par Tolbarin-ko\n640 350\n";

struct Saved {
  ChartRun run;
  std::string file;
  std::filesystem::path path;
};

Saved SaveAs(const std::string& name, const std::string& answer_keys = "",
             const std::vector<std::pair<std::string, std::string>>& files = {},
             platform::rootloader::RunEnvironment environment = {}) {
  test_support::RunHarness harness;
  for (const auto& [file, content] : files) harness.WriteFile(file, content);
  Saved saved;
  saved.run = RunChart(Chart, "\"s\" \"" + name + "\" Enter " + answer_keys + " Enter Esc",
                       &harness, {}, environment);
  std::string host = name;
  if (host.starts_with("C:\\")) host = host.substr(3);
  std::replace(host.begin(), host.end(), '\\', '/');
  saved.path = harness.drive_c() / host;
  saved.file = ReadBytes(saved.path);
  if (!saved.file.empty()) {
    // netpbm looks at the file while the harness's directory still exists.
    const auto copy =
        std::filesystem::temp_directory_path() /
        ("quorvex-chart-" + std::to_string(getpid()) + "." + name.substr(name.size() - 3));
    std::filesystem::copy_file(saved.path, copy, std::filesystem::copy_options::overwrite_existing);
    saved.path = copy;
  }
  return saved;
}

TEST(ChartOutputTest, SavedBitmapIsAP4FileOfTheChartsDots) {
  const Saved saved = SaveAs("CHART.PBM");
  ASSERT_EQ(saved.run.result.status, 0) << saved.run.result.errors << saved.run.result.report;
  EXPECT_NE(saved.run.result.screens.find("The chart was saved as CHART.PBM"), std::string::npos)
      << saved.run.result.screens;
  ASSERT_EQ(saved.file.size(), kPbmHeader.size() + 80 * 350);
  EXPECT_EQ(saved.file.substr(0, kPbmHeader.size()), kPbmHeader);
  int differing = 0, dots = 0;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool dot = BitmapDot(saved.file, kPbmHeader.size(), x, y);
      dots += dot;
      differing += dot != (saved.run.chart.At(x, y) != 0);
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(dots, 2000);
  EXPECT_NE(CommandAnswer("pnmfile " + saved.path.string()).find("PBM raw, 640 by 350"),
            std::string::npos);
  const std::string pamfile = CommandAnswer("pamfile -allimages " + saved.path.string());
  EXPECT_NE(pamfile.find("640 by 350"), std::string::npos) << pamfile;
  std::filesystem::remove(saved.path);
}

TEST(ChartOutputTest, SavedPngHoldsTheChartInItsColours) {
  const Saved saved = SaveAs("CHART.PNG");
  ASSERT_EQ(saved.run.result.status, 0) << saved.run.result.errors << saved.run.result.report;
  const ColourImage png = ReadPng(saved.path);
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 350);
  EXPECT_EQ(png.pixels, saved.run.chart.pixels);
  const std::string converted = CommandAnswer("pngtopnm " + saved.path.string() + " | pnmfile");
  EXPECT_NE(converted.find("640 by 350"), std::string::npos) << converted;
  std::filesystem::remove(saved.path);
}

TEST(ChartOutputTest, SavedSvgIsTheChartsDrawingAsAValidVectorFile) {
  const Saved saved = SaveAs("CHART.SVG");
  ASSERT_EQ(saved.run.result.status, 0) << saved.run.result.errors << saved.run.result.report;
  EXPECT_NE(saved.run.result.screens.find("The chart was saved as CHART.SVG"), std::string::npos)
      << saved.run.result.screens;
  // The saved file is the chart log's SVG of the same chart, title as text.
  EXPECT_EQ(saved.file, saved.run.svg);
  EXPECT_NE(saved.file.find(">Sales by quarter</text>"), std::string::npos) << saved.file;
  if (std::system("command -v xmllint > /dev/null 2>&1") == 0) {
    EXPECT_EQ(CommandAnswer("xmllint --noout '" + saved.path.string() + "'"), "");
  }
}

TEST(ChartOutputTest, NameIsTestedByItsOwnExtension) {
  // A dotted directory does not make a bitmap name; the file's own part does.
  test_support::RunHarness harness;
  std::filesystem::create_directories(harness.drive_c() / "OUT.V2");
  const ChartRun run = RunChart(Chart,
                                "\"s\" \"C:\\\\OUT.V2\\\\CHART.PBM\" Enter Enter \"s\" "
                                "\"C:\\\\OUT.PBM\\\\CHART\" Enter Enter Esc",
                                &harness);
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  EXPECT_EQ(ReadBytes(harness.drive_c() / "OUT.V2" / "CHART.PBM").size(), kPbmHeader.size() + 28000)
      << run.result.screens;
  EXPECT_NE(run.result.screens.find("A chart file's name ends in .PBM, .PNG or .SVG:"),
            std::string::npos)
      << run.result.screens;
  EXPECT_NE(run.result.screens.find("C:\\OUT.PBM\\CHART "), std::string::npos);
}

TEST(ChartOutputTest, ExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  const std::vector<std::pair<std::string, std::string>> old = {{"CHART.PBM", "old"}};
  const Saved kept = SaveAs("CHART.PBM", "\"n\"", old);
  EXPECT_NE(kept.run.result.screens.find("CHART.PBM exists. Replace it? (Y/N)"), std::string::npos)
      << kept.run.result.screens;
  EXPECT_EQ(kept.file, "old");
  const Saved replaced = SaveAs("CHART.PBM", "\"y\"", old);
  EXPECT_EQ(replaced.file.substr(0, kPbmHeader.size()), kPbmHeader);
  std::filesystem::remove(replaced.path);
}

TEST(ChartOutputTest, FullDiskIsReportedAndLeavesTheOldFileOrNone) {
  // Without a file of the name, none is left; an old one stays whole.
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    const char* answer;
  };
  const Case cases[] = {{{}, ""}, {{{"CHART.PBM", "old"}}, "\"y\""}};
  for (const Case& c : cases) {
    platform::rootloader::RunEnvironment environment;
    environment.dos.disk_limit = 5000;
    const Saved saved = SaveAs("CHART.PBM", c.answer, c.files, environment);
    SCOPED_TRACE(c.answer);
    EXPECT_NE(saved.run.result.screens.find("The disk is full: CHART.PBM was not saved"),
              std::string::npos)
        << saved.run.result.screens;
    EXPECT_EQ(saved.file, c.files.empty() ? "" : "old");
    EXPECT_EQ(saved.run.result.screens.find("The chart was saved"), std::string::npos);
  }
}

TEST(ChartOutputTest, PrintedChartGoesThroughThePrinterDefinitionToPrn) {
  test_support::RunHarness harness;
  const auto printer = harness.drive_c() / "printer.out";
  const ChartRun run =
      RunChart(Chart, "\"p\" Enter Esc", &harness, {"--printer", printer.string()});
  ASSERT_EQ(run.result.status, 0) << run.result.errors << run.result.report;
  EXPECT_NE(run.result.screens.find("The chart went to the printer (Epson FX 9-pin, 72 dpi)"),
            std::string::npos)
      << run.result.screens;
  const std::string out = ReadBytes(printer);
  // Chart.PRN: reset and 8-dot line spacing; then, the chart turned, 80
  // bands of 350 columns: ESC * 5 with the count low byte first, a byte a
  // column (the top dot in the top bit), CR LF; a form feed and a reset.
  const std::string init = "\x1b@\x1b\x33\x18";
  const size_t band = 5 + 350 + 2;
  ASSERT_EQ(out.size(), init.size() + 80 * band + 1 + 2);
  EXPECT_EQ(out.substr(0, init.size()), init);
  EXPECT_EQ(out.substr(out.size() - 3), "\x0c\x1b@");
  int differing = 0;
  for (int b = 0; b < 80; ++b) {
    // 350 columns: 5Eh, 01h.
    ASSERT_EQ(out.substr(init.size() + b * band, 5), std::string("\x1b*\x05\x5e\x01", 5))
        << "band " << b;
    EXPECT_EQ(out.substr(init.size() + b * band + 5 + 350, 2), "\r\n");
    for (int column = 0; column < 350; ++column) {
      const auto byte = static_cast<uint8_t>(out[init.size() + b * band + 5 + column]);
      for (int i = 0; i < 8; ++i) {
        // Printed row y' = chart column, printed column x' = chart row 349 - x'.
        const int chart_x = b * 8 + i, chart_y = 349 - column;
        differing += ((byte & (0x80 >> i)) != 0) != (run.chart.At(chart_x, chart_y) != 0);
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace qv::charts::testing
