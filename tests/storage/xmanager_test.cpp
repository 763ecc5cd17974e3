// XManager and EXManager against the platform's XMS and EMS drivers.
#include <gtest/gtest.h>

#include <cstdint>

#include "store_fixture.h"

namespace qv::storage::testing {
namespace {

using platform::FarPtr;

class BlockManagerTest : public StoreFixture {};

TEST_F(BlockManagerTest, GrantsWholeKilobytesAndWholePages) {
  Start({.media = {.xms_kb = 1024, .ems_kb = 1024}});
  InProgram([&] {
    StoreProgram& p = Host();
    struct Case {
      uint32_t size, xms_grant, ems_grant;
    };
    for (const Case c : {Case{1, 1024, 16384}, Case{1024, 1024, 16384}, Case{1025, 2048, 16384},
                         Case{16385, 17408, 32768}}) {
      SCOPED_TRACE(c.size);
      uint32_t total = 0, before = 0, after = 0;
      uint16_t handle = 0;
      p.xmanager.Available(total, before);
      EXPECT_EQ(p.xmanager.Allocate(handle, c.size), c.xms_grant);
      EXPECT_NE(handle, 0);
      p.xmanager.Available(total, after);
      EXPECT_EQ(before - after, c.xms_grant);
      EXPECT_FALSE(p.xmanager.Free(handle));
      EXPECT_TRUE(p.xmanager.Free(handle)) << "a freed handle is no block";

      p.exmanager.Available(total, before);
      EXPECT_EQ(p.exmanager.Allocate(handle, c.size), c.ems_grant);
      EXPECT_NE(handle, 0);
      p.exmanager.Available(total, after);
      EXPECT_EQ(before - after, c.ems_grant);
      EXPECT_EQ(total, 1024u * 1024u);
      EXPECT_FALSE(p.exmanager.Free(handle));
      EXPECT_TRUE(p.exmanager.Free(handle));
    }
  });
}

// Asks for `size` bytes that the manager must refuse, and checks that the
// driver's free memory did not change.
template <class Manager>
void ExpectRefused(Manager& manager, uint32_t size, uint16_t expected_handle) {
  SCOPED_TRACE(size);
  uint32_t total = 0, free_before = 0, free_after = 0;
  uint16_t handle = 0xABCD;
  manager.Available(total, free_before);
  EXPECT_EQ(manager.Allocate(handle, size), 0u);
  EXPECT_EQ(handle, expected_handle);
  manager.Available(total, free_after);
  EXPECT_EQ(free_after, free_before);
}

// Too little free memory is handle 2 and nothing allocated, also for sizes
// whose unit count does not fit 16 bits; a request of 0 bytes is refused with
// handle 0.
TEST_F(BlockManagerTest, RefusesRequestsBeyondFreeMemoryBeforeAllocating) {
  Start({.media = {.xms_kb = 4, .ems_kb = 32}});
  InProgram([&] {
    StoreProgram& p = Host();
    for (const uint32_t size : {4097u, 0x04000001u, 0xFFFFFFFFu})
      ExpectRefused(p.xmanager, size, 2);
    for (const uint32_t size : {32769u, 0x40000001u, 0xFFFFFFFFu})
      ExpectRefused(p.exmanager, size, 2);
    ExpectRefused(p.xmanager, 0, 0);
    ExpectRefused(p.exmanager, 0, 0);
    // All free memory is still obtainable.
    uint16_t handle = 0;
    EXPECT_EQ(p.xmanager.Allocate(handle, 4096), 4096u);
    EXPECT_EQ(p.exmanager.Allocate(handle, 32768), 32768u);
  });
}

struct AbsentCase {
  const char* name;
  Media media;
};

class AbsentDriverTest : public StoreFixture, public ::testing::WithParamInterface<AbsentCase> {};

// Every operation of an absent manager fails the documented way; an EMS 3.2
// driver lacks the move function and counts as absent.
TEST_P(AbsentDriverTest, FailsEveryOperation) {
  Start({.media = GetParam().media});
  InProgram([&] {
    StoreProgram& p = Host();
    const FarPtr buffer = p.space.Reserve(16);
    const bool xms_absent = GetParam().media.xms_kb == 0;
    EXPECT_EQ(p.xmanager.absent(), xms_absent);
    EXPECT_EQ(p.exmanager.absent(), !xms_absent);

    uint16_t handle = 0xABCD;
    uint32_t total = 1, obtainable = 1;
    if (xms_absent) {
      EXPECT_EQ(p.xmanager.Allocate(handle, 100), 0u);
      EXPECT_EQ(handle, 0);
      EXPECT_TRUE(p.xmanager.Free(1));
      p.xmanager.Available(total, obtainable);
      EXPECT_TRUE(p.xmanager.Move(16, MemoryPlace(buffer), BlockAddress{1, 0}));
      EXPECT_EQ(p.xmanager.Resize(1, 2048), 0u);
    } else {
      EXPECT_EQ(p.exmanager.Allocate(handle, 100), 0u);
      EXPECT_EQ(handle, 0);
      EXPECT_TRUE(p.exmanager.Free(1));
      p.exmanager.Available(total, obtainable);
      EXPECT_TRUE(p.exmanager.Move(16, MemoryPlace(buffer), BlockAddress{1, 0}));
      EXPECT_EQ(p.exmanager.Resize(1, 2048), 0u);
    }
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(obtainable, 0u);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, AbsentDriverTest,
    ::testing::Values(AbsentCase{"NoXms", {.xms_kb = 0, .ems_kb = 64}},
                      AbsentCase{"NoEms", {.xms_kb = 64, .ems_kb = 0}},
                      AbsentCase{"Ems32", {.xms_kb = 64, .ems_kb = 64, .ems_version = 0x32}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes travel to a block offset and back unchanged; for EMS the offset is
// split into a logical page and an offset in it, so a move may cross pages.
TEST_F(BlockManagerTest, MovesBytesBothWays) {
  Start({.media = {.xms_kb = 64, .ems_kb = 64}});
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    const auto [out, in, bytes] = MoveBuffers(p, 3);

    uint16_t xms = 0, ems = 0;
    ASSERT_EQ(p.xmanager.Allocate(xms, 4096), 4096u);
    ASSERT_EQ(p.exmanager.Allocate(ems, 32768), 32768u);
    EXPECT_FALSE(p.xmanager.Move(32, MemoryPlace(out), BlockAddress{xms, 1000}));
    EXPECT_FALSE(p.xmanager.Move(32, BlockAddress{xms, 1000}, MemoryPlace(in)));
    EXPECT_EQ(Get(memory, in, 32), bytes);
    EXPECT_TRUE(GuardsIntact(memory, in, 32));

    memory.Fill(in, 32, 0);
    EXPECT_FALSE(p.exmanager.Move(32, MemoryPlace(out), BlockAddress{ems, 16370}));
    EXPECT_FALSE(p.exmanager.Move(16, BlockAddress{ems, 16370}, MemoryPlace(in)));
    EXPECT_FALSE(p.exmanager.Move(16, BlockAddress{ems, 16386}, MemoryPlace(in.Plus(16))));
    EXPECT_EQ(Get(memory, in, 32), bytes);
    EXPECT_TRUE(GuardsIntact(memory, in, 32));

    // The driver's refusals come back as TRUE.
    EXPECT_TRUE(p.xmanager.Move(31, MemoryPlace(out), BlockAddress{xms, 0})) << "odd length";
    EXPECT_TRUE(p.xmanager.Move(32, MemoryPlace(out), BlockAddress{xms, 4080})) << "beyond the end";
    EXPECT_TRUE(p.exmanager.Move(32, MemoryPlace(out), BlockAddress{ems, 32750}));
    EXPECT_TRUE(
        p.exmanager.Move(32, MemoryPlace(out), BlockAddress{static_cast<uint16_t>(ems + 1), 0}));
  });
}

// A refused resize leaves the block as it was; a count that does not fit 16
// bits is refused instead of wrapping into a smaller block.
TEST_F(BlockManagerTest, ResizeGrowsOrLeavesTheBlockAlone) {
  Start({.media = {.xms_kb = 4, .ems_kb = 48}});
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    const FarPtr buffer = p.space.Reserve(64);
    const auto bytes = Pattern(64, 9);
    Put(memory, buffer, bytes);

    uint16_t block = 0, other = 0;
    ASSERT_EQ(p.xmanager.Allocate(block, 2048), 2048u);
    ASSERT_EQ(p.xmanager.Allocate(other, 2048), 2048u);
    ASSERT_FALSE(p.xmanager.Move(64, MemoryPlace(buffer), BlockAddress{block, 1984}));
    EXPECT_EQ(p.xmanager.Resize(block, 3000), 0u);
    EXPECT_EQ(p.xmanager.Resize(block, 0x04000001), 0u);
    EXPECT_EQ(p.xmanager.Resize(block, 0), 0u);
    memory.Fill(buffer, 64, 0);
    EXPECT_FALSE(p.xmanager.Move(64, BlockAddress{block, 1984}, MemoryPlace(buffer)));
    EXPECT_EQ(Get(memory, buffer, 64), bytes);
    EXPECT_FALSE(p.xmanager.Free(other));
    EXPECT_EQ(p.xmanager.Resize(block, 3000), 3072u);
    memory.Fill(buffer, 64, 0);
    EXPECT_FALSE(p.xmanager.Move(64, BlockAddress{block, 1984}, MemoryPlace(buffer)));
    EXPECT_EQ(Get(memory, buffer, 64), bytes);

    ASSERT_EQ(p.exmanager.Allocate(block, 16384), 16384u);
    ASSERT_EQ(p.exmanager.Allocate(other, 32768), 32768u);
    ASSERT_FALSE(p.exmanager.Move(64, MemoryPlace(buffer), BlockAddress{block, 16320}));
    EXPECT_EQ(p.exmanager.Resize(block, 16385), 0u);
    EXPECT_EQ(p.exmanager.Resize(block, 0x40000000), 0u);
    memory.Fill(buffer, 64, 0);
    EXPECT_FALSE(p.exmanager.Move(64, BlockAddress{block, 16320}, MemoryPlace(buffer)));
    EXPECT_EQ(Get(memory, buffer, 64), bytes);
    EXPECT_FALSE(p.exmanager.Free(other));
    EXPECT_EQ(p.exmanager.Resize(block, 16385), 32768u);
    EXPECT_FALSE(p.exmanager.Move(64, MemoryPlace(buffer), BlockAddress{block, 32704}));
  });
}

}  // namespace
}  // namespace qv::storage::testing
