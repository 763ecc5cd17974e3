// An escalier and a chain made by the first program of a run, used and
// changed by the second, and checked and released by the termination
// program, on each medium: the headers live on the root heap and the blocks
// and swap files are obtained while the root loader is the current process.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/work_area.h"
#include "support/module_fixture.h"
#include "support/run_harness.h"
#include "support/test_image.h"

namespace qv::storage {
namespace {

using platform::FarPtr;
using platform::kNil;
using records::WorkArea;

// Three programs run in one harness run and hand an escalier and a chain to each other through the
// work area that the deceiver's block points to. The first allocates the work area, fills both
// stores and chains to the second, which rewrites two pages and appends ten records. The
// termination program checks the result and releases everything. Each program builds its own
// RunProgram, so its managers start afresh and must find the stores through the pointers in the
// work area.
constexpr uint16_t kPageSize = 64;
constexpr uint16_t kItems = 20;
constexpr uint16_t kRecordSize = sizeof(records::TransformRow);

// The modules each program of the run links, in import order.
struct RunProgram : test_support::PackageModules {
  explicit RunProgram(platform::ImageSpace& image)
      : PackageModules(image),
        memory(image.machine().memory()),
        termination(core.termination),
        deceiver(core.deceiver),
        xmanager(stores.xmanager),
        exmanager(stores.exmanager),
        escalier(stores.escalier),
        chaine(stores.chaine) {}

  // Looks the pointer up in the deceiver's block on each call, so the first program must store it
  // there before calling this.
  records::WorkArea& work_area() {
    return memory.At<records::WorkArea>(deceiver.Block().work_area);
  }
  // The chain's record buffer is a field of the work area itself, so its address stays the same
  // from program to program.
  FarPtr chain_buffer() {
    return deceiver.Block().work_area.Plus(offsetof(records::WorkArea, transform_row_window));
  }
  std::vector<uint8_t> Bytes(FarPtr at, uint16_t length) {
    auto span = memory.Bytes(at, length);
    return {span.begin(), span.end()};
  }
  void SetBytes(FarPtr at, const std::vector<uint8_t>& bytes) {
    auto span = memory.Bytes(at, static_cast<uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), span.begin());
  }
  // Item i's page holds Page(i), or Page(100 + i) once the second program changed it.
  static std::vector<uint8_t> Page(uint16_t seed) {
    std::vector<uint8_t> bytes(kPageSize);
    // Page(7) starts at 21 and Page(107) at 321 - 256 = 65, so an old page can't pass for a
    // changed one.
    for (uint16_t k = 0; k < kPageSize; ++k) bytes[k] = static_cast<uint8_t>(seed * 3 + k);
    return bytes;
  }
  static std::vector<uint8_t> Record(uint16_t n) {
    std::vector<uint8_t> bytes(kRecordSize, static_cast<uint8_t>(n));
    // Record(1) is 01h throughout but ends in FEh, so a record that lost its last byte shows.
    bytes[kRecordSize - 1] = static_cast<uint8_t>(~n);
    return bytes;
  }
  // The pages as the second program leaves them: items 7 and 13 changed.
  void ExpectPages() {
    records::WorkArea& w = work_area();
    for (uint16_t item = 1; item <= kItems; ++item) {
      const uint16_t slot = escalier.FetchItem(w.DataStore, item);
      // With a single slot, the page is in slot 1 whichever item is fetched. A failed assertion
      // leaves only this helper, and the calling program goes on.
      ASSERT_EQ(slot, 1);
      const bool changed = item == 7 || item == 13;
      EXPECT_EQ(Bytes(w.ObservationValues, kPageSize), Page(changed ? 100 + item : item)) << item;
    }
  }
  void ExpectRecords(uint16_t count) {
    records::WorkArea& w = work_area();
    chaine.FirstRecord(w.TransformTable);
    for (uint16_t n = 1; n <= count; ++n) {
      // FirstRecord has already brought in record 1. NextRecord past the last record appends one,
      // so count must be the chain's real length: for 30 records it is called 29 times.
      if (n > 1) chaine.NextRecord(w.TransformTable);
      EXPECT_EQ(Bytes(chain_buffer(), kRecordSize), Record(n)) << n;
    }
    EXPECT_EQ(memory.At<Chain>(w.TransformTable).record_count, count);
  }

  platform::Memory& memory;
  runtime::Termination& termination;
  modules::Deceiver& deceiver;
  XManager& xmanager;
  EXManager& exmanager;
  ESCALIER& escalier;
  CHAINE& chaine;
};

// The options that give the run its memory, and the kind of store the escalier must then choose.
struct MediumCase {
  const char* name;
  std::vector<std::string> options;
  uint16_t kind;
};

class StoreRunTest : public ::testing::TestWithParam<MediumCase> {};

TEST_P(StoreRunTest, AStoreOutlivesTheProgramThatMadeIt) {
  const MediumCase& medium = GetParam();
  test_support::RunHarness harness;
  test_support::ImageProbe first, second, last;
  // Set near the end of the termination program, so a run that stops earlier fails the check on
  // it.
  bool released = false;

  // The bodies are only registered here and run inside harness.Run, so the locals they capture
  // must live until that call returns.
  harness.catalog().Add(test_support::MakeTestImage(
      "QvInitiate", "QVINITIA.EXE", 0x200, first, [&](platform::ImageSpace& space, auto&) {
        RunProgram p(space);
        FarPtr work_area = kNil, window = kNil;
        // The first heap allocation also makes the root loader current, which the check on
        // switched() confirms. The stores opened afterwards therefore outlast this program.
        p.core.storage.Allocate(work_area, sizeof(records::WorkArea));
        ASSERT_FALSE(work_area.IsNil());
        EXPECT_TRUE(p.deceiver.switched()) << "the heap made the root loader current";
        p.memory.Fill(work_area, sizeof(records::WorkArea), 0);
        // Must come before work_area() is used, and is also how the later programs find the block.
        p.deceiver.Block().work_area = work_area;
        records::WorkArea& w = p.work_area();
        p.core.storage.Allocate(window, kPageSize);
        // The later programs have no access to this local pointer and take the window's address
        // from here.
        w.ObservationValues = window;

        // Returns true on failure. With one slot for 20 items, each fetch of another item
        // displaces the page before it, so edits made in the window must reach the medium to be
        // seen again.
        ASSERT_FALSE(p.escalier.OpenEscalier(w.DataStore, kPageSize, kItems, window, 1));
        EXPECT_EQ(p.memory.At<Escalier>(w.DataStore).kind, medium.kind);
        for (uint16_t item = 1; item <= kItems; ++item) {
          ASSERT_EQ(p.escalier.FetchItem(w.DataStore, item), 1);
          p.SetBytes(window, RunProgram::Page(item));
        }
        // Page 20 was written into the window after its fetch. Item 0 is outside 1 to 20, so this
        // last escalier call of the program asks for no page and its result is not used.
        p.escalier.FetchItem(w.DataStore, 0);

        p.chaine.OpenChain(w.TransformTable, kRecordSize, p.chain_buffer());
        ASSERT_FALSE(w.TransformTable.IsNil());
        for (uint16_t n = 1; n <= 30; ++n) {
          // The chain starts empty, so each call appends a record, whose bytes are then put in the
          // buffer.
          p.chaine.NextRecord(w.TransformTable);
          p.SetBytes(p.chain_buffer(), RunProgram::Record(n));
        }
        // Moves off record 30, which so far was filled only in the buffer.
        p.chaine.FirstRecord(w.TransformTable);
        const Chain& c = p.memory.At<Chain>(w.TransformTable);
        EXPECT_EQ(c.in_file, medium.kind == kSwapFileStore);
        if (medium.kind != kSwapFileStore) {
          EXPECT_EQ(c.extended, medium.kind == kExtendedStore);
        }
        p.deceiver.ChainProgram("QVSTORE2");
      }));

  harness.catalog().Add(test_support::MakeTestImage(
      "QvStore2", "QVSTORE2.EXE", 0x200, second, [&](platform::ImageSpace& space, auto&) {
        RunProgram p(space);
        records::WorkArea& w = p.work_area();
        // Fetching 13 displaces the page of item 7 just after its change; the call with item 0
        // follows the change to 13.
        for (uint16_t item : {7, 13}) {
          ASSERT_EQ(p.escalier.FetchItem(w.DataStore, item), 1);
          EXPECT_EQ(p.Bytes(w.ObservationValues, kPageSize), RunProgram::Page(item));
          p.SetBytes(w.ObservationValues, RunProgram::Page(100 + item));
        }
        p.escalier.FetchItem(w.DataStore, 0);
        p.ExpectPages();

        p.ExpectRecords(30);
        // Appending must start from the last record, as NextRecord elsewhere in the chain would
        // step to an existing one and the write would overwrite it.
        p.chaine.LastRecord(w.TransformTable);
        for (uint16_t n = 31; n <= 40; ++n) {
          p.chaine.NextRecord(w.TransformTable);
          p.SetBytes(p.chain_buffer(), RunProgram::Record(n));
        }
        p.chaine.FirstRecord(w.TransformTable);
        // Names no next program; the termination program is still expected to run once after this.
        p.termination.Halt(0);
      }));

  harness.catalog().Add(test_support::MakeTestImage(
      "QvTermination", "QVTERMIN.EXE", 0x200, last, [&](platform::ImageSpace& space, auto&) {
        RunProgram p(space);
        records::WorkArea& w = p.work_area();
        p.ExpectPages();
        p.ExpectRecords(40);
        // False means success, and the call also sets the pointer in the work area to nil.
        EXPECT_FALSE(p.escalier.QuitEscalier(w.DataStore));
        EXPECT_TRUE(w.DataStore.IsNil());
        p.chaine.CloseChain(w.TransformTable);
        EXPECT_TRUE(w.TransformTable.IsNil());
        uint32_t total = 0, obtainable = 0;
        p.xmanager.Available(total, obtainable);
        EXPECT_EQ(obtainable, total) << "every extended-memory block was released";
        p.exmanager.Available(total, obtainable);
        EXPECT_EQ(obtainable, total) << "every expanded-memory page was released";
        released = true;
        p.termination.Halt(0);
      }));

  // The run needs a file argument, but none of the three bodies reads it, so it can be empty.
  harness.WriteFile("DATA.QVX", "");
  std::vector<std::string> arguments = medium.options;
  arguments.push_back("DATA.QVX");
  const auto result = harness.Run(arguments);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.report, "");
  EXPECT_EQ(first.entered, 1);
  EXPECT_EQ(second.entered, 1);
  EXPECT_EQ(last.entered, 1);
  EXPECT_TRUE(released);
}

// Each case leaves one medium to choose. The pages take 20 * 64 = 1280 bytes, well within the 64
// KB given; with both sizes 0 only a swap file remains.
INSTANTIATE_TEST_SUITE_P(
    Media, StoreRunTest,
    ::testing::Values(MediumCase{"XmsOnly", {"--xms", "64", "--ems", "0"}, kExtendedStore},
                      MediumCase{"EmsOnly", {"--xms", "0", "--ems", "64"}, kExpandedStore},
                      MediumCase{"DiskOnly", {"--xms", "0", "--ems", "0"}, kSwapFileStore}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::storage
