// The 8-byte cells and fixed-width texts of the shared records.
#include <gtest/gtest.h>

#include <cstring>

#include "records/data_cell.h"
#include "records/record_text.h"

namespace qv::workarea {
namespace {

TEST(DataCellTest, NumberTextAndReferenceFormsAreToldApart) {
  const DataCell number = NumberCell(-2.5f);
  EXPECT_TRUE(IsNumber(number));
  EXPECT_FALSE(IsColumnReference(number));
  EXPECT_EQ(RealOf(number), -2.5f);
  const uint8_t expected_number[8] = {0, 0, 0, 0, 0x00, 0x00, 0x20, 0xC0};
  EXPECT_EQ(std::memcmp(number.bytes, expected_number, 8), 0);

  const DataCell text = TextCell("abcdefghij");
  EXPECT_FALSE(IsNumber(text));
  EXPECT_EQ(TextOf(text), "abcdefgh");  // cut to the cell, no terminator when full

  const DataCell reference = ColumnReferenceCell(7);
  EXPECT_TRUE(IsColumnReference(reference));
  EXPECT_FALSE(IsNumber(reference));
  EXPECT_EQ(ReferencedColumn(reference), 7);

  // An empty operand is the constant 0.0.
  const Operand empty{};
  EXPECT_FALSE(IsVariableName(empty));
  EXPECT_TRUE(IsNumber(empty));
  EXPECT_EQ(RealOf(empty), 0.0f);
  EXPECT_TRUE(IsVariableName(TextCell("x")));
}

TEST(RecordTextTest, ShortTextsArePaddedAndOldContentCleared) {
  char field[8];
  std::memset(field, 'Z', sizeof field);
  SetFieldText(field, "ab");
  EXPECT_EQ(std::memcmp(field, "ab\0\0\0\0\0\0", 8), 0);
  EXPECT_EQ(FieldText(field), "ab");
  SetFieldText(field, "");
  EXPECT_EQ(FieldText(field), "");
}

}  // namespace
}  // namespace qv::workarea
