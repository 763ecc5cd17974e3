// Derived variables after a real start-up: the transform table of the data
// set compiled and computed through the transform library, checked against
// values this test computes from the data set's own text.
#include "charteditor/variable_transforms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "charteditor/data_lines.h"
#include "libraries/tamsolin/tamsolin.h"
#include "programs/start_up_fixture.h"
#include "tamsolin/screen_program.h"
#include "text/conver_token.h"

namespace qv::charteditor {
namespace {

using programs::testing::Probe;
using test_support::SampleText;
using ::testing::HasSubstr;
using ::testing::Not;

// The numbers of the data lines of a data set text, one row per line; a
// quoted label reads as 0.
std::vector<std::vector<float>> DataLines(const std::string& text) {
  std::vector<std::vector<float>> rows;
  // The words are split at blanks, so a label in the data must not contain any, or the columns
  // after it would shift. Column i then holds the variable numbered i + 1.
  for (const std::vector<std::string>& words : testing::DataWords(text)) {
    std::vector<float> row;
    for (const std::string& word : words)
      row.push_back(word[0] == '"' ? 0.0f : std::strtof(word.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// A copy of the descriptor fields under test, needed because the work area has a single descriptor
// window that the next selected variable overwrites.
struct Statistics {
  std::string name;
  uint16_t number;
  float mean, minimum, maximum;
};

// What a probe read back after computing.
struct Computed {
  // The lists below are appended to by ReadBack, so each read needs a fresh Computed.
  uint16_t derived = 0, variables = 0, list_length = 0, used = 0;
  std::vector<uint16_t> list, map;
  std::vector<std::vector<float>> values;  // per observation, the derived variables
  std::vector<Statistics> statistics;
};

// Has to run inside the probe, while its memory exists. It moves the current observation and the
// selected variable, so a test that depends on either must select again afterwards.
void ReadBack(Probe& p, Computed& c) {
  records::WorkArea& area = p.definition.Get();
  c.derived = area.DerivedCount;
  c.variables = area.VariableCount;
  c.list_length = area.ListLength;
  c.used = area.UsedObservations;
  // Entries are words of two bytes: entry 5 of the sales sample lies at offset 10 and holds 257,
  // the first derived variable.
  for (uint16_t i = 0; i < area.VariableCount; ++i)
    c.list.push_back(p.memory.Word(area.VariableList.Plus(static_cast<uint16_t>(2 * i))));
  for (uint16_t n = 1; n <= area.ObservationCount; ++n) {
    c.map.push_back(p.memory.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * (n - 1)))));
    // ValueOf reads from the current observation, so the selection has to come before the row is
    // collected.
    p.access.SelectObservation(n);
    std::vector<float> row;
    // Derived variable k has the number 256 + k whatever the count of base variables, which gives
    // them the numbers 257 to 512.
    for (uint16_t k = 1; k <= area.DerivedCount; ++k)
      row.push_back(p.access.ValueOf(static_cast<uint16_t>(256 + k)));
    c.values.push_back(row);
  }
  for (uint16_t k = 1; k <= area.DerivedCount; ++k) {
    // Selecting brings the variable's descriptor into the window; the reference below sees only
    // this one, so its fields are copied before the next turn.
    p.access.SelectVariable(static_cast<uint16_t>(256 + k));
    const records::VariableDescriptor& d = area.DescriptorWindow;
    c.statistics.push_back({records::FieldText(d.name), d.number, d.mean, d.minimum, d.maximum});
  }
}

// The tests put their work into probe_body_, which Start runs after a real start-up. The lambdas
// hold references to locals of the test, and those carry results only once Start has returned.
class VariableTransformsTest : public programs::testing::StartUpTest {
 protected:
  // Compiles and computes in the probe, then reads the results back.
  test_support::RunResult CompileAndCompute(const std::string& file, Computed& c) {
    // Compiling comes first because it sets up the derived variables and their rows; computing
    // then fills in values and statistics, which are what ReadBack collects.
    probe_body_ = [&](Probe& p) {
      p.transforms.CompileVariables();
      p.transforms.ComputeVariables();
      ReadBack(p, c);
    };
    return Start(file);
  }
};

TEST_F(VariableTransformsTest, SalesSampleDerivedValuesAndStatistics) {
  const std::string text = SampleText("SALES.QVX");
  harness_.WriteFile("SALES.QVX", text);
  Computed c;
  const auto run = CompileAndCompute("SALES.QVX", c);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("Compile variables\r\n"));

  // MONTH SHOP UNITS PRICE RAINDAYS, then REVENUE LOGUNITS WETSHARE.
  EXPECT_EQ(c.derived, 3);
  EXPECT_EQ(c.variables, 8);
  EXPECT_EQ(c.list_length, 8);
  EXPECT_EQ(c.list, (std::vector<uint16_t>{1, 2, 3, 4, 5, 257, 258, 259}));
  const auto lines = DataLines(text);
  // The loops below index both tables by observation, so their sizes must be known to match before
  // any value is compared.
  ASSERT_EQ(lines.size(), 24u);
  ASSERT_EQ(c.values.size(), lines.size());
  EXPECT_EQ(c.used, 24);
  // The extremes start far outside the data, so the first observation replaces both.
  std::vector<float> sums(3, 0.0f), minima(3, 1e37f), maxima(3, -1e37f);
  for (size_t i = 0; i < lines.size(); ++i) {
    const float units = lines[i][2], price = lines[i][3], rain = lines[i][4];
    // The three formulas of the sample's transform rows, worked out here from the text alone so
    // that an error in the library cannot hide in the expected values.
    const float expected[3] = {units * price, std::log(units), rain / 30.0f};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(c.values[i][k], expected[k]) << "observation " << i + 1 << " variable " << k;
      sums[k] += expected[k];
      minima[k] = std::min(minima[k], expected[k]);
      maxima[k] = std::max(maxima[k], expected[k]);
    }
    // With no range or sort set, every observation is used in file order: entry 0 holds
    // observation 1, entry 23 holds 24.
    EXPECT_EQ(c.map[i], i + 1);
  }
  const char* names[3] = {"REVENUE", "LOGUNITS", "WETSHARE"};
  ASSERT_EQ(c.statistics.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(c.statistics[k].name, names[k]);
    EXPECT_EQ(c.statistics[k].number, 257 + k);
    EXPECT_FLOAT_EQ(c.statistics[k].mean, sums[k] / 24.0f) << names[k];
    EXPECT_FLOAT_EQ(c.statistics[k].minimum, minima[k]) << names[k];
    EXPECT_FLOAT_EQ(c.statistics[k].maximum, maxima[k]) << names[k];
  }
}

TEST_F(VariableTransformsTest, RejectedRowsRedefinitionsAndDomainErrors) {
  harness_.WriteFile("T.QVX",
                     "$Field\r\nA #\r\nL @\r\nB #\r\n$Variables\r\n"
                     "X A + B\r\n"     // 257, values from this row, statistics from the next
                     "X X * 2\r\n"     // the same X
                     "B A * 3\r\n"     // a base variable as result: 52
                     "Y NOPE + 1\r\n"  // unknown operand: 54, Y stays
                     "F G + 1\r\n"     // G is defined further down: 54
                     "G A + 0\r\n"     // 260
                     "N 0 - A\r\n"     // 261
                     "LN LOG N\r\n"    // 262, the logarithm of a negative number
                     "Z A / 0\r\n"     // 263, a division by zero
                     "L A + 1\r\n"     // a label variable as result: 111
                     "W L * 2\r\n"     // 264, a label variable as operand: 150
                     "$Data\r\n1 \"p\" 2\r\n3 \"q\" -4\r\n");
  Computed c;
  std::vector<uint16_t> codes;
  std::vector<float> base;
  std::vector<std::string> shown;
  probe_body_ = [&](Probe& p) {
    p.transforms.CompileVariables();
    p.transforms.ComputeVariables();
    ReadBack(p, c);
    records::WorkArea& area = p.definition.Get();
    // The walk goes through the row window: FirstRecord brings in the first row and each
    // NextRecord the following one, so a code is read before moving on. The table has 11 rows.
    p.stores.chaine.FirstRecord(area.TransformTable);
    for (int row = 0; row < 11; ++row) {
      codes.push_back(area.transform_row_window.code);
      p.stores.chaine.NextRecord(area.TransformTable);
    }
    for (uint16_t n = 1; n <= 2; ++n) {
      p.access.SelectObservation(n);
      // Values are numbered apart from the variable list. B is variable 3 in the list but value 2,
      // because the label variable L between A and B takes no value number; hence 2 here and 3 for
      // SelectVariable below.
      base.push_back(p.access.ValueOf(2));
    }
    p.access.SelectVariable(3);
    base.push_back(area.DescriptorWindow.mean);
    // The number conversion shows what the operations gave.
    text::ConverToken conver(p.core.console);
    p.access.SelectObservation(1);
    for (uint16_t number : {262, 263}) {
      // Zeroed so that the text is terminated wherever the conversion stops; the 9 characters
      // asked for leave room to spare.
      char field[16] = {};
      const float value = p.access.ValueOf(number);
      conver.FormatReals({&value, 1}, 9, 4, field);
      shown.push_back(field);
    }
  };
  const auto run = Start("T.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  // One message per rejected row, in table order. A row with an unusable result is reported for
  // the result, the others for the operand.
  EXPECT_THAT(run.errors, HasSubstr("M52:B\r\nM54:NOPE\r\nM54:G\r\nM111:L\r\nM150:L\r\n"));
  // A rejected row stays in the table with its code set to 0, which disables it: rows 3, 4, 5, 10
  // and 11. The others keep their operation.
  EXPECT_EQ(codes, (std::vector<uint16_t>{1, 2, 0, 0, 0, 1, 4, 7, 3, 0, 0}));
  // X counts once despite its two rows, and B and L are base variables. Y, F and W keep their
  // numbers although their rows were rejected, which leaves X, Y, F, G, N, LN, Z and W.
  EXPECT_EQ(c.derived, 8);
  EXPECT_EQ(c.list, (std::vector<uint16_t>{1, 2, 3, 257, 258, 259, 260, 261, 262, 263, 264}));
  ASSERT_EQ(c.values.size(), 2u);
  EXPECT_EQ(c.values[0][0], 6.0f);   // (1 + 2) * 2
  EXPECT_EQ(c.values[1][0], -2.0f);  // (3 - 4) * 2
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(c.values[n][1], 0.0f) << "Y is never assigned";
    EXPECT_EQ(c.values[n][2], 0.0f) << "F's row is disabled";
    // Index 3 is G, which equals A, and index 4 is N, which is 0 - A; the sign is all that
    // differs.
    EXPECT_EQ(c.values[n][4], -c.values[n][3]);
    EXPECT_TRUE(std::isnan(c.values[n][5]));
    EXPECT_EQ(c.values[n][6], INFINITY);
  }
  EXPECT_EQ(c.values[0][3], 1.0f);
  EXPECT_EQ(c.statistics[0].name, "X");
  // From the second row's values 6 and -2. The first row alone gave 3 and -1, whose mean would be
  // 1, so this shows that the later row's statistics replace the earlier ones.
  EXPECT_EQ(c.statistics[0].mean, 2.0f);
  EXPECT_EQ(c.statistics[0].minimum, -2.0f);
  EXPECT_EQ(c.statistics[0].maximum, 6.0f);
  ASSERT_EQ(c.statistics.size(), 8u);
  // Y, F and W were given no value: the statistics of no values, the
  // minimum above the maximum.
  for (const int k : {1, 2, 7}) {
    EXPECT_EQ(c.statistics[k].mean, 0.0f) << c.statistics[k].name;
    EXPECT_GT(c.statistics[k].minimum, c.statistics[k].maximum) << c.statistics[k].name;
  }
  // The logarithm of negative numbers is not a number, and so are its
  // statistics; the division by zero gives +Inf.
  EXPECT_TRUE(std::isnan(c.statistics[5].mean) && std::isnan(c.statistics[5].minimum) &&
              std::isnan(c.statistics[5].maximum));
  EXPECT_EQ(c.statistics[6].mean, INFINITY);
  // B keeps its values and its mean.
  EXPECT_EQ(base, (std::vector<float>{2.0f, -4.0f, -1.0f}));
  // Both texts are set to the right in the 9 characters asked for.
  EXPECT_EQ(shown, (std::vector<std::string>{"      NaN", "     +Inf"}));
}

TEST_F(VariableTransformsTest, MessagesGoThroughTheMessageWindow) {
  // The screen program has to be in the catalog before the probe can link to it.
  libraries::tamsolin::AddImages(harness_.catalog());
  harness_.WriteFile("T.QVX",
                     "$Field\r\nA #\r\nL @\r\n$Variables\r\nA A + 1\r\nY NOPE + 1\r\n"
                     "$Data\r\n1 \"p\"\r\n");
  // Once the screen is linked, messages open a window instead of going to the console. Two come
  // from compiling and the third from storing a value into the label variable L, so the key script
  // needs three Enters.
  probe_body_ = [&](Probe& p) {
    p.LinkScreen();
    p.transforms.CompileVariables();
    p.access.SelectVariable(2);
    p.access.StoreValue(1.0f);
  };
  const auto run = harness_.RunWithKeys({"--then", "QVPROBE", "T.QVX"}, "Enter Enter Enter");
  ASSERT_EQ(run.status, 0) << run.errors;
  using libraries::tamsolin::testing::LogShows;
  EXPECT_TRUE(LogShows(run.screens, "║ M52:A   ")) << run.screens;
  EXPECT_TRUE(LogShows(run.screens, "║ M54:NOPE "));
  EXPECT_TRUE(LogShows(run.screens, "║ M55:    "));
  EXPECT_THAT(run.errors, Not(HasSubstr("M5")));
}

TEST_F(VariableTransformsTest, TwoHundredFiftySixDerivedVariablesAndTheNumbersAroundThem) {
  std::string text = "$Field\r\nA #\r\nL @\r\n$Variables\r\n";
  // One row more than the 256 derived variables there is room for; D257 must be refused with
  // message 53 and the rest kept.
  for (int k = 1; k <= 257; ++k)
    text += "D" + std::to_string(k) + " A + " + std::to_string(k) + "\r\n";
  text += "$Data\r\n1 \"one\"\r\n2 \"two\"\r\n";
  harness_.WriteFile("T.QVX", text);
  std::vector<std::string> seen;
  uint16_t derived = 0;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    const auto name = [&] { return records::FieldText(area.DescriptorWindow.name); };
    const auto value = [&](uint16_t number) {
      return programs::testing::CellText(p.access.CellOf(number));
    };
    p.transforms.CompileVariables();
    p.transforms.ComputeVariables();
    derived = area.DerivedCount;
    p.access.SelectObservation(2);
    // The last derived variable has value number and list entry 512.
    p.access.SelectVariable(512);
    seen.push_back(name() + " " + std::to_string(area.DescriptorWindow.number));
    // In observation 2 A is 2, so value 511, which is D255, reads 257 and D256 reads 258. Number
    // 513 is the first label, directly after the last derived value.
    seen.push_back(value(511) + " " + value(512) + " " + value(513));
    // 0 and 256 select nothing: the window keeps D256.
    p.access.SelectVariable(256);
    p.access.SelectVariable(0);
    seen.push_back(name());
    p.access.SelectObservation(0);  // nothing: observation 2 stays current
    // Numbers that belong to no variable read as 0, here 256 between the base and derived values
    // and 768 beyond the labels.
    seen.push_back(value(1) + " " + value(256) + " " + value(768));
    // Storing into the selected variable 512, then into numbers that name no slot.
    p.access.StoreValue(-1.5f);
    // A label for a number variable is refused with message 56 and changes nothing; value 512
    // still reads -1.5 below.
    p.access.StoreLabel(records::TextCell("no"));
    // Storing goes by the number in the window, so overwriting it aims the store at a number
    // without a slot. Each attempt must give message 55 and leave the neighbouring values alone.
    area.DescriptorWindow.number = 256;
    p.access.StoreValue(9.0f);
    area.DescriptorWindow.number = 768;
    p.access.StoreValue(9.0f);
    seen.push_back(value(255) + " " + value(511) + " " + value(512) + " " + value(513));
    // A label variable takes a label, not a value.
    p.access.SelectVariable(2);
    // Selecting variable 2 refilled the window, so the number forced into it above is gone and the
    // label goes to L. The value after it is refused with the last message 55.
    p.access.StoreLabel(records::TextCell("TWICE"));
    p.access.StoreValue(4.0f);
    seen.push_back(value(513) + " " + value(1));
  };
  const auto run = Start("T.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(derived, 256);
  EXPECT_THAT(run.errors, HasSubstr("M53:D257\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("M56:no\r\nM55:\r\nM55:\r\nM55:\r\n"));
  EXPECT_EQ(seen, (std::vector<std::string>{"D256 512", "257 258 \"two\"", "D256", "2 0 0",
                                            "0 257 -1.5 \"two\"", "\"TWICE\" 2"}));
}

TEST_F(VariableTransformsTest, RecompilingWithoutDerivedVariablesReleasesTheirStore) {
  harness_.WriteFile("SALES.QVX", SampleText("SALES.QVX"));
  bool released = false;
  float units = 0;
  Computed c;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    // The first pass creates the derived store, so that the second one has something to release.
    p.transforms.CompileVariables();
    p.transforms.ComputeVariables();
    // The table is edited down to nothing: only its terminating item.
    const platform::FarPtr window =
        p.definition.work_area().Plus(offsetof(records::WorkArea, transform_row_window));
    p.stores.chaine.OpenChain(area.TransformTable, sizeof(records::TransformRow), window);
    // The blank row must be in the window before NextRecord moves on, as it is what marks the end
    // of the table.
    area.transform_row_window = records::TransformRow{};
    p.stores.chaine.NextRecord(area.TransformTable);
    p.transforms.CompileVariables();
    p.transforms.ComputeVariables();
    released = area.DerivedStore.IsNil() && area.DerivedValues.IsNil();
    p.access.SelectObservation(5);
    // The base values must outlive the derived store: units of observation 5, read by value number
    // 2.
    units = p.access.ValueOf(2);
    ReadBack(p, c);
  };
  const auto run = Start("SALES.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(released);
  EXPECT_EQ(units, 398.0f);
  EXPECT_EQ(c.derived, 0);
  EXPECT_EQ(c.list, (std::vector<uint16_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(c.list_length, 5);
}

TEST_F(VariableTransformsTest, RangeSelectionThenRecompileUsesEveryObservationOnce) {
  const std::string text = SampleText("SALES.QVX");
  harness_.WriteFile("SALES.QVX", text);
  std::vector<uint16_t> selected, after;
  // Starts at 1 so that the 0 expected at the end must really have been read from the work area.
  uint16_t order = 1;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    p.transforms.CompileVariables();
    p.transforms.ComputeVariables();
    p.access.SelectVariable(3);  // UNITS
    // The range is set in the window while UNITS is the selected variable, and both it and the
    // sort variable must be in place before SelectObservations builds the map.
    area.DescriptorWindow.alternative_range = 1;
    area.DescriptorWindow.alternative_minimum = 400.0f;
    area.DescriptorWindow.alternative_maximum = 500.0f;
    area.sort_variable = 3;
    p.access.SelectObservations();
    // Only the first UsedObservations entries of the map are read, since a selection may use fewer
    // than all 24.
    for (uint16_t i = 0; i < area.UsedObservations; ++i)
      selected.push_back(p.memory.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * i))));
    // Compiling and computing again drops the selection: the map runs from 1 to 24 and the order
    // variable returns to 0.
    p.transforms.CompileVariables();
    p.transforms.ComputeVariables();
    order = area.order_variable;
    for (uint16_t i = 0; i < area.UsedObservations; ++i)
      after.push_back(p.memory.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * i))));
  };
  const auto run = Start("SALES.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  // The observations with 400 to 500 units, by units.
  const auto lines = DataLines(text);
  std::vector<uint16_t> expected;
  for (uint16_t i = 0; i < lines.size(); ++i)
    if (lines[i][2] >= 400 && lines[i][2] <= 500) expected.push_back(i + 1);
  // Stable, so observations with equal units stay in file order, as the selection is expected to
  // leave them.
  std::stable_sort(expected.begin(), expected.end(),
                   [&](uint16_t a, uint16_t b) { return lines[a - 1][2] < lines[b - 1][2]; });
  EXPECT_EQ(selected, expected);
  std::vector<uint16_t> all(24);
  for (uint16_t i = 0; i < 24; ++i) all[i] = i + 1;
  EXPECT_EQ(after, all);
  EXPECT_EQ(order, 0);
}

TEST_F(VariableTransformsTest, NoObservationsGiveTheStatisticsOfNoValues) {
  harness_.WriteFile("SALES.QVX", SampleText("SALES.QVX"));
  Computed c;
  probe_body_ = [&](Probe& p) {
    p.transforms.CompileVariables();
    // Cleared between the two steps: the derived variables exist, but computing finds no
    // observation. The mean must come out as 0 rather than as a division by zero.
    p.definition.Get().ObservationCount = 0;
    p.transforms.ComputeVariables();
    ReadBack(p, c);
  };
  const auto run = Start("SALES.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(c.statistics.size(), 3u);
  for (const Statistics& s : c.statistics) {
    EXPECT_EQ(s.mean, 0.0f) << s.name;
    EXPECT_GT(s.minimum, s.maximum) << s.name;
  }
  EXPECT_EQ(c.used, 0);
}

TEST_F(VariableTransformsTest, NoMemoryForANewVariableEndsTheProgram) {
  harness_.WriteFile("SALES.QVX", SampleText("SALES.QVX"));
  bool returned = false;
  probe_body_ = [&](Probe& p) {
    // Take the whole heap, the largest blocks first.
    for (uint32_t size = 0xFFF0; size > 0; size /= 2) {
      // Takes blocks of one size until none is left, then tries half that size: 65520, 32760 and
      // so on down to 1. The blocks are kept on purpose, so that compiling finds the heap empty.
      for (;;) {
        platform::FarPtr block;
        p.core.storage.Allocate(block, static_cast<uint16_t>(size));
        if (block.IsNil()) break;
      }
    }
    p.transforms.CompileVariables();
    returned = true;
  };
  const auto run = Start("SALES.QVX");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.errors, HasSubstr("M50:Variables\r\n"));
  // The failed allocation ends the program inside CompileVariables, so the line after the call is
  // never reached.
  EXPECT_FALSE(returned);
}

}  // namespace
}  // namespace qv::charteditor
