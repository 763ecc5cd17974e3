#include "regression/matrice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"

namespace qv::regression {
namespace {

// Accumulating from the first element, in double precision: 1e17 + 1 is
// 1e17 in double, so the sum is 0; another order gives 1.
TEST(MatriceTest, DotProductAccumulatesInOrder) {
  std::vector<double> a{1.0e17, 1.0, -1.0e17};
  std::vector<double> ones{1.0, 1.0, 1.0};
  EXPECT_EQ(DotProduct(DoubleArray(a.data()), DoubleArray(ones.data()), 3), 0.0);
  // 1e8 + 1 kept: no REAL accumulator.
  std::vector<double> b{1.0e8, 1.0, -1.0e8};
  EXPECT_EQ(DotProduct(DoubleArray(b.data()), DoubleArray(ones.data()), 3), 1.0);
  EXPECT_EQ(DotProduct(DoubleArray(b.data()), DoubleArray(b.data()), 0), 0.0);
}

// The kernels work in place on doubles in emulated memory at an address
// that is even but not a multiple of eight, and touch nothing beyond the
// length.
TEST(MatriceTest, KernelsWorkInEmulatedMemoryWithinTheirLength) {
  platform::Machine machine;
  auto& memory = machine.memory();
  const platform::FarPtr guard_before = platform::MakeFar(0x2000, 0x0000);
  const platform::FarPtr at = platform::MakeFar(0x2000, 0x0002);
  const platform::FarPtr guard_after = platform::MakeFar(0x2000, 0x001A);
  memory.Fill(guard_before, 2, 0xEE);
  memory.Fill(guard_after, 4, 0xEE);
  const DoubleArray x = DoubleArray::In(memory, at, 3);
  x.Set(0, 1.5);
  x.Set(1, -2.0);
  x.Set(2, 4.0);
  std::vector<double> ones{1.0, 1.0, 1.0, 1.0};

  SubtractScaled(x, x, DoubleArray(ones.data()), 0.5, 3);
  EXPECT_EQ(x.Get(0), 1.0);
  EXPECT_EQ(x.Get(1), -2.5);
  EXPECT_EQ(x.Get(2), 3.5);
  EXPECT_EQ(DotProduct(x, DoubleArray(ones.data()), 3), 1.0 - 2.5 + 3.5);
  SubtractScaled(x, x, DoubleArray(ones.data()), 9.0, 0);
  EXPECT_EQ(x.Get(0), 1.0);
  EXPECT_EQ(x.From(2).Get(0), 3.5);

  for (uint16_t i = 0; i < 2; ++i) EXPECT_EQ(memory.Byte(guard_before.Plus(i)), 0xEE);
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(memory.Byte(guard_after.Plus(i)), 0xEE);
}

TEST(MatriceTest, ArraysOutsideTheAddressSpaceAreMachineFaults) {
  platform::Machine machine;
  EXPECT_THROW(DoubleArray::In(machine.memory(), platform::MakeFar(0xFFFF, 0xFFF0), 5),
               platform::MachineFault);
}

}  // namespace
}  // namespace qv::regression
