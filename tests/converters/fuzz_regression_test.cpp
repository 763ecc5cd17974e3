// The inputs kept from fuzzing the converters (tests/converters/fixtures/,
// each a fuzz input: a byte of FuzzOptions, then the file), each converted
// twice as the fuzz targets convert it, in the fuzz targets' small machine: 1 MiB of extended
// memory, no expanded memory and 2 MiB of disk for swap files. Whatever the input, the converter
// ends with one of its exit codes and leaves records and counts that agree, or its rows did not fit
// that machine and the run ends with the code of a failed chain transfer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "converters/converter_fixture.h"
#include "dataset/import_dispatch.h"

namespace qv::converters::testing {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(QUORVEX_SOURCE_DIR) / "tests" / "converters" / "fixtures";

// The converter and the DOS file name of a fixture, by its extension.
struct Format {
  const char* program;
  const char* file;
};
const std::map<std::string, Format> kFormats = {{".dif", {"QVDIF", "INPUT.DIF"}},
                                                {".wks", {"QVWKS", "INPUT.WKS"}},
                                                {".dbf", {"QVDBF", "INPUT.DBF"}},
                                                {".slk", {"QVSYLK", "INPUT"}},
                                                {".csv", {"QVCSV", "INPUT.CSV"}}};

std::string FixtureBytes(const std::string& name) {
  std::ifstream in(kFixtures / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FuzzRegressionTest : public ConverterFixture {
 protected:
  FuzzRegressionTest() {
    options_ = {"--xms", "1024", "--ems", "0"};
    environment_.dos.disk_limit = 2u << 20;
  }
};

TEST_F(FuzzRegressionTest, EveryKeptInputEndsCleanly) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
    const auto format = kFormats.find(entry.path().extension().string());
    ASSERT_NE(format, kFormats.end()) << entry.path();
    const std::string input = FixtureBytes(entry.path().filename().string());
    ASSERT_FALSE(input.empty()) << entry.path();
    WriteFile(format->second.file, input.substr(1));
    const std::string path = std::string("C:\\") + format->second.file;
    const Outcome out = Import({{format->second.program, path}, {format->second.program, path}},
                               FuzzOptions(static_cast<uint8_t>(input[0])));
    const std::string name = entry.path().filename().string();
    bool transfer_failed = false;
    bool too_many = false;
    for (const int result : out.results) {
      EXPECT_TRUE(result == 0 || result == 0x300 || result == 1 || result == 138 || result == 139 ||
                  result == dataset::kConverterTooManyObservations)
          << name << " ended with " << result;
      transfer_failed = transfer_failed || result == 138 || result == 139;
      too_many = too_many || result == dataset::kConverterTooManyObservations;
    }
    ++inputs;
    // More rows than a data set holds end the converter after message 98.
    if (too_many) {
      EXPECT_NE(out.errors.find("M98:"), std::string::npos) << name;
      continue;
    }
    // A failed chain transfer leaves the chain unusable: the start-up program
    // ends with the same code when it reads the chain back.
    if (transfer_failed) {
      EXPECT_TRUE(out.status == 138 || out.status == 139) << name << " " << out.status;
      continue;
    }
    EXPECT_EQ(out.status, 0) << name;
    EXPECT_TRUE(out.guards_intact) << name;
    EXPECT_EQ(out.records_read, out.observations) << name;
    EXPECT_EQ(out.chain_position, out.observations) << name;
  }
  EXPECT_GT(inputs, 0);
}

// Rows far apart fill the chain's memory block and go on in its swap file,
// up to the most observations a data set holds (the sheet's last row is its
// 65,000th): then the converter ends with message 98.
TEST_F(FuzzRegressionTest, FarRowsReachTheSwapFileAndTheLimit) {
  const std::string input = FixtureBytes("far-rows.wks");
  WriteFile("FAR.WKS", input.substr(1));
  const Outcome out = Import("QVWKS", "FAR.WKS", FuzzOptions(static_cast<uint8_t>(input[0])));
  EXPECT_EQ(out.results, std::vector<int>{dataset::kConverterTooManyObservations});
  EXPECT_EQ(out.errors, "M98:C:\\FAR.WKS\r\n");
  EXPECT_TRUE(out.swap_file);
  EXPECT_LE(out.observations, dataset::kMaxObservations);
}

// Rows that need more than the small machine's memory and disk: the
// converter ends with 139 when its chain cannot place a record.
TEST_F(FuzzRegressionTest, RowsBeyondMemoryAndDiskEndWithAFailedTransfer) {
  const std::string input = FixtureBytes("disk-full.wks");
  WriteFile("FULL.WKS", input.substr(1));
  const Outcome out = Import("QVWKS", "FULL.WKS", FuzzOptions(static_cast<uint8_t>(input[0])));
  EXPECT_EQ(out.results, std::vector<int>{139});
  EXPECT_EQ(out.status, 139);
  EXPECT_EQ(out.observations, 0);
}

}  // namespace
}  // namespace qv::converters::testing
