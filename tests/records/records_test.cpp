// The 8-byte cells and fixed-width texts of the shared records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/dos/psp.h"
#include "records/data_cell.h"
#include "records/program_prefix.h"
#include "records/record_text.h"

namespace qv::workarea {
namespace {

TEST(DataCellTest, NumberTextAndReferenceFormsAreToldApart) {
  const records::DataCell number = records::NumberCell(-2.5f);
  EXPECT_TRUE(records::IsNumber(number));
  EXPECT_FALSE(records::IsColumnReference(number));
  EXPECT_EQ(records::RealOf(number), -2.5f);
  // A number keeps its first four bytes zero and holds an IEEE single, low byte first, in the last
  // four: -2.5 is 0xC0200000, so the cell ends 00 00 20 C0.
  const uint8_t expected_number[8] = {0, 0, 0, 0, 0x00, 0x00, 0x20, 0xC0};
  EXPECT_EQ(std::memcmp(number.bytes, expected_number, 8), 0);

  const records::DataCell text = records::TextCell("abcdefghij");
  EXPECT_FALSE(records::IsNumber(text));
  EXPECT_EQ(records::TextOf(text), "abcdefgh");  // cut to the cell, no terminator when full

  const records::DataCell reference = records::ColumnReferenceCell(7);
  EXPECT_TRUE(records::IsColumnReference(reference));
  EXPECT_FALSE(records::IsNumber(reference));
  EXPECT_EQ(records::ReferencedColumn(reference), 7);

  // An empty operand is the constant 0.0.
  const records::Operand empty{};
  EXPECT_FALSE(records::IsVariableName(empty));
  EXPECT_TRUE(records::IsNumber(empty));
  EXPECT_EQ(records::RealOf(empty), 0.0f);
  // One letter of text is enough to make an operand a variable name.
  EXPECT_TRUE(records::IsVariableName(records::TextCell("x")));
}

TEST(RecordTextTest, ShortTextsArePaddedAndOldContentCleared) {
  char field[8];
  // The fill makes leftovers visible: a setter that wrote just a and b would leave six Z bytes
  // behind, which the eight-byte compare below catches.
  std::memset(field, 'Z', sizeof field);
  records::SetFieldText(field, "ab");
  EXPECT_EQ(std::memcmp(field, "ab\0\0\0\0\0\0", 8), 0);
  EXPECT_EQ(records::FieldText(field), "ab");
  // The field still holds ab here, so an empty text has to wipe it, not leave it unchanged.
  records::SetFieldText(field, "");
  EXPECT_EQ(records::FieldText(field), "");
}

// The package reads the prefixes DOS builds: its offsets are the platform's.
TEST(ProgramPrefixTest, OffsetsAreThoseOfThePrefixDosBuilds) {
  using platform::dos::ProgramSegmentPrefix;
  EXPECT_EQ(records::kPrefixParagraphs * 16u, sizeof(ProgramSegmentPrefix));
  EXPECT_EQ(records::kPrefixEnvironmentOffset, offsetof(ProgramSegmentPrefix, environment));
  EXPECT_EQ(records::kPrefixFirstFcbOffset, offsetof(ProgramSegmentPrefix, fcb1));
  EXPECT_EQ(records::kPrefixSecondFcbOffset, offsetof(ProgramSegmentPrefix, fcb2));
  EXPECT_EQ(records::kPrefixCommandTailOffset, offsetof(ProgramSegmentPrefix, tail_length));
}

}  // namespace
}  // namespace qv::workarea
