/*
 * Checks the emulated real-mode machine from the bottom up: far addresses and bounds-checked
 * memory, then procedures bound at addresses, interrupts and registers, and last the image helpers
 * built on these. Procedures are C++ closures bound to a far address and reached by a far call or
 * through an interrupt vector, which is itself a far pointer held in the machine's memory. Each
 * test makes its own machine or catalog, so no state passes between tests.
 */
#include "platform/machine/machine.h"

#include <gtest/gtest.h>

#include "platform/machine/image.h"

namespace platform {
namespace {

// Packed so the fields lie at offsets 0, 2 and 6, as the byte checks below assume; default
// alignment would move dword to offset 4.
struct __attribute__((packed)) Sample {
  uint16_t word;
  uint32_t dword;
  FarPtr pointer;
};
static_assert(sizeof(Sample) == 10);

TEST(Machine, FarPointersAddressRealModeMemory) {
  EXPECT_EQ(MakeFar(0x1234, 0x0010).Linear().value, 0x12350u);
  // 0xFFFF0 + 0xFFFF = 0x10FFEF: the sum does not wrap at 1 MB.
  EXPECT_EQ(MakeFar(0xFFFF, 0xFFFF).Linear().value, 0x10FFEFu);
  EXPECT_TRUE(kNil.IsNil());
  // Only the offset moves, modulo 64 KB: 0xFFFE + 4 gives 0x0002 with no carry into the segment.
  EXPECT_EQ(MakeFar(0x2000, 0xFFFE).Plus(4), MakeFar(0x2000, 0x0002));

  Machine m;
  auto& s = m.memory().At<Sample>(MakeFar(0x1000, 3));
  s.word = 0xBEEF;
  s.pointer = MakeFar(0xA000, 0x0004);
  // The same bytes seen through another segment:offset pair.
  EXPECT_EQ(m.memory().Word(MakeFar(0x1000 - 1, 0x13)), 0xBEEF);
  EXPECT_EQ(m.memory().Byte(MakeFar(0x1000, 9)), 0x04);  // offset word first
  EXPECT_EQ(m.memory().Pointer(MakeFar(0x1000, 9)), MakeFar(0xA000, 4));
}

TEST(Machine, AccessOutsideTheAddressSpaceFaults) {
  Machine m;
  // 0x10FFEF + 0x11 ends exactly at 0x110000, the last end allowed; one byte more faults.
  EXPECT_NO_THROW(m.memory().Bytes(MakeFar(0xFFFF, 0xFFFF), 0x11));
  EXPECT_THROW(m.memory().Bytes(MakeFar(0xFFFF, 0xFFFF), 0x12), MachineFault);
  EXPECT_NO_THROW(m.memory().At<Sample>(MakeFar(0xFFFF, 0xFFFF)));
  EXPECT_THROW(m.memory().At<Sample[2]>(MakeFar(0xFFFF, 0xFFFF)), MachineFault);
  EXPECT_THROW(m.memory().Bytes(LinearAddress{Memory::kSize}, 1), MachineFault);
  // A length this large would wrap a 32-bit sum of start and length to 0xFFFF, which looks in
  // range.
  EXPECT_THROW(m.memory().Bytes(MakeFar(0x1000, 0), 0xFFFFFFFFu), MachineFault);
}

TEST(Machine, FarCallsRunBoundProceduresOnly) {
  Machine m;
  const FarPtr at = MakeFar(0x3000, 0x10);
  m.Bind<void(FarPtr&, uint16_t)>(
      at, [](FarPtr& address, uint16_t size) { address = MakeFar(size, 0); });
  FarPtr result = kNil;
  m.FarCall<void(FarPtr&, uint16_t)>(at, result, uint16_t{0x55});
  EXPECT_EQ(result, MakeFar(0x55, 0));

  EXPECT_THROW(m.FarCall<void(FarPtr&, uint16_t)>(at.Plus(1), result, uint16_t{1}), MachineFault);
  // The address is bound, but to another signature, so the call faults.
  EXPECT_THROW(m.FarCall<int()>(at), MachineFault);

  // The range excludes its end: 0x10 bytes from 0x30000 stop just short of the procedure at
  // 0x30010.
  m.UnbindRange(MakeFar(0x3000, 0).Linear(), 0x10);
  EXPECT_TRUE(m.IsBound(at));
  m.UnbindRange(MakeFar(0x3000, 0).Linear(), 0x11);
  EXPECT_FALSE(m.IsBound(at));
}

TEST(Machine, ProcedureSurvivesUnbindingDuringItsOwnCall) {
  Machine m;
  const FarPtr at = MakeFar(0x3000, 0);
  auto state = std::make_shared<int>(41);
  m.Bind<int()>(at, [&m, at, state] {
    m.UnbindRange(at.Linear(), 16);
    return *state + 1;  // the closure must still be alive here
  });
  // Leaves the bound closure as the owner of the value, so unbinding could destroy it mid-call.
  state.reset();
  EXPECT_EQ(m.FarCall<int()>(at), 42);
  EXPECT_FALSE(m.IsBound(at));
}

TEST(Machine, InterruptsFollowTheVectorTableAndChain) {
  Machine m;
  EXPECT_THROW(
      {
        Registers r;
        m.Interrupt(0x60, r);
      },
      MachineFault);

  const FarPtr first = MakeFar(0x0100, 0), second = MakeFar(0x0100, 2);
  m.BindRegisterProcedure(first, [](Registers& r) { r.ax.x = 1; });
  m.SetVector(0x60, first);
  // A second handler hooks the vector and chains to the one it replaced.
  const FarPtr previous = m.Vector(0x60);
  // previous is captured by value before the vector changes; looking the vector up inside the
  // handler would find the handler itself and recurse.
  m.BindRegisterProcedure(second, [&m, previous](Registers& r) {
    m.FarCall<RegisterProcedure>(previous, r);
    r.bx.x = 2;
  });
  m.SetVector(0x60, second);
  // Vectors are four bytes each, so 0x60 lies at 0x60 * 4 = 0x180.
  EXPECT_EQ(m.memory().Pointer(MakeFar(0, 0x180)), second);

  Registers r;
  m.Interrupt(0x60, r);
  EXPECT_EQ(r.ax.x, 1);
  EXPECT_EQ(r.bx.x, 2);
}

TEST(Machine, RegistersHaveByteHalvesAndCarry) {
  Registers r;
  r.ax.x = 0x4C07;
  EXPECT_EQ(r.ax.hi(), 0x4C);
  EXPECT_EQ(r.ax.lo(), 0x07);
  r.ax.set_lo(0xFF);
  EXPECT_EQ(r.ax.x, 0x4CFF);
  r.set_carry(true);
  EXPECT_TRUE(r.carry());
  r.set_carry(false);
  EXPECT_EQ(r.flags, 0);
}

TEST(ImageSpace, ReservesZeroedEvenBytesInsideTheImage) {
  Machine m;
  // Filled with a nonzero byte first, so the zero read below shows that Reserve clears what it
  // hands out.
  m.memory().Fill(MakeFar(0x2010, 0), 64, 0xAA);
  ImageSpace space(m, 0x2000, 2);  // 32 bytes
  FarPtr a = space.Reserve(3);
  FarPtr b = space.Reserve(4);
  EXPECT_EQ(a.Linear().value, 0x20100u);
  EXPECT_EQ(b.Linear().value, 0x20104u);
  EXPECT_EQ(m.memory().Byte(b), 0);
  // The 3 bytes round up to 4, so 8 are used, and the end at 0x20108 rounds up to the next
  // paragraph.
  EXPECT_EQ(space.EndSegment(), 0x2011);
  FarPtr code = space.BindProcedure<int()>([] { return 7; });
  EXPECT_EQ(m.FarCall<int()>(code), 7);
  EXPECT_THROW(space.Reserve(40), MachineFault);
}

TEST(ImageCatalog, FindsImagesByNameInAnyCase) {
  ImageCatalog catalog;
  catalog.Add({"QvInitiate", "QVINITIA.EXE", 100, nullptr});
  ASSERT_NE(catalog.Find("QVINITIATE"), nullptr);
  EXPECT_EQ(catalog.Find("qvinitiate")->paragraphs, 100);
  EXPECT_EQ(catalog.Find("QvInit"), nullptr);
  // A later image of the name takes the earlier one's place.
  catalog.Add({"QvInitiate", "QVTEST.EXE", 200, nullptr});
  EXPECT_EQ(catalog.images().size(), 1u);
  EXPECT_EQ(catalog.Find("QvInitiate")->paragraphs, 200);
  // In any case of the name too, as Find finds it.
  catalog.Add({"QVINITIATE", "QVTEST2.EXE", 300, nullptr});
  EXPECT_EQ(catalog.images().size(), 1u);
  EXPECT_EQ(catalog.Find("QvInitiate")->paragraphs, 300);
}

}  // namespace
}  // namespace platform
