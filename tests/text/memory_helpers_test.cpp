/*
 * Checks the helpers that clear, copy and shift data in the machine's memory, and the conversions
 * between REAL, 16-bit integer and character. The memory tests write a known pattern at one fixed
 * address, call a helper and compare the whole stretch, with marker bytes or a further word
 * showing whether the helper went beyond its range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/machine/machine.h"
#include "text/conversion.h"
#include "text/move_down.h"
#include "text/move_word.h"
#include "text/real.h"

namespace qv::text {
namespace {

constexpr platform::FarPtr kAt = platform::MakeFar(0x2000, 0x0010);

void Put(platform::Memory& memory, platform::FarPtr at, const std::vector<uint8_t>& bytes) {
  auto span = memory.Bytes(at, static_cast<uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), span.begin());
}

// Returns a copy, so later changes to the memory do not alter a result already taken.
std::vector<uint8_t> Get(platform::Memory& memory, platform::FarPtr at, uint32_t length) {
  auto span = memory.Bytes(at, length);
  return {span.begin(), span.end()};
}

TEST(MoveWord, ClearsAndCopiesForwardWithinTheirBytes) {
  platform::Machine machine;
  auto& memory = machine.memory();
  Put(memory, kAt, {0xEE, 1, 2, 3, 4, 5, 6, 0xEE});
  ClearBytes(memory, kAt.Plus(2), 3);
  EXPECT_EQ(Get(memory, kAt, 8), (std::vector<uint8_t>{0xEE, 1, 0, 0, 0, 5, 6, 0xEE}));

  Put(memory, kAt, {0xEE, 1, 2, 3, 4, 5, 6, 0xEE});
  CopyBytes(memory, kAt.Plus(4), kAt.Plus(1), 3);
  EXPECT_EQ(Get(memory, kAt, 8), (std::vector<uint8_t>{0xEE, 1, 2, 3, 1, 2, 3, 0xEE}));

  // Forward from the lowest address: a target just above its source repeats
  // the first byte.
  Put(memory, kAt, {0xEE, 1, 2, 3, 4, 5, 6, 0xEE});
  CopyBytes(memory, kAt.Plus(2), kAt.Plus(1), 5);
  EXPECT_EQ(Get(memory, kAt, 8), (std::vector<uint8_t>{0xEE, 1, 1, 1, 1, 1, 1, 0xEE}));

  // A length of 0 must change nothing: the bytes of the overlapping copy are still there.
  CopyBytes(memory, kAt, kAt.Plus(1), 0);
  ClearBytes(memory, kAt, 0);
  EXPECT_EQ(Get(memory, kAt, 2), (std::vector<uint8_t>{0xEE, 1}));
}

TEST(MoveDown, ShiftWordsFreesTheFirstWordAndOverwritesTheOneAfter) {
  platform::Machine machine;
  auto& memory = machine.memory();
  for (uint16_t i = 0; i < 5; ++i) memory.SetWord(kAt.Plus(2 * i), i + 1);
  // Words 0 to 2 move up to 1 to 3, so 1 2 3 4 5 becomes 1 1 2 3 5: the 4 is lost and word 0 keeps
  // its old value.
  ShiftWords(memory, kAt, 3);
  std::vector<uint16_t> words;
  for (uint16_t i = 0; i < 5; ++i) words.push_back(memory.Word(kAt.Plus(2 * i)));
  EXPECT_EQ(words, (std::vector<uint16_t>{1, 1, 2, 3, 5}));

  ShiftWords(memory, kAt, 0);
  EXPECT_EQ(memory.Word(kAt.Plus(2)), 1);
}

TEST(Real, ConvertsBetweenRealAndSixteenBits) {
  EXPECT_EQ(IntegerToReal(-32768), -32768.0f);
  EXPECT_EQ(IntegerToReal(7), 7.0f);
  const std::vector<std::pair<float, int16_t>> cases = {
      {3.9f, 3},          {-3.9f, -3},      {32766.9f, 32766},
      {40000.0f, 32766},  {-1e30f, -32766}, {std::numeric_limits<float>::infinity(), 32766},
      {std::nanf(""), 0}, {-0.5f, 0},
  };
  // Fractions are cut towards zero, values too large stop at 32766 or -32766, and NaN gives 0.
  for (const auto& [value, whole] : cases) EXPECT_EQ(RealToInteger(value), whole) << value;
  // Only the low byte counts: 0x41 is 'A', and the 0x12 above it is dropped.
  EXPECT_EQ(CharOf(0x1241), 'A');
}

}  // namespace
}  // namespace qv::text
