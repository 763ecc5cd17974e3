// The transform table screen in whole runs: the start-up reads a data set
// with its transform rows, a test program with the chart editor's modules
// opens the screen and the key script edits it; the work area's table, the
// derived values and the saved transform file are read back, and a second
// start-up reads the saved file.
#include "charteditor/transform_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "charteditor/panels.h"
#include "definitions/de_fi_loader.h"
#include "programs/start_up_fixture.h"
#include "tamsolin/screen_program.h"
#include "text/conver_token.h"

namespace qv::charteditor {
namespace {

using libraries::tamsolin::testing::LogShows;
using libraries::tamsolin::testing::Screens;
using programs::testing::Probe;
using programs::testing::TransformText;

// A row of the table: "code result operand1 operand2".
std::vector<std::string> RowTexts(const std::vector<TransformText>& rows) {
  std::vector<std::string> texts;
  for (const TransformText& t : rows)
    texts.push_back(std::to_string(t.code) + " " + t.result + " " + t.operand1 + " " + t.operand2);
  return texts;
}

// What the screen program saw after the screen returned.
struct AfterScreen {
  bool returned = false;
  uint16_t derived = 0;
  std::vector<std::string> table;
  std::vector<float> first_observation;  // derived values
};

class TransformScreenTest : public programs::testing::StartUpTest {
 protected:
  TransformScreenTest() : StartUpTest(RunFiles::kPackage) {
    harness_.catalog().Add(test_support::MakeTestImage(
        "QvScreen", "QVSCREEN.EXE", 0x1000, screen_probe_,
        [this](platform::ImageSpace& space, platform::Registers&) { RunTheScreen(space); }));
  }

  void RunTheScreen(platform::ImageSpace& space) {
    Probe p(space);
    p.LinkScreen();
    definitions::DeFiLoader de_fi_loader(space, p.core.console, p.core.termination, p.core.storage,
                                         p.core.stream, p.stores.escalier, p.screen_definition,
                                         p.ansm);
    de_fi_loader.LoadScreenDefinition(p.core.deceiver.PathSearch("Chart", ".scr"), 10);
    Panels panels(space, p.core.console, p.ansm, p.link_ansm, p.definition);
    text::ConverToken conver(p.core.console);
    // The data editor's output file question, as the chart editor asks it.
    dataset::DataSetWriter writer(p.memory, p.core.stream, p.stores.chaine, conver, p.access,
                                  p.definition);
    DataSetOutput output(p.memory, p.ansm, p.core.files, p.core.stream, writer, p.definition,
                         p.access);
    TransformScreen screen(p.memory, p.stores.chaine, p.core.stream, p.core.termination, conver,
                           p.ansm, panels, p.definition, p.transforms, output);
    screen.Run();
    after_.returned = true;
    records::WorkArea& area = p.definition.Get();
    after_.derived = area.DerivedCount;
    Snapshot(p);
    if (area.DerivedCount > 0 && area.ObservationCount > 0) {
      p.access.SelectObservation(1);
      for (uint16_t k = 1; k <= area.DerivedCount; ++k)
        after_.first_observation.push_back(p.access.ValueOf(static_cast<uint16_t>(256 + k)));
    }
    p.core.termination.Halt(0);
  }

  // The rows of the work area's table, as the probe reads them.
  void Snapshot(Probe& p) {
    programs::testing::Snapshot shot;
    records::WorkArea& area = p.definition.Get();
    // Only the table: the variable count may include derived variables.
    const uint16_t count = area.VariableCount;
    area.VariableCount = 0;
    const uint16_t observations = area.ObservationCount;
    area.ObservationCount = 0;
    p.Take(shot);
    area.VariableCount = count;
    area.ObservationCount = observations;
    after_.table = RowTexts(shot.transforms);
  }

  // quorvex [options] --then QVSCREEN FILE with the key script.
  test_support::RunResult Edit(const std::string& file, const std::string& keys,
                               std::vector<std::string> options = {},
                               platform::rootloader::RunEnvironment environment = {}) {
    options.insert(options.end(), {"--then", "QVSCREEN", file});
    return harness_.RunWithKeys(options, keys, std::move(environment));
  }

  test_support::ImageProbe screen_probe_;
  AfterScreen after_;
};

constexpr const char* kFields = "$Field\r\nA #\r\nB #\r\nL @\r\n";
constexpr const char* kData = "$Data\r\n1 2 \"x\"\r\n3 4 \"y\"\r\n";

// The screen's log when the last edit began: the rows as shown then.
std::vector<std::string> LastScreen(const test_support::RunResult& run) {
  const auto screens = Screens(run.screens);
  return screens.empty() ? std::vector<std::string>{} : screens.back();
}

TEST_F(TransformScreenTest, EditedRowsAreStoredComputedSavedAndReadBackByTheStartUp) {
  harness_.WriteFile("T.QVX", std::string(kFields) + "$Variables\r\nS A + B\r\n" + kData);
  const std::string keys =
      // From the title field to row 1, then row 2 on.
      R"(Tab Down "D" Tab "S" Tab "*" Tab "0.12345" Tab )"
      R"("A" Tab "A" Tab "+" Tab "1" Tab )"     // a base variable as result
      R"("L" Tab "A" Tab "+" Tab "1" Tab )"     // a label variable as result
      R"("E" Tab "NOPE" Tab "+" Tab "1" Tab )"  // an unknown operand
      R"(Tab Tab Tab Tab )"                     // an empty row
      R"("G" Tab Tab "LoG" Tab "D" Tab )"       // a function of a later row's result
      R"("H" Tab "A" Tab "17" Tab "B" Tab )"    // a code above 13
      R"("ABCDEFGH" Tab "A" Tab "-" Tab "B" )"  // a name of 8 characters
      R"(F2 "SAVED" Enter F3)";
  const auto run = Edit("T.QVX", keys);
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  ASSERT_TRUE(after_.returned);

  // The last screen shows the rows as read back and their markers.
  const auto shown = LastScreen(run);
  ASSERT_EQ(shown.size(), 25u);
  // The title field, over the title line, shows the work area's title.
  EXPECT_THAT(shown[0], ::testing::StartsWith("Quorvex 1.0   statistics and charts"));
  EXPECT_THAT(shown[1], ::testing::StartsWith("Result   Operand 1   Oper Operand 2"));
  EXPECT_EQ(shown[24], "Quorvex developers  F2:Save F3:Exit");
  EXPECT_THAT(shown[3], ::testing::StartsWith("D        S           *       0.1234"));
  EXPECT_THAT(shown[4], ::testing::StartsWith("???      A           +       1.0000"));
  EXPECT_THAT(shown[5], ::testing::StartsWith("???      A"));
  EXPECT_THAT(shown[6], ::testing::StartsWith("E        ?           +       1.0000"));
  EXPECT_THAT(shown[7], ::testing::StartsWith("    "));
  EXPECT_THAT(shown[8], ::testing::StartsWith("G           0.0      log  D"));
  EXPECT_THAT(shown[9], ::testing::StartsWith("H        A             17 B"));
  EXPECT_THAT(shown[10], ::testing::StartsWith("ABCDEFGH A           -    B"));

  // Stored: only the rows that compute, the rows below the gap kept.
  const std::vector<std::string> rows = {"1 S A B", "2 D S 0.12345", "7 G 0 D", "17 H A B",
                                         "4 ABCDEFGH A B"};
  EXPECT_EQ(after_.table, rows);
  EXPECT_EQ(after_.derived, 5);
  ASSERT_EQ(after_.first_observation.size(), 5u);
  EXPECT_EQ(after_.first_observation[0], 3.0f);
  EXPECT_EQ(after_.first_observation[1], 3.0f * 0.12345f);
  EXPECT_FLOAT_EQ(after_.first_observation[2], std::log(3.0f * 0.12345f));
  EXPECT_EQ(after_.first_observation[4], -1.0f);

  // The file holds the same rows with exact constants; the start-up reads it.
  EXPECT_EQ(harness_.ReadFile("SAVED.VAR"),
            "S A + B\r\nD S * 0.12345\r\nG 0 log D\r\nH A 17 B\r\nABCDEFGH A - B\r\n");
  harness_.WriteFile("R.QVX", std::string(kFields) + "$Variables SAVED.VAR\r\n" + kData);
  const auto reload = Start("R.QVX");
  ASSERT_EQ(reload.status, 0) << reload.errors;
  ASSERT_TRUE(shot_.taken);
  EXPECT_EQ(RowTexts(shot_.transforms), rows);
}

TEST_F(TransformScreenTest, ADataSetWithoutTransformsGetsATableAndEmptyRowsAreSkipped) {
  harness_.WriteFile("T.QVX", std::string(kFields) + kData);
  // Row 1, then only the second operand of row 5.
  const auto run = Edit("T.QVX", R"(Tab "X" Tab "A" Tab "*" Tab "2" Down Down Down Down "A" F3)");
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  ASSERT_TRUE(after_.returned);
  EXPECT_EQ(after_.table, (std::vector<std::string>{"2 X A 2"}));
  EXPECT_EQ(after_.derived, 1);
  EXPECT_EQ(after_.first_observation, (std::vector<float>{2.0f}));
  EXPECT_THAT(LastScreen(run)[6], ::testing::StartsWith("                          A"));
}

TEST_F(TransformScreenTest, ATableOfMoreThan29RowsIsRefusedAnd29AreEditedOnFiftyLines) {
  for (const int count : {29, 30}) {
    SCOPED_TRACE(count);
    std::string table;
    for (int k = 1; k <= count; ++k) table += "R" + std::to_string(k) + " A + 1\r\n";
    harness_.WriteFile("T.QVX", std::string(kFields) + "$Variables\r\n" + table + kData);
    after_ = {};
    // The title field's previous field is the last editable one: row 29's
    // second operand, as row 30 takes no input.
    const auto run = Edit("T.QVX", R"(S-Tab Home "9" F3 Enter)", {"--lines", "50"});
    ASSERT_EQ(run.status, 0) << run.errors << run.report;
    ASSERT_TRUE(after_.returned);
    ASSERT_EQ(after_.table.size(), static_cast<size_t>(count));
    if (count == 29) {
      EXPECT_EQ(after_.table.back(), "1 R29 A 9");
      EXPECT_EQ(after_.derived, 29);
      EXPECT_FALSE(LogShows(run.screens, "more than 29 rows"));
    } else {
      // Untouched and not compiled.
      EXPECT_EQ(after_.table.back(), "1 R30 A 1");
      EXPECT_EQ(after_.table[28], "1 R29 A 1");
      EXPECT_EQ(after_.derived, 0);
      EXPECT_TRUE(LogShows(run.screens, "more than 29 rows"));
    }
  }
}

TEST_F(TransformScreenTest, HelpKeyMenuAndOtherKeys) {
  harness_.WriteFile("T.QVX", std::string(kFields) + "$Variables\r\nS A + B\r\n" + kData);
  const std::string keys =
      "F1 Enter "             // the title field: message 18
      "Tab F1 Enter "         // the result column: message 62
      "Tab F1 Enter "         // operand 1: message 63
      R"(Tab F1 "l" Enter )"  // the operation menu: log
      "F1 End Enter Enter "   // its last item: message 64, nothing changes
      "F1 Esc "               // a cancelled menu
      "Tab F1 Enter "         // operand 2: message 65
      "F4 Enter "             // no command: message 25
      "F3";
  const auto run = Edit("T.QVX", keys);
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  ASSERT_TRUE(after_.returned);
  for (const char* text :
       {"Type the title of the chart", "Result: a new variable name", "Operand 1: a variable name",
        "Codes above 13", "Operand 2: a variable", "No command on this key", "Operation"})
    EXPECT_TRUE(LogShows(run.screens, text)) << text;
  EXPECT_EQ(after_.table, (std::vector<std::string>{"7 S A B"}));
}

TEST_F(TransformScreenTest, AnOperandNamingALaterRowIsAcceptedAndLeftToCompiling) {
  harness_.WriteFile("T.QVX",
                     std::string(kFields) + "$Variables\r\nS A + B\r\nT A + 1\r\n" + kData);
  // S's second operand becomes T, the result of row 2.
  const auto run = Edit("T.QVX", R"(Tab Tab Tab Tab Bksp "T" F3 Enter)");
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  ASSERT_TRUE(after_.returned);
  EXPECT_EQ(after_.table, (std::vector<std::string>{"0 S A T", "1 T A 1"}));
  EXPECT_TRUE(LogShows(run.screens, "T is not a variable"));
}

TEST_F(TransformScreenTest, ASaveOnAFullDiskSaysSoAndTheScreenGoesOn) {
  harness_.WriteFile("T.QVX", std::string(kFields) + "$Variables\r\nS A + B\r\n" + kData);
  platform::rootloader::RunEnvironment environment;
  environment.dos.disk_limit = 4;
  const auto run = Edit("T.QVX", R"(F2 "SAVED" Enter Enter F3)", {}, std::move(environment));
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  ASSERT_TRUE(after_.returned);
  EXPECT_TRUE(LogShows(run.screens, "The output file cannot be created"));
  EXPECT_EQ(after_.table, (std::vector<std::string>{"1 S A B"}));
}

TEST_F(TransformScreenTest, QuitKeysEndTheProgramWithTheTableEmpty) {
  harness_.WriteFile("T.QVX", std::string(kFields) + "$Variables\r\nS A + B\r\n" + kData);
  for (const char* key : {"F10", "S-F10"}) {
    SCOPED_TRACE(key);
    after_ = {};
    const auto run = Edit("T.QVX", key);
    EXPECT_EQ(run.status, 0) << run.errors << run.report;
    EXPECT_FALSE(after_.returned);
  }
}

}  // namespace
}  // namespace qv::charteditor
