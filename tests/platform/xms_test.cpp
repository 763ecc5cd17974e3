/*
 * Drives the XMS driver the way a DOS program does: it asks INT 2Fh for the entry point, then
 * makes far calls there with the function number in AH. The fixture puts a DOS handler on the
 * vector before the driver, so that chaining can be counted. Success is AX = 1 for the calls that
 * allocate, free, resize or move; a refusal is AX = 0 with the reason in BL. The move tests copy
 * data into extended memory and back out again, since a block's contents can be seen only through
 * moves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/machine/layout.h"
#include "platform/machine/machine.h"
#include "platform/xms/xms_driver.h"
#include "support/guarded_buffer.h"

namespace platform::xms {
namespace {

// A machine whose INT 2Fh first holds a stand-in for DOS's default handler
// (AL = 0 for every function, counting its calls), then the XMS driver.
class XmsTest : public ::testing::Test {
 protected:
  // The DOS handler must be on the vector before the driver is built, because the driver passes on
  // what it does not answer to the handler it found there.
  explicit XmsTest(uint16_t size_kb = 1024) {
    machine_.BindRegisterProcedure(kDosHandler, [this](Registers& r) {
      ++dos_calls_;
      // AH is left alone, so a chained call comes back as its own AX with the low byte cleared.
      r.ax.set_lo(0);
    });
    machine_.SetVector(0x2F, kDosHandler);
    driver_.emplace(machine_, size_kb);
  }

  Registers Multiplex(uint16_t ax) {
    Registers r;
    r.ax.x = ax;
    machine_.Interrupt(0x2F, r);
    return r;
  }
  // Calls the driver through the entry point that INT 2Fh 4310h gives.
  Registers Call(uint8_t function, uint16_t dx = 0, uint16_t bx = 0) {
    // The entry point is looked up anew for each call, so every test of a function also depends on
    // the INT 2Fh answer.
    const Registers found = Multiplex(0x4310);
    Registers r;
    r.ax.set_hi(function);
    r.bx.x = bx;
    r.dx.x = dx;
    machine_.FarCall<RegisterProcedure>(MakeFar(found.es, found.bx.x), r);
    return r;
  }
  uint16_t Allocate(uint16_t kb) {
    const Registers r = Call(0x09, kb);
    // A failed expectation does not stop the test here: the helper returns a value, which rules
    // out ASSERT, so the caller goes on with whatever DX held.
    EXPECT_EQ(r.ax.x, 1) << "allocating " << kb << " KB, BL = " << int{r.bx.lo()};
    return r.dx.x;
  }
  // Runs function 0Bh on a descriptor at 0900:0000; returns BL on failure, 0 on success.
  uint8_t Move(uint32_t length, uint16_t source_handle, uint32_t source_offset,
               uint16_t target_handle, uint32_t target_offset) {
    // The driver finds the descriptor through DS:SI. It is written anew for each move, so tests
    // must keep their buffers clear of this address.
    const FarPtr at = MakeFar(0x0900, 0);
    machine_.memory().At<MoveDescriptor>(at) =
        MoveDescriptor{length, source_handle, source_offset, target_handle, target_offset};
    const Registers found = Multiplex(0x4310);
    Registers r;
    r.ax.set_hi(0x0B);
    r.ds = at.segment;
    r.si = at.offset;
    machine_.FarCall<RegisterProcedure>(MakeFar(found.es, found.bx.x), r);
    if (r.ax.x == 1) return 0;
    EXPECT_EQ(r.ax.x, 0);
    // FFh stands for a failure without a code; returning the 0 itself would read as success.
    return r.bx.lo() == 0 ? 0xFF : r.bx.lo();  // a failure must say why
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
  // The form a descriptor's offset takes when its handle is 0: segment in the high word, offset in
  // the low. 2000:0010 becomes 20000010h, which is not a linear address.
  static uint32_t Pointer(FarPtr p) { return uint32_t{p.segment} << 16 | p.offset; }

  static constexpr FarPtr kDosHandler = MakeFar(0x0070, 0x0040);
  Machine machine_;
  int dos_calls_ = 0;
  // Declared after machine_, so it is destroyed first: the driver's destructor puts the old vector
  // back and needs the machine for that.
  std::optional<XmsDriver> driver_;
};

TEST_F(XmsTest, MultiplexAnswersDetectionAndChainsEverythingElse) {
  EXPECT_EQ(Multiplex(0x4300).ax.lo(), 0x80);
  const Registers entry = Multiplex(0x4310);
  EXPECT_EQ(entry.es, layout::kXmsDriverSegment);
  EXPECT_TRUE(machine_.IsBound(MakeFar(entry.es, entry.bx.x)));
  EXPECT_EQ(dos_calls_, 0);

  // 4308h has the driver's AH but a function it does not answer, and 0043h has 43h in the wrong
  // half; both must go on to DOS.
  for (uint16_t ax : {0x1600, 0x4308, 0x4A10, 0x0043}) {
    EXPECT_EQ(Multiplex(ax).ax.x, ax & 0xFF00) << std::hex << ax;
  }
  EXPECT_EQ(dos_calls_, 4);
}

TEST_F(XmsTest, VersionReportsXms3WithoutHighMemoryArea) {
  // DX goes in as FFFFh, so the 0 expected below must have been written by the driver.
  const Registers r = Call(0x00, 0xFFFF);
  EXPECT_EQ(r.ax.x, 0x0300);
  EXPECT_EQ(r.bx.x, XmsDriver::kRevision);
  EXPECT_EQ(r.dx.x, 0);
}

TEST_F(XmsTest, UnprovidedFunctionsAreNotImplemented) {
  // The gaps between provided functions are refused as well: 0Ch lies between the move, 0Bh, and
  // the resize, 0Fh.
  for (uint8_t function : {0x01, 0x03, 0x0C, 0x10, 0x88, 0x42}) {
    const Registers r = Call(function, 1, 1);
    EXPECT_EQ(r.ax.x, 0) << int{function};
    EXPECT_EQ(r.bx.lo(), 0x80) << int{function};
  }
}

TEST_F(XmsTest, RequestEqualToLargestFreeBlockIsGrantedAndOneMoreIsRefused) {
  Registers r = Call(0x08);
  // AX is the largest free block and DX the total; they agree throughout this test.
  EXPECT_EQ(r.ax.x, 1024);
  EXPECT_EQ(r.dx.x, 1024);
  EXPECT_EQ(r.bx.lo(), 0);

  r = Call(0x09, 1025);
  EXPECT_EQ(r.ax.x, 0);
  EXPECT_EQ(r.bx.lo(), 0xA0);

  const uint16_t small = Allocate(24);
  r = Call(0x08);
  EXPECT_EQ(r.ax.x, 1000);
  EXPECT_EQ(r.dx.x, 1000);
  EXPECT_EQ(Call(0x09, 1001).bx.lo(), 0xA0);
  const uint16_t rest = Allocate(1000);
  EXPECT_NE(rest, small);

  r = Call(0x08);
  EXPECT_EQ(r.ax.x, 0);
  EXPECT_EQ(r.dx.x, 0);
  // With nothing free, even the query reports the out-of-memory code.
  EXPECT_EQ(r.bx.lo(), 0xA0);
  EXPECT_EQ(Call(0x09, 1).bx.lo(), 0xA0);
  // Blocks of 0 KB need no memory, only a handle.
  EXPECT_EQ(Call(0x09, 0).ax.x, 1);

  EXPECT_EQ(Call(0x0A, small).ax.x, 1);
  // Only the 24 KB block was given back; the 1000 KB one is still held, and the empty block takes
  // nothing from the count.
  EXPECT_EQ(Call(0x08).ax.x, 24);
}

TEST_F(XmsTest, HandlesRunOutAndFreeRejectsUnknownHandles) {
  std::vector<uint16_t> handles;
  for (int i = 0; i < XmsDriver::kHandleCount; ++i) handles.push_back(Allocate(1));
  // Memory is left but no handle is, so the code differs from the A0h of exhausted memory.
  EXPECT_EQ(Call(0x09, 1).bx.lo(), 0xA1);
  EXPECT_EQ(Call(0x08).dx.x, 1024 - XmsDriver::kHandleCount);  // the refusal kept nothing

  EXPECT_EQ(Call(0x0A, handles[5]).ax.x, 1);
  // Zero, a handle already freed and one far out of range: freeing twice is refused like any
  // unknown handle.
  for (uint16_t bad : {uint16_t{0}, handles[5], uint16_t{0xFFFF}}) {
    const Registers r = Call(0x0A, bad);
    EXPECT_EQ(r.ax.x, 0) << bad;
    EXPECT_EQ(r.bx.lo(), 0xA2) << bad;
  }
  // The freed handle's place can be used again. The result must not be 0, which in a move means
  // conventional memory.
  EXPECT_NE(Allocate(1), 0);
}

TEST_F(XmsTest, MovesBetweenConventionalAndExtendedMemoryInBothDirections) {
  const uint16_t handle = Allocate(2);
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const FarPtr source = Buffer(0x2000, data);
  // Crosses the first kilobyte boundary of the block.
  ASSERT_EQ(Move(10, 0, Pointer(source), handle, 1020), 0);

  const FarPtr target = Buffer(0x3000, std::vector<uint8_t>(10, 0));
  ASSERT_EQ(Move(10, handle, 1020, 0, Pointer(target)), 0);
  EXPECT_EQ(Read(target, 10), data);
  // The guards are checked now because the 14-byte move below writes four bytes past the ten of
  // the target.
  ExpectGuards(target, 10);
  ExpectGuards(source, 10);

  // Only the ten bytes moved into the block: its neighbours are still zero.
  ASSERT_EQ(Move(14, handle, 1018, 0, Pointer(target)), 0);
  EXPECT_EQ(Read(target, 14), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));
}

TEST_F(XmsTest, MoveRefusesBadDescriptorsAndChangesNothing) {
  const uint16_t handle = Allocate(1);
  // Allocated and freed at once, to get a handle that was valid and no longer is.
  const uint16_t other = Allocate(1);
  ASSERT_EQ(Call(0x0A, other).ax.x, 1);
  const FarPtr buffer = Buffer(0x2000, std::vector<uint8_t>(16, 0x5A));
  const uint32_t conventional = Pointer(buffer);
  struct Case {
    const char* what;
    uint32_t length;
    uint16_t source_handle;
    uint32_t source_offset;
    uint16_t target_handle;
    uint32_t target_offset;
    uint8_t error;
  };
  // An offset beyond the block has its own code, A4h or A6h, while a range that starts inside and
  // runs out is A7h: 1016 + 16 = 1032 passes 1024. FFFFFFFEh is FFFF:FFFE, linear 10FFEEh, and 32
  // bytes from there pass the end of memory at 110000h.
  const Case cases[] = {
      {"odd length", 15, 0, conventional, handle, 0, 0xA7},
      {"freed source handle", 16, other, 0, 0, conventional, 0xA3},
      {"unknown source handle", 16, 999, 0, 0, conventional, 0xA3},
      {"source offset past the block", 16, handle, 1026, 0, conventional, 0xA4},
      {"freed target handle", 16, 0, conventional, other, 0, 0xA5},
      {"target offset past the block", 16, 0, conventional, handle, 2048, 0xA6},
      {"source range past the block end", 16, handle, 1016, 0, conventional, 0xA7},
      {"target range past the block end", 16, 0, conventional, handle, 1010, 0xA7},
      {"conventional range past the address space", 32, 0, 0xFFFFFFFEu, handle, 0, 0xA7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Move(c.length, c.source_handle, c.source_offset, c.target_handle, c.target_offset),
              c.error)
        << c.what;
  }
  // Nothing reached the block or the buffer.
  const FarPtr check = Buffer(0x3000, std::vector<uint8_t>(1024, 0x11));
  // The buffer starts out as 11h, so the zeros expected must have come from the block.
  ASSERT_EQ(Move(1024, handle, 0, 0, Pointer(check)), 0);
  EXPECT_EQ(Read(check, 1024), std::vector<uint8_t>(1024, 0));
  EXPECT_EQ(Read(buffer, 16), std::vector<uint8_t>(16, 0x5A));
  ExpectGuards(buffer, 16);
}

TEST_F(XmsTest, OverlappingMovesInOneBlockBehaveLikeMemmove) {
  const uint16_t handle = Allocate(1);
  const FarPtr buffer = Buffer(0x2000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  ASSERT_EQ(Move(12, 0, Pointer(buffer), handle, 0), 0);
  // Bytes 0 to 7 go to 4 to 11. Copying upwards byte by byte would read bytes 4 to 7 after
  // overwriting them and repeat 0 to 3.
  ASSERT_EQ(Move(8, handle, 0, handle, 4), 0);  // forward, overlapping
  ASSERT_EQ(Move(12, handle, 0, 0, Pointer(buffer)), 0);
  EXPECT_EQ(Read(buffer, 12), (std::vector<uint8_t>{0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7}));
  // The other direction, where copying downwards would spoil the source; bytes 10 and 11 lie
  // beyond the target and keep 6 and 7.
  ASSERT_EQ(Move(8, handle, 4, handle, 2), 0);  // backward, overlapping
  ASSERT_EQ(Move(12, handle, 0, 0, Pointer(buffer)), 0);
  EXPECT_EQ(Read(buffer, 12), (std::vector<uint8_t>{0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 6, 7}));
  ExpectGuards(buffer, 12);
}

TEST_F(XmsTest, ReallocateKeepsContentsAndRefusesGrowthBeyondFreeMemory) {
  const uint16_t handle = Allocate(1);
  std::vector<uint8_t> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  const FarPtr buffer = Buffer(0x2000, data);
  ASSERT_EQ(Move(1024, 0, Pointer(buffer), handle, 0), 0);

  ASSERT_EQ(Call(0x0F, handle, 3).ax.x, 1);
  EXPECT_EQ(Call(0x08).dx.x, 1021);
  // 3070 + 2 = 3072, exactly 3 KB. The first kilobyte, compared at the end, is not touched.
  EXPECT_EQ(Move(2, 0, Pointer(buffer), handle, 3070), 0);  // the new end is reachable

  // The block's own 3 KB and the 1021 free make 1024, so 1025 is one too many; the refusal must
  // leave the block's size as it was.
  Registers r = Call(0x0F, handle, 1025);
  EXPECT_EQ(r.ax.x, 0);
  EXPECT_EQ(r.bx.lo(), 0xA0);
  EXPECT_EQ(Call(0x08).dx.x, 1021);
  ASSERT_EQ(Call(0x0F, handle, 1024).ax.x, 1);  // all memory, the block's own included
  EXPECT_EQ(Call(0x08).dx.x, 0);

  ASSERT_EQ(Call(0x0F, handle, 1).ax.x, 1);
  EXPECT_EQ(Call(0x08).dx.x, 1023);
  // Offset 1024 equals the block's size and still counts as a valid offset, so the error is the
  // range's A7h and not A4h.
  EXPECT_EQ(Move(2, handle, 1024, 0, Pointer(buffer)), 0xA7);  // the shrunk block ends at 1 KB
  const FarPtr back = Buffer(0x3000, std::vector<uint8_t>(1024, 0));
  ASSERT_EQ(Move(1024, handle, 0, 0, Pointer(back)), 0);
  // The first kilobyte has come through two growths, a refused one and a shrink.
  EXPECT_EQ(Read(back, 1024), data);
  ExpectGuards(back, 1024);

  r = Call(0x0F, 42, 1);
  EXPECT_EQ(r.ax.x, 0);
  EXPECT_EQ(r.bx.lo(), 0xA2);
}

class NoXmsTest : public XmsTest {
 protected:
  NoXmsTest() : XmsTest(0) {}
};

TEST_F(NoXmsTest, SizeZeroInstallsNothing) {
  EXPECT_FALSE(driver_->installed());
  // This AL comes from the DOS handler, as the count below confirms: nothing was put in front of
  // it.
  EXPECT_EQ(Multiplex(0x4300).ax.lo(), 0x00);
  EXPECT_EQ(dos_calls_, 1);
  EXPECT_FALSE(machine_.IsBound(driver_->entry_point()));
}

// Uses no fixture, because the driver has to end inside the test while the machine lives on.
TEST(XmsDriverLifetime, DestroyingTheDriverGivesInt2FhBack) {
  Machine machine;
  const FarPtr dos = MakeFar(0x0070, 0x0040);
  machine.BindRegisterProcedure(dos, [](Registers& r) { r.ax.set_lo(0); });
  machine.SetVector(0x2F, dos);
  {
    XmsDriver driver(machine, 64);
    EXPECT_NE(machine.Vector(0x2F), dos);
  }
  EXPECT_EQ(machine.Vector(0x2F), dos);
  // A procedure left bound here could still be called after its driver was gone.
  EXPECT_FALSE(machine.IsBound(MakeFar(layout::kXmsDriverSegment, 0)));
}

}  // namespace
}  // namespace platform::xms
