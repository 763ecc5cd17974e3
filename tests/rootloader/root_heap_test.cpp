/*
 * Checks the paragraph heap by its addresses and free counts. Sizes are rounded up to 16-byte
 * paragraphs, the lowest fitting gap is used first, and neighbouring free blocks merge, so the
 * order of the calls decides each expected address.
 */
#include "platform/rootloader/root_heap.h"

#include <gtest/gtest.h>

#include "platform/machine/memory.h"

namespace platform::rootloader {
namespace {

TEST(RootHeap, GivesParagraphBlocksUntilFullAndCoalescesWhatComesBack) {
  RootHeap heap(0x2000, 10);
  FarPtr a = heap.Allocate(1);   // one paragraph
  FarPtr b = heap.Allocate(17);  // two
  FarPtr c = heap.Allocate(0);   // still one
  EXPECT_EQ(a, MakeFar(0x2000, 0));
  EXPECT_EQ(b, MakeFar(0x2001, 0));
  EXPECT_EQ(c, MakeFar(0x2003, 0));
  EXPECT_EQ(heap.FreeBytes(), 6u * 16u);
  EXPECT_TRUE(heap.Allocate(7 * 16).IsNil());  // exhausted: NIL, nothing taken
  EXPECT_EQ(heap.FreeBytes(), 6u * 16u);

  heap.Deallocate(b, 17);
  EXPECT_TRUE(b.IsNil());
  heap.Deallocate(a, 1);
  // a and b merge into three paragraphs at the bottom.
  EXPECT_EQ(heap.LargestFreeBytes(), 6u * 16u);
  // Three paragraphs fit exactly into the gap a and b left at 0x2000; had the two not merged, d
  // would start at 0x2004.
  FarPtr d = heap.Allocate(3 * 16);
  EXPECT_EQ(d, MakeFar(0x2000, 0));
  heap.Deallocate(c, 0);
  heap.Deallocate(d, 48);
  EXPECT_EQ(heap.LargestFreeBytes(), 10u * 16u);
}

TEST(RootHeap, RefusesToFreeWhatItNeverGave) {
  RootHeap heap(0x2000, 4);
  FarPtr a = heap.Allocate(16);
  FarPtr inside = a.Plus(2);
  EXPECT_THROW(heap.Deallocate(inside, 16), MachineFault);
  FarPtr stranger = MakeFar(0x3000, 0);
  EXPECT_THROW(heap.Deallocate(stranger, 16), MachineFault);
  heap.Deallocate(a, 16);
  // A copy of the address is needed because Deallocate sets the caller's pointer to NIL.
  FarPtr again = MakeFar(0x2000, 0);
  EXPECT_THROW(heap.Deallocate(again, 16), MachineFault);  // freed twice
}

}  // namespace
}  // namespace platform::rootloader
