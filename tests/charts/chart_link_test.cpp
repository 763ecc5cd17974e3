// LinkGrp and LinkChar in whole runs: the order of the links, the records
// they create, a later program of the run that restores the records and a
// library left holding another run's record, and the memory failures.
#include <gtest/gtest.h>

#include "charts/chart_run.h"
#include "interfaces/link_module.h"
#include "modules/transform_library.h"

namespace qv::charts::testing {
namespace {

// A pointer cell of a resident library, found through the module loader.
FarPtr ResidentCell(ChartProgram& p, std::string_view library, uint16_t slot) {
  // The library must already be resident, so LoadModule has to answer false while still filling in
  // the entry; a true answer means the earlier program's copy was not there to read from.
  FarPtr entry;
  EXPECT_FALSE(p.loader.LoadModule(library, entry)) << library << " was loaded again";
  // Two reads: the slot holds the address of the library's cell, and the cell holds the address of
  // the record, which is what the caller gets.
  return p.memory().Pointer(p.memory().Pointer(qv::interfaces::SlotAddress(entry, slot)));
}

// What the second program takes over from the first before it links.
enum class Restored { kAll, kScreenOnly, kScreenAndGraphics };

// Runs First, which links everything and chains to CHARTTWO, then Second, which takes over the
// records that restored names and links again against the libraries First left resident. Records
// are read from the libraries' own cells, since Second starts with a fresh ChartProgram that knows
// none of them.
test_support::RunResult TwoPrograms(Restored restored, ChartBody second_body = {}) {
  test_support::RunHarness harness;
  AddChartRun(harness);
  harness.catalog().Add(ChartProgramDescription("First", "QVINITIA.EXE", [](ChartProgram& p) {
    p.link_char.Link();
    p.core.deceiver.ChainProgram("CHARTTWO");
  }));
  harness.catalog().Add(ChartProgramDescription("Second", "CHARTTWO.EXE", [=](ChartProgram& p) {
    p.screen_definition.set_screen_record(
        ResidentCell(p, "ANSM", qv::interfaces::kScreenDefinitionCellSlot));
    // A record skipped here stays unknown to Second, so the library's cell still points to First's
    // record when Link runs, and the two no longer agree.
    if (restored != Restored::kScreenOnly)
      p.graphic_data.set_record(ResidentCell(p, "GRP", qv::interfaces::kGrpDataCellSlot));
    if (restored == Restored::kAll)
      p.chart_definition.set_chart_settings(
          ResidentCell(p, "QvChart", qv::interfaces::kChartSettingsCellSlot));
    // The restoring has to come before this call, because Link compares the program's records with
    // those the resident libraries hold.
    p.link_char.Link();
    // Marks in the error output that Link returned; the tests search for this line to tell a
    // finished link from an ended program.
    p.core.console.WriteLine("second program linked");
    if (second_body) second_body(p);
  }));
  return harness.RunWithKeys({}, "");
}

TEST(ChartLinkTest, LinkCharLinksAnsmThenGrpThenTheChartLibraryAndMakesTheRecords) {
  test_support::RunHarness harness;
  AddChartRun(harness);
  harness.catalog().Add(ChartProgramDescription("First", "QVINITIA.EXE", [](ChartProgram& p) {
    p.link_char.Link();
    // Stops the body before graphic_data_record() would go through a nil pointer.
    ASSERT_FALSE(p.graphic_data.record().IsNil());
    const qv::interfaces::GraphicDataRecord& data = p.graphic_data_record();
    // Highest coordinates count from zero, so a screen of 640 by 350 dots gives 639 and 349.
    EXPECT_EQ(data.highest_column, 639);
    EXPECT_EQ(data.highest_row, 349);
    EXPECT_EQ(data.colour_count, 16);
    EXPECT_EQ(data.shading_count, 16);
    EXPECT_EQ(data.font_width, 8);
    EXPECT_EQ(data.driver,
              p.memory().Pointer(qv::interfaces::SlotAddress(p.graphic_libraries.entry(), 4)));
    // Linking alone loads no definition file, so the patterns stay nil until LoadGraphicPatterns
    // runs.
    EXPECT_TRUE(data.patterns.IsNil());
    ASSERT_FALSE(p.settings().IsNil());
    const qv::interfaces::ChartSettings& settings =
        p.memory().At<qv::interfaces::ChartSettings>(p.settings());
    EXPECT_EQ(settings.screen_definition, p.screen_definition.screen_record());
    EXPECT_EQ(settings.graphic_data, p.graphic_data.record());
    // The settings exist after linking, but the chart record waits for ChartLibraries.Prepare.
    EXPECT_TRUE(settings.chart_record.IsNil());
    // The libraries' cells hold the program's records.
    EXPECT_EQ(p.memory().Pointer(p.link_char.settings_cell()), p.settings());
    EXPECT_EQ(p.memory().Pointer(p.link_char.data_cell()), p.graphic_data.record());
    EXPECT_EQ(p.memory().Pointer(p.link_grp.data_cell()), p.graphic_data.record());
  }));
  const auto result = harness.RunWithKeys({}, "");
  EXPECT_EQ(result.status, 0) << result.errors << result.report;
  const size_t ansm = result.errors.find("ANSM.RLM");
  const size_t grp = result.errors.find("GRP.RLM");
  const size_t chart = result.errors.find("QVCHART.RLM");
  ASSERT_NE(chart, std::string::npos) << result.errors;
  // A missing name is caught too: find then gives npos, the largest size_t, and one of these two
  // comparisons fails.
  EXPECT_LT(ansm, grp);
  EXPECT_LT(grp, chart);
}

TEST(ChartLinkTest, ImportedSlotsHoldTheProgramsProcedures) {
  test_support::RunHarness harness;
  AddChartRun(harness);
  harness.catalog().Add(ChartProgramDescription("First", "QVINITIA.EXE", [](ChartProgram& p) {
    p.link_char.Link();
    platform::Memory& memory = p.memory();
    platform::Machine& machine = p.space.machine();
    const auto slot = [&](uint16_t n) {
      return memory.Pointer(qv::interfaces::SlotAddress(p.chart_libraries.entry(), n));
    };
    for (uint16_t n = 22; n <= 66; ++n) EXPECT_FALSE(slot(n).IsNil()) << "slot " << n;
    EXPECT_FLOAT_EQ(machine.FarCall<m::RealFunction>(slot(49), 16.0f), 4.0f);
    EXPECT_FLOAT_EQ(machine.FarCall<m::RealFunction>(slot(51), 1.0f), 0.0f);
    // The fraction is cut off toward zero: rounding down would give -3.
    EXPECT_EQ(machine.FarCall<m::IntegerPart>(slot(56), -2.7f), -2);
    const FarPtr buffer = p.space.Reserve(64);
    const FarPtr out = p.space.Reserve(64);
    // The dot in the directory checks that the extension is looked for only after the last
    // backslash.
    memory.SetString(buffer, "C:\\DIR.X\\NAME.EXT", 64);
    const char* parts[] = {"C:\\DIR.X\\", "NAME", ".EXT"};
    for (uint16_t i = 0; i < 3; ++i) {
      // Slots 38, 39 and 40 give directory, name and extension in the order of parts; 63 is the
      // highest index of each 64-byte buffer, not its size.
      machine.FarCall<qv::interfaces::FileNamePartProcedure>(
          slot(static_cast<uint16_t>(38 + i)), buffer, uint16_t{63}, out, uint16_t{63});
      EXPECT_EQ(memory.String(out, 64), parts[i]);
    }
    memory.SetString(buffer, "1.5 -2 7", 64);
    EXPECT_EQ(machine.FarCall<qv::interfaces::ScanProcedure>(slot(44), buffer, uint16_t{63}, out,
                                                             uint16_t{2}),
              2);
    // Each REAL takes four bytes, so the second number read, -2, lies at offset 4.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(memory.DoubleWord(out.Plus(4))), -2.0f);
    memory.SetString(buffer, "chart.cfm", 64);
    machine.FarCall<qv::interfaces::UpperCaseProcedure>(slot(64), buffer, uint16_t{63});
    EXPECT_EQ(memory.String(buffer, 64), "CHART.CFM");
  }));
  const auto result = harness.RunWithKeys({}, "");
  EXPECT_EQ(result.status, 0) << result.errors << result.report;
}

TEST(ChartLinkTest, LaterProgramWithTheSameRecordsLinksTheResidentLibrariesQuietly) {
  const auto result = TwoPrograms(Restored::kAll);
  EXPECT_EQ(result.status, 0) << result.errors << result.report;
  const size_t second = result.errors.find("second program linked");
  ASSERT_NE(second, std::string::npos) << result.errors;
  // Three loads, all by the first program; nothing else before the line.
  const std::string before = result.errors.substr(0, second);
  EXPECT_NE(before.find("QVCHART.RLM\r\n"), std::string::npos);
  // 13 is the length of QVCHART.RLM with its CR LF, so the rest must be empty up to Second's line.
  EXPECT_EQ(before.substr(before.find("QVCHART.RLM\r\n") + 13), "");
}

TEST(ChartLinkTest, ResidentLibraryHoldingAnotherRecordEndsTheProgram) {
  struct Case {
    Restored restored;
    const char* message;
  };
  // GRP is linked before QvChart, so the first missing record decides the message: with the screen
  // record alone the run ends at GRP, and with the graphics record as well it gets as far as
  // QvChart.
  for (const Case c : {Case{Restored::kScreenOnly, "Illegal GRP. execute sweepRLM"},
                       Case{Restored::kScreenAndGraphics, "Illegal QvChart. execute sweepRLM"}}) {
    const auto result = TwoPrograms(c.restored);
    EXPECT_EQ(result.status, 7) << c.message;
    EXPECT_NE(result.errors.find(std::string(c.message) + "\r\n"), std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("second program linked"), std::string::npos);
  }
}

// Takes every block of the heap it can get.
void ExhaustHeap(ChartProgram& p) {
  // Sizes go 65520, 32760, 16380 and so on down to 1, each repeated until it fails, so smaller
  // blocks fill what larger ones leave. Halving 1 gives 0, which ends the loop.
  for (uint16_t size = 0xFFF0; size >= 1; size /= 2)
    for (;;) {
      // Set to nil on each turn, so that a failed Allocate can be told from the block before it.
      FarPtr block = platform::kNil;
      p.core.storage.Allocate(block, size);
      if (block.IsNil()) break;
    }
}

TEST(ChartLinkTest, NoMemoryForTheRecordsEndsTheProgramWithItsMessage) {
  struct Case {
    bool graphics;  // the graphics data record, else the chart settings
    const char* message;
  };
  for (const Case c : {Case{true, " insufficient memory for graphic data "},
                       Case{false, " insufficient memory for chart data "}}) {
    test_support::RunHarness harness;
    AddChartRun(harness);
    harness.catalog().Add(ChartProgramDescription("First", "QVINITIA.EXE", [&](ChartProgram& p) {
      // What is linked before the heap is filled decides which record fails: after LinkANSM the
      // graphics data is still to be made, after LinkGrp only the chart settings are.
      if (c.graphics)
        p.link_ansm.Link();
      else
        p.link_grp.Link();
      ExhaustHeap(p);
      p.link_char.Link();
      p.core.console.WriteLine("linked");
    }));
    const auto result = harness.RunWithKeys({}, "");
    EXPECT_EQ(result.status, 7) << c.message;
    EXPECT_NE(result.errors.find(std::string(c.message) + "\r\n"), std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("linked\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace qv::charts::testing
