// The graphic and printer definition files read into the graphics data
// record: every keyword, the hex-pair rule, code texts and their parts,
// bitmap definitions, and the faults mended (a missing graphic definition
// leaves no block, a tenth or unclosed part is a bad line, the extension is
// the file name's own).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "charts/chart_run.h"

namespace qv::charts::testing {
namespace {

// The console lines of the program body: without the loader's "Loading"
// lines and the termination's.
std::string Messages(const std::string& errors) {
  std::string kept;
  size_t at = 0;
  while (at < errors.size()) {
    size_t end = errors.find("\r\n", at);
    // A last line without CR LF runs to the end of the text; `at` then lands two past the size,
    // which ends the loop.
    if (end == std::string::npos) end = errors.size();
    const std::string line = errors.substr(at, end - at);
    at = end + 2;
    // The blank before "Terminating" is part of the match, so a line that starts with the bare
    // word is kept.
    if (line.empty() || line.starts_with("Loading ") || line.starts_with(" Terminating")) continue;
    // Each kept line gets its CR LF back, even one that had none, so expected texts end every line
    // with it.
    kept += line + "\r\n";
  }
  return kept;
}

// Runs `body` after linking GRP, with the given files under C:.
test_support::RunResult WithFiles(const std::vector<std::pair<std::string, std::string>>& files,
                                  const std::function<void(ChartProgram&)>& body) {
  test_support::RunHarness harness;
  for (const auto& [name, content] : files) harness.WriteFile(name, content);
  AddChartRun(harness);
  // The checks run inside a program of the harness, since the loader and its memory exist only
  // during that run. `body` is captured by reference, which holds because the run ends before this
  // function returns.
  harness.catalog().Add(ChartProgramDescription("DefTest", "QVINITIA.EXE", [&](ChartProgram& p) {
    p.link_grp.Link();
    body(p);
  }));
  return harness.RunWithKeys({}, "");
}

// The bytes are copied out, so the result stays as it was when the program later writes to or
// frees that memory.
std::vector<uint8_t> Bytes(ChartProgram& p, FarPtr at, size_t n) {
  auto span = p.memory().Bytes(at, static_cast<uint32_t>(n));
  return {span.begin(), span.end()};
}

// A length of 0 gives an empty vector without following the pointer. A code that was stored ends
// in a 0 byte counted in its length, so the two cases stay distinct.
std::vector<uint8_t> Code(ChartProgram& p, const qv::interfaces::CodeString& code) {
  return code.length == 0 ? std::vector<uint8_t>{} : Bytes(p, code.bytes, code.length);
}

TEST(GrpDefLoaderTest, GraphicDefinitionLinesFillTheBlockByTheirRules) {
  const std::string file =
      "* patterns\r\n"
      "LI 1 1122334455667788\r\n"
      "LI 1 AA00BB\r\n"            // stores AA 00, the rest of style 1 stays
      "LI 7 FFFFFFFFFFFFFFFF\r\n"  // no style 7
      "SH 2 F F1\r\n"              // a blank counts 0: F0 F1, then zeros
      "SH 16 FFFFFFFFFFFFFFFF\r\n"
      "MA 15 7F41\r\n"
      "MA 16 FF\r\n"
      "GR 0 1 2 3 4 5\r\n"
      "\r\n"
      "XX 1 FF\r\n";
  const auto result = WithFiles({{"TEST.GRP", file}}, [](ChartProgram& p) {
    p.grp_def_loader.LoadGraphicPatterns("TEST.GRP");
    const qv::interfaces::GraphicDataRecord& record = p.graphic_data_record();
    // A failed ASSERT returns from the lambda only: it keeps the block from being read through a
    // nil address, and the status check after the run still happens.
    ASSERT_FALSE(record.patterns.IsNil());
    const auto block = Bytes(p, record.patterns, qv::interfaces::kPatternsBlockSize);
    // Style 1 is the first 8 bytes. The second LI 1 line stops at its 00 pair, so BB is not stored
    // and 33 to 88 remain from the first line.
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8),
              (std::vector<uint8_t>{0xAA, 0x00, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    // Six line styles of 8 bytes take 48 bytes; shadings follow in steps of 16, so number 2 starts
    // at 48 + 16 = 64.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 48 + 16, block.begin() + 48 + 24),
              (std::vector<uint8_t>{0xF0, 0xF1, 0, 0, 0, 0, 0, 0}));
    // Numbers in the file count from 1, so marker 15, the last one, has index 14.
    const size_t marker15 = qv::interfaces::kMarkerOffset + 14 * 16;
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + marker15, block.begin() + marker15 + 3),
              (std::vector<uint8_t>{0x7F, 0x41, 0x00}));
    // Nothing else was written: the block started zero-filled.
    size_t set = 0;
    for (uint8_t b : block) set += b != 0;
    // Seven bytes come from AA and 33 to 88, two from F0 F1 and two from 7F 41. LI 7, SH 16 and MA
    // 16 carry FF bytes so that a stray write would raise the count.
    EXPECT_EQ(set, 7u + 2u + 2u);
    // The numbers of the GR line differ from one another, so these four checks pin the order: 1,
    // 2, 3, 4 go to indices 3, 2, 0, 1.
    EXPECT_EQ(record.colours[3], 1);
    EXPECT_EQ(record.colours[2], 2);
    EXPECT_EQ(record.colours[0], 3);
    EXPECT_EQ(record.colours[1], 4);
  });
  EXPECT_EQ(result.status, 0) << result.errors << result.report;
}

TEST(GrpDefLoaderTest, MissingGraphicDefinitionLeavesNoBlockForTheCallerToSee) {
  const auto result = WithFiles({}, [](ChartProgram& p) {
    p.grp_def_loader.LoadGraphicPatterns("NONE.GRP");
    EXPECT_TRUE(p.graphic_data_record().patterns.IsNil());
    // This line appears in the output only if the loader returns instead of ending the program.
    p.core.console.WriteLine("still running");
  });
  EXPECT_EQ(Messages(result.errors),
            "NONE.GRP not found for graphic definition.\r\nstill running\r\n");
}

TEST(GrpDefLoaderTest, PrinterDefinitionLinesAndTheirErrors) {
  const std::string file =
      "* a printer\r\n"
      "NA:Test printer\r\n"
      "DEVICE:1\r\n"
      "HI:L\r\n"
      "OR: V\r\n"  // a blank before the letter: bad
      "HE:24\r\n"
      "WI:x\r\n"  // bad
      "IN:%1B%[12]x\r\n"
      "LI:%[a\r\n"  // a part without its end: bad
      "RO:%0D%0A\r\n"
      "ZZ:1\r\n"      // bad
      "no colon\r\n"  // bad
      "DE:3\r\n";     // bad, and the device becomes 0
  const auto result = WithFiles({{"TEST.PRN", file}}, [](ChartProgram& p) {
    p.grp_def_loader.LoadPrinterDefinition("TEST.PRN");
    const FarPtr address = p.graphic_data_record().printer_definition;
    ASSERT_FALSE(address.IsNil());
    const qv::interfaces::PrinterDefinition& d =
        p.memory().At<qv::interfaces::PrinterDefinition>(address);
    // DEVICE:1 gives no error line, so the longer keyword is accepted; the refused DE:3 still
    // replaces its value.
    EXPECT_EQ(d.device, 0);
    EXPECT_EQ(d.bit_order, 1);
    EXPECT_EQ(d.orientation, 0);
    EXPECT_EQ(d.height, 24);
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(Code(p, d.name), (std::vector<uint8_t>{'T', 'e', 's', 't', ' ', 'p', 'r', 'i', 'n',
                                                     't', 'e', 'r', 0}));
    // %1B becomes the byte 1B, the part %[12] becomes a reference byte, 0x80 plus its index 0, and
    // x stands for itself; a 0 closes the code.
    EXPECT_EQ(Code(p, d.init), (std::vector<uint8_t>{0x1B, 0x80, 'x', 0}));
    // A part keeps its digits as values, 1 and 2, not as characters.
    EXPECT_EQ(Code(p, d.parts[0]), (std::vector<uint8_t>{1, 2, 0}));
    EXPECT_EQ(Code(p, d.row), (std::vector<uint8_t>{0x0D, 0x0A, 0}));
    // The unclosed part costs the whole LI line: no code is stored and no part is used up.
    EXPECT_EQ(d.line.length, 0);
    EXPECT_EQ(d.parts[1].length, 0);
  });
  EXPECT_EQ(Messages(result.errors),
            "printer definition loading error| OR: V\r\n"
            "printer definition loading error| WI:x\r\n"
            "printer definition loading error| LI:%[a\r\n"
            "printer definition loading error| ZZ:1\r\n"
            "printer definition loading error| no colon\r\n"
            "printer definition loading error| DE:3\r\n");
}

TEST(GrpDefLoaderTest, ATenthPartHasNoPlace) {
  const std::string file =
      "IN:%[1]%[2]%[3]%[4]%[5]\r\n"
      "LI:%[6]%[7]%[8]%[9]\r\n"
      "RO:%[0]\r\n";
  const auto result = WithFiles({{"TEST.PRN", file}}, [](ChartProgram& p) {
    p.grp_def_loader.LoadPrinterDefinition("TEST.PRN");
    const qv::interfaces::PrinterDefinition& d = p.memory().At<qv::interfaces::PrinterDefinition>(
        p.graphic_data_record().printer_definition);
    // Parts are numbered across all codes: IN takes indices 0 to 4 and LI 5 to 8, so the ninth
    // part, holding 9, is the last place.
    EXPECT_EQ(Code(p, d.parts[8]), (std::vector<uint8_t>{9, 0}));
    EXPECT_EQ(Code(p, d.line), (std::vector<uint8_t>{0x85, 0x86, 0x87, 0x88, 0}));
    // With all nine places taken, RO is dropped whole and not stored without its part.
    EXPECT_EQ(d.row.length, 0);
  });
  EXPECT_EQ(Messages(result.errors), "printer definition loading error| RO:%[0]\r\n");
}

TEST(GrpDefLoaderTest, BitmapDefinitionsByTheNamesOwnExtension) {
  struct Case {
    const char* name;
    int device;  // -1: no definition (looked for as a file, not found)
  };
  // Case does not matter and PB is not enough. The paths with a dot in the directory show that
  // only a dot in the last component counts.
  for (const Case c : {Case{"CHART.pbm", 4}, Case{"C:\\OUT.V2\\CHART.PBM", 4}, Case{"CHART.png", 5},
                       Case{"CHART.PB", -1}, Case{"C:\\OUT.PBM\\CHART", -1}}) {
    // Each case has its own run without files, so a definition found here can only have been built
    // from the name.
    const auto result = WithFiles({}, [&](ChartProgram& p) {
      p.grp_def_loader.LoadPrinterDefinition(c.name);
      const FarPtr address = p.graphic_data_record().printer_definition;
      if (c.device < 0) {
        EXPECT_TRUE(address.IsNil()) << c.name;
        // This leaves only the lambda; the message for the name not found is checked after the
        // run.
        return;
      }
      ASSERT_FALSE(address.IsNil()) << c.name;
      const qv::interfaces::PrinterDefinition& d =
          p.memory().At<qv::interfaces::PrinterDefinition>(address);
      EXPECT_EQ(d.device, c.device) << c.name;
      EXPECT_EQ(d.height, 8);
      EXPECT_EQ(d.bit_order, 1);
      EXPECT_EQ(d.orientation, 0);
      const auto name = Code(p, d.name);
      // The closing 0 is left off; the rest is the name as given, with its path and case.
      EXPECT_EQ(std::string(name.begin(), name.end() - 1), c.name);
      if (c.device == 4) {
        const auto init = Code(p, d.init);
        // The header has 40 characters, 3 in its first line and 37 in the second, and the closing
        // 0 makes 41.
        EXPECT_EQ(init.size(), 41u);
        EXPECT_EQ(std::string(init.begin(), init.end() - 1),
                  "P4\n#raw Portable Bitmap par Tolbarin-ko\n");
      }
      p.grp_def_loader.FreePrinterDefinition();
      EXPECT_TRUE(p.graphic_data_record().printer_definition.IsNil());
    });
    if (c.device < 0)
      EXPECT_EQ(Messages(result.errors),
                std::string(c.name) + " not found for printer definition.\r\n");
    else
      EXPECT_EQ(Messages(result.errors), "") << c.name;
  }
}

TEST(GrpDefLoaderTest, ShippedDefinitionFilesReadWithoutAnError) {
  const auto result = WithFiles({}, [](ChartProgram& p) {
    p.grp_def_loader.LoadGraphicPatterns("Graphics.GRP");
    p.grp_def_loader.LoadPrinterDefinition(p.core.deceiver.PathSearch("Chart", ".PRN"));
    const qv::interfaces::GraphicDataRecord& record = p.graphic_data_record();
    ASSERT_FALSE(record.patterns.IsNil());
    ASSERT_FALSE(record.printer_definition.IsNil());
    const auto& patterns = p.memory().At<qv::interfaces::GraphicPatterns>(record.patterns);
    // The block starts zero-filled, so a first byte other than 0 shows that the entry was given by
    // the file.
    for (int style = 0; style < 6; ++style) EXPECT_NE(patterns.line_styles[style][0], 0) << style;
    for (int marker = 0; marker < 15; ++marker) EXPECT_NE(patterns.markers[marker][0], 0) << marker;
    // Index 1 is the shading the file numbers 2.
    EXPECT_EQ(patterns.shadings[1][0], 0xFF);
    EXPECT_EQ(record.colours[1], 15);
  });
  EXPECT_EQ(Messages(result.errors), "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace qv::charts::testing
