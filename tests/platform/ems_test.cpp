/*
 * Exercises the expanded memory driver through interrupt 67h on a bare machine, without DOS. Calls
 * put the function in AX and read the status from AH, where 0 is success. Data reaches expanded
 * memory only through the move function 5700h, so tests fill a guarded conventional buffer, move
 * it in, and move it back out to compare. The guard bytes around the buffers show writes outside
 * the requested range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ems/ems_driver.h"
#include "platform/machine/layout.h"
#include "platform/machine/machine.h"
#include "support/guarded_buffer.h"

namespace platform::ems {
namespace {

constexpr uint32_t kPage = EmsDriver::kPageBytes;

// For conventional memory, type 0, the handle is unused and the last field is the segment.
MoveRegion Conventional(FarPtr p) { return MoveRegion{0, 0, p.offset, p.segment}; }
// For expanded memory, type 1, the last field is the logical page instead of a segment. The offset
// comes before the page in the structure but after it in this function's arguments.
MoveRegion Expanded(uint16_t handle, uint16_t page, uint16_t offset) {
  return MoveRegion{1, handle, offset, page};
}

// 1024 KB of expanded memory (64 pages) unless a test asks for another size.
class EmsTest : public ::testing::Test {
 protected:
  explicit EmsTest(uint8_t version = 0x40, uint16_t size_kb = 1024)
      : driver_(machine_, size_kb, version) {}

  Registers Call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    Registers r;
    r.ax.x = ax;
    r.bx.x = bx;
    r.dx.x = dx;
    machine_.Interrupt(0x67, r);
    return r;
  }
  // The handle comes back in DX. A failed allocation is recorded but does not stop the test, which
  // then goes on with whatever DX holds.
  uint16_t Allocate(uint16_t pages) {
    const Registers r = Call(0x4300, pages);
    EXPECT_EQ(r.ax.hi(), 0) << "allocating " << pages << " pages";
    return r.dx.x;
  }
  // Function 42h returns the unallocated pages in BX and the total in DX.
  uint16_t Unallocated() { return Call(0x4200).bx.x; }
  // Runs function 5700h on a descriptor at 0900:0000 and returns the status.
  uint8_t Move(uint32_t length, MoveRegion source, MoveRegion target) {
    // The descriptor occupies emulated memory too, so regions used by a test must stay clear of
    // 0900:0000.
    const FarPtr at = MakeFar(0x0900, 0);
    machine_.memory().At<MoveDescriptor>(at) = MoveDescriptor{length, source, target};
    Registers r;
    r.ax.x = 0x5700;
    r.ds = at.segment;
    r.si = at.offset;
    machine_.Interrupt(0x67, r);
    return r.ax.hi();
  }
  // Conventional buffer of the contents with guard bytes on each side.
  FarPtr Buffer(uint16_t segment, const std::vector<uint8_t>& contents) {
    return test_support::GuardedBuffer(machine_.memory(), segment, contents);
  }
  std::vector<uint8_t> Read(FarPtr at, uint32_t length) {
    return test_support::ReadBytes(machine_.memory(), at, length);
  }
  void ExpectGuards(FarPtr at, uint32_t length) {
    test_support::ExpectGuards(machine_.memory(), at, length);
  }
  // Bytes of a handle, read back through a conventional buffer at 4000:0010.
  std::vector<uint8_t> Contents(uint16_t handle, uint16_t page, uint16_t offset, uint32_t length) {
    // Each call reuses this buffer, so a test must not keep data of its own at 4000:0010.
    const FarPtr at = Buffer(0x4000, std::vector<uint8_t>(length, 0));
    EXPECT_EQ(Move(length, Expanded(handle, page, offset), Conventional(at)), 0);
    ExpectGuards(at, length);
    return Read(at, length);
  }

  // The driver is constructed on the machine, so the machine must be declared first.
  Machine machine_;
  EmsDriver driver_;
};

TEST_F(EmsTest, DeviceHeaderIsFoundThroughTheInterruptVectorSegment) {
  const FarPtr vector = machine_.Vector(0x67);
  EXPECT_EQ(vector.segment, layout::kEmsDriverSegment);
  // Programs detect the driver by looking for this name at offset 0Ah of the segment the vector
  // points to.
  EXPECT_EQ(machine_.memory().String(MakeFar(vector.segment, 0x0A), 8), "EMMXXXX0");
  EXPECT_EQ(Call(0x4000).ax.hi(), 0);
  // The version is packed decimal in AL, 40h for 4.0. Comparing all of AX also checks that the
  // status in AH is 0.
  EXPECT_EQ(Call(0x4600).ax.x, 0x0040);
}

TEST_F(EmsTest, UnprovidedFunctionsAnswer84h) {
  for (uint16_t ax : {0x4100, 0x4400, 0x4700, 0x4B00, 0x5701, 0x5800, 0xDE00}) {
    EXPECT_EQ(Call(ax).ax.hi(), 0x84) << std::hex << ax;
  }
}

TEST_F(EmsTest, AllocationCountsPagesAndRefusesWhatDoesNotFit) {
  Registers r = Call(0x4200);
  EXPECT_EQ(r.ax.hi(), 0);
  EXPECT_EQ(r.bx.x, 64);
  EXPECT_EQ(r.dx.x, 64);

  const uint16_t small = Allocate(4);
  EXPECT_EQ(Unallocated(), 60);
  // With 64 pages in total and 60 left, 65 can never fit and gives 87h, 61 would fit only if pages
  // were freed and gives 88h, and a request for zero pages gives 89h.
  EXPECT_EQ(Call(0x4300, 65).ax.hi(), 0x87);
  EXPECT_EQ(Call(0x4300, 61).ax.hi(), 0x88);
  EXPECT_EQ(Call(0x4300, 0).ax.hi(), 0x89);
  const uint16_t rest = Allocate(60);  // exactly the unallocated pages
  EXPECT_NE(rest, small);
  r = Call(0x4200);
  EXPECT_EQ(r.bx.x, 0);
  EXPECT_EQ(r.dx.x, 64);
  EXPECT_EQ(Call(0x4300, 1).ax.hi(), 0x88);

  EXPECT_EQ(Call(0x4500, 0, small).ax.hi(), 0);
  EXPECT_EQ(Unallocated(), 4);
  // Zero, a handle already freed and a number out of range are all refused with 83h, and the count
  // checked afterwards shows that no pages were given back a second time.
  for (uint16_t bad : {uint16_t{0}, small, uint16_t{0xFFFF}}) {
    EXPECT_EQ(Call(0x4500, 0, bad).ax.hi(), 0x83) << bad;
  }
  EXPECT_EQ(Unallocated(), 4);
}

class EmsHandlesTest : public EmsTest {
 protected:
  EmsHandlesTest() : EmsTest(0x40, 2048) {}  // 128 pages, more than there are handles
};

TEST_F(EmsHandlesTest, HandlesRunOut) {
  // One page per handle makes the handles run out while pages remain; otherwise the next call
  // would report 88h, too few pages, instead of 85h.
  for (int i = 0; i < EmsDriver::kHandleCount; ++i) Allocate(1);
  EXPECT_EQ(Call(0x4300, 1).ax.hi(), 0x85);
  EXPECT_EQ(Unallocated(), 128 - EmsDriver::kHandleCount);
}

TEST_F(EmsTest, MovesBetweenConventionalAndExpandedMemoryInBothDirections) {
  const uint16_t handle = Allocate(2);
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // odd lengths are fine here
  const FarPtr source = Buffer(0x2000, data);
  // Starts near the end of logical page 0 and runs into page 1.
  ASSERT_EQ(Move(9, Conventional(source), Expanded(handle, 0, kPage - 4)), 0);
  ExpectGuards(source, 9);

  EXPECT_EQ(Contents(handle, 0, kPage - 4, 9), data);
  // The same bytes seen from page 1.
  EXPECT_EQ(Contents(handle, 1, 0, 6), (std::vector<uint8_t>{5, 6, 7, 8, 9, 0}));
  EXPECT_EQ(Contents(handle, 0, kPage - 6, 4), (std::vector<uint8_t>{0, 0, 1, 2}));
}

TEST_F(EmsTest, MoveRefusesBadRegionsAndChangesNothing) {
  const uint16_t handle = Allocate(2);
  const uint16_t freed = Allocate(1);
  ASSERT_EQ(Call(0x4500, 0, freed).ax.hi(), 0);
  const FarPtr buffer = Buffer(0x2000, std::vector<uint8_t>(16, 0x5A));
  const MoveRegion memory = Conventional(buffer);
  struct Case {
    const char* what;
    uint32_t length;
    MoveRegion source, target;
    uint8_t status;
  };
  // Each case has one fault, so the status identifies the check that caught it. With two pages,
  // numbers 0 and 1 are valid and page 2 gives 8Ah; 16 bytes from eight before the end of page 1
  // run eight bytes too far and give 93h. FFFF:0008 is linear FFFF8h, so 16 bytes there pass
  // 100000h and give A2h.
  const Case cases[] = {
      {"freed handle", 16, memory, Expanded(freed, 0, 0), 0x83},
      {"unknown handle", 16, Expanded(77, 0, 0), memory, 0x83},
      {"logical page beyond the handle", 16, memory, Expanded(handle, 2, 0), 0x8A},
      {"region beyond the handle's pages", 16, Expanded(handle, 1, kPage - 8), memory, 0x93},
      {"offset outside the page", 16, memory, Expanded(handle, 0, kPage), 0x95},
      {"length over 1 MB", 0x100001, memory, Expanded(handle, 0, 0), 0x96},
      {"unknown memory type", 16, MoveRegion{2, handle, 0, 0}, memory, 0x98},
      {"conventional region past 1 MB", 16, Expanded(handle, 0, 0),
       Conventional(MakeFar(0xFFFF, 0x0008)), 0xA2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Move(c.length, c.source, c.target), c.status) << c.what;
  }
  // The handle's 32 KB must still be zero, which shows that the refused moves out of the 5Ah
  // buffer copied nothing before failing.
  EXPECT_EQ(Contents(handle, 0, 0, 2 * kPage), std::vector<uint8_t>(2 * kPage, 0));
  EXPECT_EQ(Read(buffer, 16), std::vector<uint8_t>(16, 0x5A));
  ExpectGuards(buffer, 16);
  EXPECT_EQ(machine_.memory().Bytes(LinearAddress{0x100000}, 8)[0], 0);
}

TEST_F(EmsTest, OverlappingMovesBehaveLikeMemmoveAndSayTheyOverlapped) {
  const uint16_t handle = Allocate(1);
  const FarPtr buffer = Buffer(0x2000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_EQ(Move(10, Conventional(buffer), Expanded(handle, 0, 0)), 0);
  // Status 92h means the move was done and the regions overlapped. Bytes 0 to 6 go to 3 to 9; a
  // plain ascending copy would read bytes it had already overwritten and repeat 0, 1, 2.
  EXPECT_EQ(Move(7, Expanded(handle, 0, 0), Expanded(handle, 0, 3)), 0x92);
  EXPECT_EQ(Contents(handle, 0, 0, 10), (std::vector<uint8_t>{0, 1, 2, 0, 1, 2, 3, 4, 5, 6}));
  // Here the target lies below the source, so the safe copying direction is the opposite one.
  // Together the two moves cover both.
  EXPECT_EQ(Move(7, Expanded(handle, 0, 3), Expanded(handle, 0, 1)), 0x92);
  EXPECT_EQ(Contents(handle, 0, 0, 10), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 5, 6, 5, 6}));
  // Adjacent regions do not overlap.
  EXPECT_EQ(Move(3, Expanded(handle, 0, 0), Expanded(handle, 0, 3)), 0);

  EXPECT_EQ(Move(8, Conventional(buffer), Conventional(buffer.Plus(2))), 0x92);
  EXPECT_EQ(Read(buffer, 10), (std::vector<uint8_t>{0, 1, 0, 1, 2, 3, 4, 5, 6, 7}));
  ExpectGuards(buffer, 10);
}

TEST_F(EmsTest, ReallocateKeepsContentsAndRefusesWhatDoesNotFit) {
  const uint16_t handle = Allocate(1);
  std::vector<uint8_t> data(kPage);
  // Multiplying by an odd number runs through all 256 byte values before repeating, so a small
  // shift in the copied data changes the result.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  ASSERT_EQ(Move(kPage, Conventional(Buffer(0x2000, data)), Expanded(handle, 0, 0)), 0);

  // BX is the new page count, not an increment: going from 1 to 3 pages leaves 64 - 3 = 61. The
  // added pages read as zero.
  Registers r = Call(0x5100, 3, handle);
  ASSERT_EQ(r.ax.hi(), 0);
  EXPECT_EQ(Unallocated(), 61);
  EXPECT_EQ(Contents(handle, 2, kPage - 2, 2), (std::vector<uint8_t>{0, 0}));

  EXPECT_EQ(Call(0x5100, 65, handle).ax.hi(), 0x87);
  EXPECT_EQ(Call(0x5100, 0, 42).ax.hi(), 0x83);
  Allocate(60);
  // One page is left at this point and the handle has three. Five would need two more and is
  // refused, while four needs just the one.
  EXPECT_EQ(Call(0x5100, 5, handle).ax.hi(), 0x88);
  EXPECT_EQ(Call(0x5100, 4, handle).ax.hi(), 0);  // exactly the one unallocated page
  EXPECT_EQ(Unallocated(), 0);

  // Shrinking from four pages to one returns three. Page 1 is then no longer part of the handle,
  // but page 0 keeps its data.
  ASSERT_EQ(Call(0x5100, 1, handle).ax.hi(), 0);
  EXPECT_EQ(Unallocated(), 3);
  EXPECT_EQ(Move(2, Expanded(handle, 1, 0), Conventional(MakeFar(0x3000, 0))), 0x8A);
  EXPECT_EQ(Contents(handle, 0, 0, kPage), data);

  // Zero pages keeps the handle alive, empty.
  ASSERT_EQ(Call(0x5100, 0, handle).ax.hi(), 0);
  EXPECT_EQ(Move(2, Expanded(handle, 0, 0), Conventional(MakeFar(0x3000, 0))), 0x8A);
  // Freeing still succeeds, so a handle with no pages remains valid until it is released.
  EXPECT_EQ(Call(0x4500, 0, handle).ax.hi(), 0);
}

class Ems32Test : public EmsTest {
 protected:
  Ems32Test() : EmsTest(0x32) {}
};

TEST_F(Ems32Test, ReportsVersion32AndLacksTheVersion4Functions) {
  EXPECT_EQ(Call(0x4600).ax.x, 0x0032);
  const uint16_t handle = Allocate(1);
  // Functions 51h and 57h answer 84h on version 3.2, while allocating and freeing work as before.
  EXPECT_EQ(Call(0x5100, 2, handle).ax.hi(), 0x84);
  EXPECT_EQ(Move(2, Conventional(MakeFar(0x2000, 0)), Expanded(handle, 0, 0)), 0x84);
  EXPECT_EQ(Call(0x4500, 0, handle).ax.hi(), 0);
}

TEST(EmsDriverInstall, SizeBelowOnePageInstallsNothing) {
  Machine machine;
  // A page is 16 KB, so 15 KB holds none. The driver must then leave both the vector and the
  // device name absent, so that programs don't detect it.
  EmsDriver driver(machine, 15, 0x40);
  EXPECT_FALSE(driver.installed());
  EXPECT_TRUE(machine.Vector(0x67).IsNil());
  EXPECT_EQ(machine.memory().String(MakeFar(layout::kEmsDriverSegment, 0x0A), 8), "");
}

}  // namespace
}  // namespace platform::ems
