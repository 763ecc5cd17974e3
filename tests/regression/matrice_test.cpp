#include "regression/matrice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"

namespace qv::regression {
namespace {

// 1 + 2^-12 squared is 1 + 2^-11 + 2^-24, which rounds to 1 + 2^-11: a fused
// multiply-subtract would leave -2^-24 where rounding the product first leaves 0.
TEST(MatriceTest, SubtractScaledRoundsTheProductBeforeSubtracting) {
  const float s = 1.0f + std::ldexp(1.0f, -12);
  std::vector<float> a{1.0f + std::ldexp(1.0f, -11), 5.0f};
  std::vector<float> b{s, 2.0f};
  SubtractScaled(RealArray(a.data()), RealArray(a.data()), RealArray(b.data()), s, 2);
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_EQ(a[1], 5.0f - 2.0f * s);
}

// Accumulating in single precision from the first element: 1e8 + 1 is 1e8 in
// REAL, so the sum is 0; a wider accumulator or another order gives 1.
TEST(MatriceTest, DotProductAccumulatesInSinglePrecisionInOrder) {
  std::vector<float> a{1.0e8f, 1.0f, -1.0e8f};
  std::vector<float> ones{1.0f, 1.0f, 1.0f};
  EXPECT_EQ(DotProduct(RealArray(a.data()), RealArray(ones.data()), 3), 0.0f);
  std::vector<float> b{2.0f, -3.0f, 0.5f};
  EXPECT_EQ(DotProduct(RealArray(b.data()), RealArray(b.data()), 3), 13.25f);
  EXPECT_EQ(DotProduct(RealArray(b.data()), RealArray(b.data()), 0), 0.0f);
}

// The kernels work in place on REALs in emulated memory at an address that
// is even but not a multiple of four, and touch nothing beyond the length.
TEST(MatriceTest, KernelsWorkInEmulatedMemoryWithinTheirLength) {
  platform::Machine machine;
  auto& memory = machine.memory();
  const platform::FarPtr guard_before = platform::MakeFar(0x2000, 0x0000);
  const platform::FarPtr at = platform::MakeFar(0x2000, 0x0002);
  const platform::FarPtr guard_after = platform::MakeFar(0x2000, 0x000E);
  memory.Fill(guard_before, 2, 0xEE);
  memory.Fill(guard_after, 4, 0xEE);
  const RealArray x = RealArray::In(memory, at, 3);
  x.Set(0, 1.5f);
  x.Set(1, -2.0f);
  x.Set(2, 4.0f);
  std::vector<float> ones{1.0f, 1.0f, 1.0f, 1.0f};

  ScaleVector(x, x, 2.0f, 3);
  EXPECT_EQ(x.Get(0), 3.0f);
  EXPECT_EQ(x.Get(1), -4.0f);
  EXPECT_EQ(x.Get(2), 8.0f);
  SubtractScaled(x, x, RealArray(ones.data()), 0.5f, 3);
  EXPECT_EQ(x.Get(0), 2.5f);
  EXPECT_EQ(x.Get(2), 7.5f);
  EXPECT_EQ(DotProduct(x, RealArray(ones.data()), 3), 2.5f - 4.5f + 7.5f);
  ScaleVector(x, x, 9.0f, 0);
  EXPECT_EQ(x.Get(0), 2.5f);

  for (uint16_t i = 0; i < 2; ++i) EXPECT_EQ(memory.Byte(guard_before.Plus(i)), 0xEE);
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(memory.Byte(guard_after.Plus(i)), 0xEE);
}

TEST(MatriceTest, ArraysOutsideTheAddressSpaceAreMachineFaults) {
  platform::Machine machine;
  EXPECT_THROW(RealArray::In(machine.memory(), platform::MakeFar(0xFFFF, 0xFFF0), 9),
               platform::MachineFault);
}

}  // namespace
}  // namespace qv::regression
