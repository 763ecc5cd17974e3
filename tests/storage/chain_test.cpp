// CHAINE: records appended through one buffer into a growing memory block
// and then a swap file, positioning, re-opening, closing, and the exits of
// failed transfers and of records that get no place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace qv::storage::testing {
namespace {

using platform::FarPtr;
using platform::kNil;

// A record of `size` bytes that tells which record it is.
std::vector<uint8_t> RecordBytes(uint16_t number, uint16_t size) {
  std::vector<uint8_t> bytes = Pattern(size, static_cast<uint8_t>(number * 13));
  bytes[0] = static_cast<uint8_t>(number & 0xFF);
  bytes[1] = static_cast<uint8_t>(number >> 8);
  return bytes;
}

class ChainTest : public StoreFixture {
 protected:
  const Chain& Header() { return Host().memory().At<Chain>(chain_); }
  void Open(uint16_t record_size) {
    StoreProgram& p = Host();
    buffer_ = p.space.Reserve(record_size + 4u).Plus(2);
    PutGuards(p.memory(), buffer_, record_size + (record_size & 1u));
    p.chaine.OpenChain(chain_, record_size, buffer_);
    ASSERT_FALSE(chain_.IsNil());
  }
  void SetBuffer(const std::vector<uint8_t>& bytes) { Put(Host().memory(), buffer_, bytes); }
  std::vector<uint8_t> Buffer() { return Get(Host().memory(), buffer_, Header().record_size); }
  // Appends records first..last, each stored by the positioning that follows it.
  void Append(uint16_t first, uint16_t last) {
    for (uint32_t n = first; n <= last; ++n) {
      Host().chaine.NextRecord(chain_);
      ASSERT_EQ(Header().position, n);
      SetBuffer(RecordBytes(static_cast<uint16_t>(n), Header().record_size));
    }
  }
  // Reads the whole chain from its first record, checking each one.
  void ExpectRecords(uint16_t count) {
    Host().chaine.FirstRecord(chain_);
    for (uint32_t n = 1; n <= count; ++n) {
      if (n > 1) Host().chaine.NextRecord(chain_);
      ASSERT_EQ(Buffer(), RecordBytes(static_cast<uint16_t>(n), Header().record_size))
          << "record " << n;
    }
    EXPECT_EQ(Header().record_count, count);
    EXPECT_TRUE(GuardsIntact(Host().memory(), buffer_, Header().record_size));
  }
  uint32_t XmsFree() {
    uint32_t total = 0, obtainable = 0;
    Host().xmanager.Available(total, obtainable);
    return obtainable;
  }
  // With 2 KB of extended memory, another block takes 1 KB, so that a chain
  // of 10-byte records opened here has memory for 102 of them; gives that
  // other block's handle.
  uint16_t OpenWithMemoryFor102() {
    uint16_t other = 0;
    EXPECT_EQ(Host().xmanager.Allocate(other, 1024), 1024u);
    Open(10);
    return other;
  }

  FarPtr chain_ = kNil;
  FarPtr buffer_ = kNil;
};

struct GrowthCase {
  const char* name;
  Media media;
  bool extended;
  uint32_t first_grant;
  uint16_t grows_at;  // first record beyond the first grant
  uint32_t second_grant;
};

class ChainGrowthTest : public ChainTest, public ::testing::WithParamInterface<GrowthCase> {};

// The memory block is allocated for record 1 and resized only when a record
// no longer fits; no swap file is used while memory can grow.
TEST_P(ChainGrowthTest, GrowsTheMemoryBlockByWholeUnits) {
  const GrowthCase& c = GetParam();
  Start({.media = c.media});
  InProgram([&] {
    Open(10);
    Append(1, 1);
    EXPECT_EQ(Header().granted_size, c.first_grant);
    EXPECT_EQ(Header().capacity, c.first_grant / 10);
    EXPECT_EQ(Header().extended, c.extended);
    EXPECT_NE(Header().memory_handle, 0);
    const uint16_t handle = Header().memory_handle;
    Append(2, c.grows_at - 1);
    EXPECT_EQ(Header().granted_size, c.first_grant);
    Append(c.grows_at, c.grows_at);
    EXPECT_EQ(Header().granted_size, c.second_grant);
    EXPECT_EQ(Header().capacity, c.second_grant / 10);
    EXPECT_EQ(Header().memory_handle, handle);
    Append(c.grows_at + 1, c.grows_at + 97);
    EXPECT_EQ(Header().file_handle, 0);
    EXPECT_EQ(Header().in_file, 0);
    ExpectRecords(c.grows_at + 97);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Media, ChainGrowthTest,
    ::testing::Values(GrowthCase{"Xms", {.xms_kb = 64}, true, 1024, 103, 2048},
                      GrowthCase{"Ems", {.ems_kb = 64}, false, 16384, 1639, 32768},
                      GrowthCase{
                          "XmsBeforeEms", {.xms_kb = 64, .ems_kb = 64}, true, 1024, 103, 2048}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChainTest, OddRecordSizeIsMadeEven) {
  Start({.media = {.xms_kb = 64}});
  InProgram([&] {
    Open(7);
    EXPECT_EQ(Header().record_size, 8);
    Append(1, 300);
    EXPECT_EQ(Header().capacity, 384);
    ExpectRecords(300);
  });
}

// Without extended or expanded memory every record is in the swap file,
// record p at (p - 1) × record size.
TEST_F(ChainTest, WithoutMemoryTheChainLivesInASwapFile) {
  Start({});
  InProgram([&] {
    Open(10);
    Append(1, 1);
    EXPECT_NE(Header().file_handle, 0);
    EXPECT_EQ(Header().memory_handle, 0);
    EXPECT_EQ(Header().in_file, 1);
    EXPECT_EQ(Header().store_place.offset, 0u);
    Append(2, 50);
    EXPECT_EQ(Header().store_place.offset, 490u);
    ExpectRecords(50);
    Host().chaine.CloseChain(chain_);
    EXPECT_TRUE(chain_.IsNil());
    const auto file = HostFile(c_drive() / "TOLBARIN.TMP");
    ASSERT_EQ(file.size(), 500u);
    for (uint16_t n : {1, 2, 50}) {
      const auto at = file.begin() + (n - 1) * 10;
      EXPECT_EQ(std::vector<uint8_t>(at, at + 10), RecordBytes(n, 10)) << n;
    }
  });
}

// Once the block stops growing at capacity c, record c + 1 starts the swap
// file, and the chain stays there even when memory is free again.
TEST_F(ChainTest, SwitchesToTheSwapFileAtCapacityAndStaysThere) {
  Start({.media = {.xms_kb = 2}});
  InProgram([&] {
    StoreProgram& p = Host();
    const uint16_t other = OpenWithMemoryFor102();
    Append(1, 102);
    EXPECT_EQ(Header().capacity, 102);
    EXPECT_EQ(Header().file_handle, 0);
    Append(103, 103);
    EXPECT_EQ(Header().granted_size, 1024u);
    EXPECT_NE(Header().file_handle, 0);
    EXPECT_EQ(Header().store_place.offset, 0u);
    ASSERT_FALSE(p.xmanager.Free(other));
    Append(104, 150);
    EXPECT_EQ(Header().granted_size, 1024u);
    EXPECT_EQ(Header().in_file, 1);
    EXPECT_EQ(Header().store_place.offset, 470u);
    ExpectRecords(150);
    p.chaine.CloseChain(chain_);
    EXPECT_EQ(HostFile(c_drive() / "TOLBARIN.TMP").size(), 480u);
    EXPECT_EQ(XmsFree(), 2048u);
  });
}

// Walking forward over records in memory and in the swap file, changing
// some on the way: every step sees a record as last stored, also one
// stored just before, across the place where the file takes over, and after
// the chain is opened anew.
TEST_F(ChainTest, WalksSeeWhatWasStoredOnEitherMedium) {
  Start({.media = {.xms_kb = 2}});
  InProgram([&] {
    StoreProgram& p = Host();
    OpenWithMemoryFor102();
    Append(1, 150);
    p.chaine.FirstRecord(chain_);
    ASSERT_EQ(Header().capacity, 102);
    const auto changed = [](uint16_t n) { return RecordBytes(static_cast<uint16_t>(n + 500), 10); };
    // Every third record changes; the walk steps back onto it and on again.
    for (uint16_t n = 1; n <= 150; ++n) {
      if (n > 1) p.chaine.NextRecord(chain_);
      ASSERT_EQ(Buffer(), RecordBytes(n, 10)) << n;
      if (n % 3 != 0) continue;
      SetBuffer(changed(n));
      p.chaine.NextRecord(chain_);
      p.chaine.PreviousRecord(chain_);
      ASSERT_EQ(Buffer(), changed(n)) << n;
    }
    p.chaine.FirstRecord(chain_);
    for (uint16_t n = 1; n <= 150; ++n) {
      if (n > 1) p.chaine.NextRecord(chain_);
      ASSERT_EQ(Buffer(), n % 3 == 0 ? changed(n) : RecordBytes(n, 10)) << n;
    }

    p.chaine.OpenChain(chain_, 10, buffer_);
    Append(1, 20);
    ExpectRecords(20);
    p.chaine.CloseChain(chain_);
  });
}

TEST_F(ChainTest, PositioningAtTheEnds) {
  Start({.media = {.xms_kb = 64}});
  InProgram([&] {
    StoreProgram& p = Host();
    Open(16);

    // An empty chain: FirstRecord goes to position 1 and loads nothing.
    SetBuffer(RecordBytes(99, 16));
    p.chaine.FirstRecord(chain_);
    EXPECT_EQ(Header().position, 1);
    EXPECT_EQ(Header().record_count, 0);
    EXPECT_EQ(Buffer(), RecordBytes(99, 16));

    p.chaine.OpenChain(chain_, 16, buffer_);
    Append(1, 5);
    // LastRecord loads record 5; NextRecord then appends record 6 with the
    // buffer as it was.
    p.chaine.LastRecord(chain_);
    EXPECT_EQ(Header().position, 5);
    EXPECT_EQ(Buffer(), RecordBytes(5, 16));
    p.chaine.NextRecord(chain_);
    EXPECT_EQ(Header().position, 6);
    EXPECT_EQ(Header().record_count, 6);
    EXPECT_EQ(Buffer(), RecordBytes(5, 16));
    SetBuffer(RecordBytes(6, 16));

    // PreviousRecord at record 1 stores it and leaves position 0 with the
    // buffer unchanged; NextRecord from there loads record 1 again.
    p.chaine.FirstRecord(chain_);
    EXPECT_EQ(Buffer(), RecordBytes(1, 16));
    SetBuffer(RecordBytes(101, 16));
    p.chaine.PreviousRecord(chain_);
    EXPECT_EQ(Header().position, 0);
    EXPECT_EQ(Buffer(), RecordBytes(101, 16));
    SetBuffer(RecordBytes(7, 16));
    p.chaine.PreviousRecord(chain_);
    EXPECT_EQ(Header().position, 0);
    p.chaine.NextRecord(chain_);
    EXPECT_EQ(Header().position, 1);
    EXPECT_EQ(Buffer(), RecordBytes(101, 16));

    p.chaine.NextRecord(chain_);
    p.chaine.NextRecord(chain_);
    p.chaine.PreviousRecord(chain_);
    EXPECT_EQ(Header().position, 2);
    EXPECT_EQ(Buffer(), RecordBytes(2, 16));
    p.chaine.LastRecord(chain_);
    EXPECT_EQ(Buffer(), RecordBytes(6, 16));
    EXPECT_EQ(Header().record_count, 6);
  });
}

// Re-opening empties the chain but keeps its block and swap file; closing
// releases both (the file stays on disk) and the header.
TEST_F(ChainTest, ReopenKeepsStorageAndCloseReleasesIt) {
  Start({.media = {.xms_kb = 1}});
  InProgram([&] {
    StoreProgram& p = Host();
    const uint32_t heap_free = heap().FreeBytes();
    Open(10);
    Append(1, 110);
    p.chaine.FirstRecord(chain_);
    const uint16_t memory = Header().memory_handle;
    const uint16_t file = Header().file_handle;
    ASSERT_NE(file, 0);

    const FarPtr same = chain_;
    buffer_ = p.space.Reserve(24).Plus(2);
    PutGuards(p.memory(), buffer_, 20);
    p.chaine.OpenChain(chain_, 20, buffer_);
    EXPECT_EQ(chain_, same);
    EXPECT_EQ(Header().record_count, 0);
    EXPECT_EQ(Header().position, 0);
    EXPECT_EQ(Header().capacity, 51);
    EXPECT_EQ(Header().memory_handle, memory);
    EXPECT_EQ(Header().file_handle, file);
    Append(1, 60);
    EXPECT_EQ(Header().store_place.offset, 8u * 20u) << "record 60 is the swap file's ninth";
    EXPECT_EQ(XmsFree(), 0u);
    ExpectRecords(60);

    p.chaine.CloseChain(chain_);
    EXPECT_TRUE(chain_.IsNil());
    EXPECT_EQ(XmsFree(), 1024u);
    EXPECT_EQ(heap().FreeBytes(), heap_free);
    EXPECT_TRUE(p.dxmanager.CloseSwapFile(file)) << "the swap file was closed";
    EXPECT_EQ(HostFile(c_drive() / "TOLBARIN.TMP").size(), 180u);
    p.chaine.CloseChain(chain_);
    EXPECT_TRUE(chain_.IsNil());
  });
}

// The capacity of a large block is counted in 16 bits without wrapping, up
// to the last record number there is.
TEST_F(ChainTest, HoldsRecordsUpToTheLastNumber) {
  Start({.media = {.xms_kb = 256}});
  InProgram([&] {
    Open(2);
    Append(1, 65535);
    EXPECT_GE(Header().granted_size, 131072u);  // grown by half at a time
    EXPECT_EQ(Header().capacity, 65535);
    EXPECT_EQ(Header().file_handle, 0);
    ExpectRecords(65535);
  });
}

TEST_F(ChainTest, RefusedOpeningsChangeNothing) {
  Start({.media = {.xms_kb = 64}});
  InProgram([&] {
    StoreProgram& p = Host();
    for (const uint16_t size : {0, 65535}) {
      FarPtr chain = kNil;
      p.chaine.OpenChain(chain, size, p.scratch);
      EXPECT_TRUE(chain.IsNil()) << size;
    }
    for (FarPtr block = heap().Allocate(16); !block.IsNil(); block = heap().Allocate(16)) {
    }
    FarPtr chain = kNil;
    p.chaine.OpenChain(chain, 16, p.scratch);
    EXPECT_TRUE(chain.IsNil()) << "the heap is exhausted";
  });
}

struct ChainFailureCase {
  const char* name;
  MachineSetup setup;
  std::function<void(StoreProgram&, FarPtr&)> provoke;
  uint8_t exit_code;
};

// Appends two records, breaks the block of the current record, then moves on.
void AppendBreakMove(StoreProgram& p, FarPtr& chain) {
  p.chaine.OpenChain(chain, 16, p.scratch);
  p.chaine.NextRecord(chain);
  p.chaine.NextRecord(chain);
  const Chain& c = p.memory().At<Chain>(chain);
  if (c.in_file) {
    ASSERT_FALSE(p.dxmanager.CloseSwapFile(c.file_handle));
  } else if (c.extended) {
    ASSERT_FALSE(p.xmanager.Free(c.memory_handle));
  } else {
    ASSERT_FALSE(p.exmanager.Free(c.memory_handle));
  }
  p.chaine.PreviousRecord(chain);
}

class ChainFailureTest : public StoreFixture,
                         public ::testing::WithParamInterface<ChainFailureCase> {};

TEST_P(ChainFailureTest, EndsTheProgramWithItsExitCode) {
  Start(GetParam().setup);
  bool terminated = false;
  bool returned = false;
  const uint16_t status = Run([&](StoreProgram& p) {
    p.termination.Add([&] { terminated = true; });
    FarPtr chain = kNil;
    GetParam().provoke(p, chain);
    returned = true;
  });
  EXPECT_EQ(status, GetParam().exit_code);
  EXPECT_TRUE(terminated);
  EXPECT_FALSE(returned);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ChainFailureTest,
    ::testing::Values(
        ChainFailureCase{"ExtendedMove", {.media = {.xms_kb = 64}}, AppendBreakMove, 138},
        ChainFailureCase{"ExpandedMove", {.media = {.ems_kb = 64}}, AppendBreakMove, 138},
        ChainFailureCase{"SwapFileMove", {}, AppendBreakMove, 139},
        ChainFailureCase{"PastTheLastNumber",
                         {.media = {.xms_kb = 256}},
                         [](StoreProgram& p, FarPtr& chain) {
                           p.chaine.OpenChain(chain, 2, p.scratch);
                           for (uint32_t n = 0; n <= 65535; ++n) p.chaine.NextRecord(chain);
                         },
                         139}),
    [](const auto& info) { return std::string(info.param.name); });

// A record that no memory covers and for which no swap file can be made is
// never transferred: the program ends with 139 before a byte of it moves,
// and the records before it stay as they were.
TEST_F(ChainTest, ARecordWithoutAPlaceIsNeverTransferred) {
  Start({.media = {.xms_kb = 1}, .environment = {"TEMP=C:\\NOSUCH"}});
  bool returned = false;
  std::vector<uint8_t> stored;
  const uint16_t status = Run([&](StoreProgram& p) {
    FarPtr chain = kNil;
    const FarPtr buffer = p.space.Reserve(12).Plus(2);
    p.chaine.OpenChain(chain, 8, buffer);
    const Chain& c = p.memory().At<Chain>(chain);
    p.termination.Add([&] { stored = ReadBack(p, kExtendedStore, c.memory_handle, 1016, 8); });
    for (uint16_t n = 1; n <= 129; ++n) {
      p.chaine.NextRecord(chain);
      Put(p.memory(), buffer, RecordBytes(n, 8));
    }
    returned = true;
  });
  EXPECT_EQ(status, 139);
  EXPECT_FALSE(returned);
  EXPECT_EQ(stored, RecordBytes(128, 8)) << "record 128 was stored before record 129 was placed";
  EXPECT_TRUE(std::filesystem::is_empty(c_drive())) << "no swap file was made";
}

}  // namespace
}  // namespace qv::storage::testing
