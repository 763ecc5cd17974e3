// Data sets as wide as the package holds, 255 variables of numbers of the
// widest text and labels of eight characters, saved by the chart editor's
// F2, by the regression program's F2 (with the estimate variable as the
// 255th) and by --export, and read back by the start-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace qv::programs {
namespace {

using ::testing::HasSubstr;

constexpr int kObservations = 3;
// The widest text of a number the start-up takes.
constexpr char kWidestNumber[] = "-1.00000016e-23";

// Numbers V001 ... and labels L001 ...; V001 and V002 vary with the
// observation so that a regression has something to fit.
std::string WideDataSet(int numbers, int labels) {
  std::string text = "$Field\r\n";
  char name[16];
  for (int k = 1; k <= numbers; ++k) {
    std::snprintf(name, sizeof name, "V%03d #", k);
    text += std::string(name) + "\r\n";
  }
  for (int k = 1; k <= labels; ++k) {
    std::snprintf(name, sizeof name, "L%03d @", k);
    text += std::string(name) + "\r\n";
  }
  text += "$Data\r\n";
  for (int row = 1; row <= kObservations; ++row) {
    std::string line = std::to_string(row) + " " + std::to_string(3 * row + row * row) + " ";
    for (int k = 3; k <= numbers; ++k) line += std::string(kWidestNumber) + " ";
    for (int k = 1; k <= labels; ++k) line += "\"R" + std::to_string(row) + "LABELS\" ";
    text += line + "\r\n";
  }
  return text + "$End\r\n";
}

// The lines of a text, without their CR LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The blank-separated values of a data line.
std::vector<std::string> Values(const std::string& line) {
  std::vector<std::string> values;
  std::istringstream in(line);
  for (std::string value; in >> value;) values.push_back(value);
  return values;
}

// The field names and the data lines' values of a data set text.
struct Parsed {
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;
};
Parsed Parse(const std::string& text) {
  Parsed parsed;
  int section = 0;
  for (const std::string& line : LinesOf(text)) {
    if (line.starts_with("$")) {
      section = line.starts_with("$Field") ? 1 : line.starts_with("$Data") ? 2 : 0;
      continue;
    }
    if (section == 1) parsed.fields.push_back(Values(line).front());
    if (section == 2) parsed.rows.push_back(Values(line));
  }
  return parsed;
}

// The coefficient a saved field line gives.
float Coefficient(const std::string& saved) {
  const std::string marker = "; coefficient=";
  return std::stof(saved.substr(saved.find(marker) + marker.size()));
}

class WideDataSetTest : public ::testing::Test {
 protected:
  WideDataSetTest() { harness_.AddPackage(); }

  // The export of a file of C:, which must read without a refused line.
  std::string Export(const std::string& name) {
    const auto run = harness_.Run({"--export", name});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(run.errors, Not(HasSubstr("??")));
    return run.output;
  }

  test_support::RunHarness harness_;
};

TEST_F(WideDataSetTest, TwoHundredAndFiftyFiveVariablesSaveAndReadBackThroughF2AndExport) {
  const std::string original = WideDataSet(200, 55);
  harness_.WriteFile("WIDE.QVX", original);
  const Parsed expected = Parse(original);
  ASSERT_EQ(expected.fields.size(), 255u);
  ASSERT_GT(LinesOf(original)[257].size(), 3000u);

  const std::string exported = Export("WIDE.QVX");
  const Parsed read = Parse(exported);
  EXPECT_EQ(read.fields, expected.fields);
  ASSERT_EQ(read.rows.size(), static_cast<size_t>(kObservations));
  for (int row = 0; row < kObservations; ++row) {
    // Numbers may be written in eight characters where that reads back.
    EXPECT_EQ(std::stof(read.rows[row][0]), std::stof(expected.rows[row][0]));
    EXPECT_EQ(read.rows[row][2], kWidestNumber);
    EXPECT_EQ(std::vector(read.rows[row].begin() + 199, read.rows[row].end()),
              std::vector(expected.rows[row].begin() + 199, expected.rows[row].end()));
  }
  harness_.WriteFile("EXPORTED.QVX", exported);
  EXPECT_EQ(Export("EXPORTED.QVX"), exported);

  const auto saved = harness_.RunWithKeys({"WIDE.QVX"}, "F2 \"OUT\" Enter F10");
  ASSERT_EQ(saved.status, 0) << saved.errors;
  EXPECT_EQ(harness_.ReadFile("OUT.QVX"), exported);
  EXPECT_EQ(Export("OUT.QVX"), exported);
}

TEST_F(WideDataSetTest, TheRegressionSavesTwoHundredAndFiftyFiveVariablesWithItsEstimate) {
  harness_.WriteFile("WIDE.QVX", WideDataSet(200, 54));
  // V001 the dependent variable, V002 the regressor.
  const auto run =
      harness_.RunWithKeys({"WIDE.QVX"}, "\"x\" Down \"y\" F7 F2 \"REG\" Enter F3 F10 \"y\"");
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string saved = harness_.ReadFile("REG.QVX");
  const Parsed read = Parse(Export("REG.QVX"));
  ASSERT_EQ(read.fields.size(), 255u) << saved.substr(0, 400);
  const auto at = [&](const std::string& name) {
    return std::find(read.fields.begin(), read.fields.end(), name) - read.fields.begin();
  };
  ASSERT_LT(at("estimate"), 255);
  ASSERT_LT(at("L054"), 255);
  EXPECT_THAT(saved, HasSubstr("V002 #               ; coefficient="));
  ASSERT_EQ(read.rows.size(), static_cast<size_t>(kObservations));
  for (int row = 0; row < kObservations; ++row) {
    ASSERT_EQ(read.rows[row].size(), 255u);
    EXPECT_EQ(read.rows[row][at("L054")], "\"R" + std::to_string(row + 1) + "LABELS\"");
    // The fit of V001 = b V002 at this observation.
    EXPECT_NEAR(std::stof(read.rows[row][at("estimate")]),
                std::stof(read.rows[row][at("V002")]) * Coefficient(saved), 1e-4);
  }
}

TEST_F(WideDataSetTest, APatternWithoutRoomForItsGeneratedColumnsIsRefused) {
  // 255 fields leave no room for $name and $extent; 253 do.
  for (const int labels : {55, 53}) {
    SCOPED_TRACE(labels);
    std::string text = WideDataSet(200, labels);
    text = text.substr(0, text.find("$Data")) + "$Data PART*.*\r\n";
    harness_.WriteFile("WIDE.QVX", text);
    harness_.WriteFile("PART1.DAT", LinesOf(WideDataSet(200, labels))[202 + labels] + "\r\n");
    const auto run = harness_.Run({"--export", "WIDE.QVX"});
    if (labels == 55) {
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.errors, HasSubstr("The pattern PART*.* adds $name and $extent"));
    } else {
      EXPECT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(Parse(run.output).fields.size(), 255u);
      EXPECT_EQ(Parse(run.output).rows.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace qv::programs
