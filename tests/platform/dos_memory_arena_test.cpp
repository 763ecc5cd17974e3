#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/memory_arena.h"
#include "platform/machine/layout.h"

namespace platform::dos {
namespace {

constexpr uint16_t kA = 0x1111, kB = 0x2222, kC = 0x3333;

struct Expected {
  uint16_t segment, owner, paragraphs;
  bool last;
};

class DosArenaTest : public ::testing::Test {
 protected:
  DosArenaTest() : arena_(machine_, layout::kFirstMemoryBlock, layout::kConventionalTop) {}

  uint16_t Take(uint16_t paragraphs, uint16_t owner) {
    auto segment = arena_.Allocate(paragraphs, owner);
    EXPECT_TRUE(segment.ok());
    return segment.ok() ? segment.value() : 0;
  }

  void ExpectChain(const std::vector<Expected>& expected) {
    auto blocks = arena_.Blocks();
    ASSERT_TRUE(blocks.ok());
    ASSERT_EQ(blocks.value().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& got = blocks.value()[i];
      EXPECT_EQ(got.segment, expected[i].segment) << "block " << i;
      EXPECT_EQ(got.owner, expected[i].owner) << "block " << i;
      EXPECT_EQ(got.paragraphs, expected[i].paragraphs) << "block " << i;
      EXPECT_EQ(got.last, expected[i].last) << "block " << i;
      const uint8_t type = machine_.memory().Byte(MakeFar(got.segment - 1, 0));
      EXPECT_EQ(type, expected[i].last ? 'Z' : 'M') << "block " << i;
    }
  }

  MemoryControlBlock& Header(uint16_t segment) {
    return machine_.memory().At<MemoryControlBlock>(MakeFar(segment - 1, 0));
  }

  Machine machine_;
  MemoryArena arena_;
};

TEST_F(DosArenaTest, AllocationsFreesAndResizesKeepTheChainWhole) {
  ExpectChain({{0x101, kFreeOwner, 0x9EFF, true}});
  const uint16_t a = Take(0x100, kA), b = Take(0x200, kB), c = Take(0x100, kC);
  ExpectChain({{0x101, kA, 0x100, false},
               {0x202, kB, 0x200, false},
               {0x403, kC, 0x100, false},
               {0x504, kFreeOwner, 0x9AFC, true}});
  EXPECT_EQ(a, 0x101);

  // Block A's contents are not touched by what happens around it; the byte
  // after it is B's header.
  machine_.memory().Fill(MakeFar(a, 0), 0x1000, 0xAA);

  ASSERT_TRUE(arena_.Free(b).ok());
  EXPECT_EQ(Take(0x80, kC), 0x202);  // first fit reuses B's hole, split in two
  ExpectChain({{0x101, kA, 0x100, false},
               {0x202, kC, 0x080, false},
               {0x283, kFreeOwner, 0x17F, false},
               {0x403, kC, 0x100, false},
               {0x504, kFreeOwner, 0x9AFC, true}});

  // Growing C into the free block after it, then shrinking it back.
  ASSERT_TRUE(arena_.Resize(c, 0x300).ok());
  ExpectChain({{0x101, kA, 0x100, false},
               {0x202, kC, 0x080, false},
               {0x283, kFreeOwner, 0x17F, false},
               {0x403, kC, 0x300, false},
               {0x704, kFreeOwner, 0x98FC, true}});
  // What a shrink gives up is a free block of its own until the next search
  // merges it with the free block after it.
  ASSERT_TRUE(arena_.Resize(c, 0x10).ok());
  ExpectChain({{0x101, kA, 0x100, false},
               {0x202, kC, 0x080, false},
               {0x283, kFreeOwner, 0x17F, false},
               {0x403, kC, 0x010, false},
               {0x414, kFreeOwner, 0x2EF, false},
               {0x704, kFreeOwner, 0x98FC, true}});
  EXPECT_EQ(arena_.LargestFree().value(), 0x9BEC);
  ExpectChain({{0x101, kA, 0x100, false},
               {0x202, kC, 0x080, false},
               {0x283, kFreeOwner, 0x17F, false},
               {0x403, kC, 0x010, false},
               {0x414, kFreeOwner, 0x9BEC, true}});

  // Freeing only marks blocks free, so a walk of the chain that frees as it
  // goes keeps finding valid headers; the next search merges them all.
  ASSERT_TRUE(arena_.FreeOwnedBy(kC).ok());
  ASSERT_TRUE(arena_.Free(a).ok());
  ExpectChain({{0x101, kFreeOwner, 0x100, false},
               {0x202, kFreeOwner, 0x080, false},
               {0x283, kFreeOwner, 0x17F, false},
               {0x403, kFreeOwner, 0x010, false},
               {0x414, kFreeOwner, 0x9BEC, true}});
  EXPECT_EQ(arena_.LargestFree().value(), 0x9EFF);
  ExpectChain({{0x101, kFreeOwner, 0x9EFF, true}});
  const auto bytes = machine_.memory().Bytes(MakeFar(a, 0), 0x1000);
  for (uint8_t byte : bytes) ASSERT_EQ(byte, 0xAA);
}

TEST_F(DosArenaTest, StrategiesChooseTheirBlock) {
  // Free holes of 300h and 100h paragraphs, separated by small owned blocks,
  // below the large free rest of memory.
  const uint16_t low = Take(0x300, kA);
  Take(0x10, kB);
  const uint16_t middle = Take(0x100, kA);
  Take(0x10, kB);
  ASSERT_TRUE(arena_.FreeOwnedBy(kA).ok());

  struct Case {
    AllocationStrategy strategy;
    uint16_t paragraphs;
    uint16_t segment;
  };
  const Case cases[] = {
      {AllocationStrategy::kFirstFit, 0x080, low},
      {AllocationStrategy::kBestFit, 0x080, middle},
      {AllocationStrategy::kBestFit, 0x200, low},
      {AllocationStrategy::kBestFit, 0x100, middle},
      {AllocationStrategy::kLastFit, 0x080, 0xA000 - 0x080},
      {AllocationStrategy::kFirstFit, 0x400, 0x525},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(arena_.SetStrategy(static_cast<uint16_t>(c.strategy)).ok());
    auto got = arena_.Allocate(c.paragraphs, kC);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), c.segment)
        << "strategy " << static_cast<int>(c.strategy) << " size " << c.paragraphs;
    ASSERT_TRUE(arena_.Free(got.value()).ok());
  }

  // Last fit leaves the rest free below and makes the taken block the last.
  ASSERT_TRUE(arena_.SetStrategy(2).ok());
  const uint16_t top = Take(0x80, kC);
  auto blocks = arena_.Blocks();
  ASSERT_TRUE(blocks.ok());
  const auto& last = blocks.value().back();
  EXPECT_EQ(last.segment, top);
  EXPECT_TRUE(last.last);
  EXPECT_EQ(last.owner, kC);
  const auto& below = blocks.value()[blocks.value().size() - 2];
  EXPECT_EQ(below.owner, kFreeOwner);
  EXPECT_EQ(below.segment + below.paragraphs + 1, top);

  EXPECT_EQ(arena_.SetStrategy(3).error(), DosError::kInvalidFunction);
  EXPECT_EQ(arena_.strategy(), AllocationStrategy::kLastFit);
}

TEST_F(DosArenaTest, FailedRequestsReportWhatIsAvailable) {
  const uint16_t a = Take(0x100, kA);
  const uint16_t b = Take(0x100, kB);
  Take(0x9EFF - 0x202 - 0x10 - 1, kC);  // leaves a last free block of 10h
  ASSERT_TRUE(arena_.Free(a).ok());

  auto none = arena_.Allocate(0x101, kA);
  EXPECT_EQ(none.error(), DosError::kInsufficientMemory);
  EXPECT_EQ(arena_.LargestFree().value(), 0x100);

  // B can grow only into nothing: the block after it is owned.
  EXPECT_EQ(arena_.Resize(b, 0x101).error(), DosError::kInsufficientMemory);
  EXPECT_EQ(arena_.LargestResize(b).value(), 0x100);
  EXPECT_EQ(Header(b).size, 0x100);  // a refused resize changes nothing

  // Neither freeing twice nor a segment that starts no block is accepted.
  EXPECT_EQ(arena_.Free(a).error(), DosError::kInvalidBlock);
  EXPECT_EQ(arena_.Free(b + 1).error(), DosError::kInvalidBlock);
  EXPECT_EQ(arena_.Resize(a, 0x10).error(), DosError::kInvalidBlock);
}

TEST_F(DosArenaTest, AGrowingBlockSwallowsTheMergedFreeBlocksAfterIt) {
  const uint16_t a = Take(0x10, kA);
  const uint16_t b = Take(0x10, kB);
  const uint16_t c = Take(0x10, kB);
  Take(0x10, kC);
  // B and C freed separately are merged into one free block of 21h.
  ASSERT_TRUE(arena_.Free(c).ok());
  ASSERT_TRUE(arena_.Free(b).ok());
  EXPECT_EQ(arena_.LargestResize(a).value(), 0x10 + 0x21 + 1);
  ASSERT_TRUE(arena_.Resize(a, 0x32).ok());
  EXPECT_EQ(Header(a).size, 0x32);
  EXPECT_EQ(Header(a).type, 'M');
  EXPECT_EQ(Header(a + 0x32 + 1).owner, kC);  // exactly up to the next owned block
}

TEST_F(DosArenaTest, ACorruptChainIsReportedNotFollowed) {
  const uint16_t a = Take(0x100, kA);
  const uint16_t b = Take(0x100, kB);
  Header(b).type = 'X';
  EXPECT_EQ(arena_.Allocate(0x10, kA).error(), DosError::kMemoryBlocksDestroyed);
  EXPECT_EQ(arena_.Free(a).error(), DosError::kMemoryBlocksDestroyed);
  EXPECT_EQ(arena_.Resize(a, 0x10).error(), DosError::kMemoryBlocksDestroyed);
  EXPECT_EQ(arena_.Blocks().error(), DosError::kMemoryBlocksDestroyed);
  EXPECT_EQ(Header(a).owner, kA);

  // A size that runs past the top is as bad as a wrong signature.
  Header(b).type = 'M';
  Header(b).size = 0xF000;
  EXPECT_EQ(arena_.Allocate(0x10, kA).error(), DosError::kMemoryBlocksDestroyed);
  Header(b).size = 0x100;
  EXPECT_TRUE(arena_.Allocate(0x10, kA).ok());
}

TEST_F(DosArenaTest, CodeInFreedMemoryDisappears) {
  const uint16_t a = Take(0x100, kA);
  const FarPtr low = MakeFar(a, 0x10), high = MakeFar(a + 0x80, 0);
  for (FarPtr at : {low, high}) machine_.BindRegisterProcedure(at, [](Registers&) {});
  ASSERT_TRUE(arena_.Resize(a, 0x80).ok());  // gives up `high` and what follows
  EXPECT_TRUE(machine_.IsBound(low));
  EXPECT_FALSE(machine_.IsBound(high));
  ASSERT_TRUE(arena_.Free(a).ok());
  EXPECT_FALSE(machine_.IsBound(low));
}

}  // namespace
}  // namespace platform::dos
