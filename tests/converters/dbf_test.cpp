// QVDBF: the dBASE header, field descriptors and their types, and records.
#include <gtest/gtest.h>

#include <cstring>

#include "converters/converter_fixture.h"

namespace qv::converters::testing {
namespace {

using DbfTest = ConverterFixture;

const std::vector<DbfField> kPeople = {{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"PAID", 'L', 1}};

TEST_F(DbfTest, FieldTypesDeclareTheKindsAndRecordsBecomeObservations) {
  DbfFile file(kPeople);
  // The decimal comma of 1,5 is read as a point, and a NAME field of 10 characters gives a text of
  // 8.
  file.Add({"Smith", "42", "T"}).Add({"Jones", "7", "F"}, '*').Add({"Brown", "1,5", "?"});
  WriteFile("PEOPLE.DBF", file.Bytes());
  const Outcome out = Import("QVDBF", "PEOPLE.DBF");
  EXPECT_EQ(out.results, std::vector<int>{0});
  // Text and logical fields become text columns, numbered 513 and 514 here; numeric ones count
  // from 1 by themselves.
  EXPECT_EQ(out.columns,
            (std::vector<Column>{{"NAME", 513, true}, {"AGE", 1, false}, {"PAID", 514, true}}));
  // The deleted record is passed over; blanks of a text field are kept.
  EXPECT_EQ(out.rows, (Rows{{"'Smith   '", "42", "'T'"}, {"'Brown   '", "1.5", "'?'"}}));
  EXPECT_EQ(out.observations, 2);
  EXPECT_TRUE(out.guards_intact);
}

TEST_F(DbfTest, ABlankNumberFieldRejectsItsRecord) {
  DbfFile file(kPeople);
  file.Add({"Smith", "42", "T"}).Add({"Jones", "", "F"}).Add({"Brown", "3", "T"});
  WriteFile("P.DBF", file.Bytes());
  const Outcome out = Import("QVDBF", "P.DBF");
  EXPECT_EQ(out.rows, (Rows{{"'Smith   '", "42", "'T'"}, {"'Brown   '", "3", "'T'"}}));
  // The message shows the record's own text: the 8 blanks between Jones and F are the 5 that fill
  // NAME up to 10 and the 3 of the empty AGE.
  EXPECT_EQ(out.errors, "????  Jones        F\r\n");
}

TEST_F(DbfTest, NamesAreTheirFirstEightCharactersAndMayNotRepeat) {
  // Both names are cut to CUSTOMER, so the file is refused and no column is declared.
  DbfFile file({{"CUSTOMERID", 'N', 4}, {"CUSTOMERNO", 'N', 4}});
  file.Add({"1", "2"});
  WriteFile("CUST.DBF", file.Bytes());
  const Outcome out = Import("QVDBF", "CUST.DBF");
  EXPECT_EQ(out.errors, "M86:\r\nM85:C:\\CUST.DBF\r\n");
  EXPECT_TRUE(out.columns.empty());
  EXPECT_EQ(out.observations, 0);
}

// A memo field keeps its end, where a character field keeps its first eight: 0000000123 becomes
// 00000123.
TEST_F(DbfTest, AMemoFieldGivesItsLastEightCharacters) {
  DbfFile file({{"ID", 'N', 2}, {"NOTES", 'M', 10}});
  file.Add({"1", "0000000123"});
  WriteFile("MEMO.DBF", file.Bytes());
  const Outcome out = Import("QVDBF", "MEMO.DBF");
  EXPECT_EQ(out.rows, (Rows{{"1", "'00000123'"}}));
}

// The first file fixes names and types for the later calls of the same run. B has another order, a
// shorter NAME and an EXTRA field, which is ignored; C is refused since its AGE is text; D passes
// because F can hold a number as N does.
TEST_F(DbfTest, LaterFilesAreMatchedByNameAndTheirTypesChecked) {
  DbfFile first(kPeople);
  first.Add({"Smith", "42", "T"});
  WriteFile("A.DBF", first.Bytes());
  DbfFile reordered({{"PAID", 'L', 1}, {"AGE", 'N', 2}, {"NAME", 'C', 6}, {"EXTRA", 'N', 1}});
  reordered.Add({"F", "9", "Jones", "5"});
  WriteFile("B.DBF", reordered.Bytes());
  DbfFile text_age({{"NAME", 'C', 10}, {"AGE", 'C', 3}, {"PAID", 'L', 1}});
  text_age.Add({"Brown", "30", "T"});
  WriteFile("C.DBF", text_age.Bytes());
  DbfFile float_age({{"NAME", 'C', 10}, {"AGE", 'F', 5}, {"PAID", 'L', 1}});
  float_age.Add({"Green", "51.5", "F"});
  WriteFile("D.DBF", float_age.Bytes());
  const Outcome out = Import({{"QVDBF", "C:\\A.DBF"},
                              {"QVDBF", "C:\\B.DBF"},
                              {"QVDBF", "C:\\C.DBF"},
                              {"QVDBF", "C:\\D.DBF"}});
  EXPECT_EQ(
      out.rows,
      (Rows{{"'Smith   '", "42", "'T'"}, {"'Jones '", "9", "'F'"}, {"'Green   '", "51.5", "'F'"}}));
  EXPECT_EQ(out.errors, "M85:C:\\C.DBF\r\nM85:C:\\C.DBF\r\n");
}

// The content decides the kind here: 0.25 reads as a number and abc does not. The exponent in 1e2
// is read too, giving 100.
TEST_F(DbfTest, OtherTypesGetTheirKindFromTheFirstRecord) {
  DbfFile file({{"RATE", 'F', 6}, {"CODE", 'X', 3}});
  file.Add({"0.25", "abc"}).Add({"1e2", "def"});
  WriteFile("F.DBF", file.Bytes());
  const Outcome out = Import("QVDBF", "F.DBF");
  EXPECT_EQ(out.columns, (std::vector<Column>{{"RATE", 1, false}, {"CODE", 513, true}}));
  EXPECT_EQ(out.rows, (Rows{{"0.25", "'abc'"}, {"100", "'def'"}}));
}

// The header is 32 * 4 + 1 + 263 = 392 bytes, not 129, so the records have to be found by the
// stored header length and not by the end mark of the descriptors.
TEST_F(DbfTest, AHeaderLongerThanItsDescriptorsIsRead) {
  DbfFile file(kPeople);
  file.Add({"Smith", "42", "T"}).HeaderExtra(263);
  WriteFile("VFP.DBF", file.Bytes());
  const Outcome out = Import("QVDBF", "VFP.DBF");
  EXPECT_EQ(out.columns.size(), 3u);
  EXPECT_EQ(out.rows, (Rows{{"'Smith   '", "42", "'T'"}}));
}

TEST_F(DbfTest, FoxProBinaryNumbersAreReadAndOtherBinaryFieldsLeftOut) {
  DbfFile file({{"ITEM", 'C', 4},
                {"COUNT", 'I', 4},
                {"PRICE", 'Y', 8},
                {"WEIGHT", 'B', 8},
                {"STAMP", 'T', 8},
                {"NOTE", 'M', 4},
                {"_NullFlags", '0', 1}});
  const auto binary = [](auto value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
  };
  file.Version(0x30).HeaderExtra(263);
  // Y holds ten-thousandths, so 25000 is 2.5. Fields left out still take their room in the record:
  // 8 + 4 + 1 bytes for STAMP, NOTE and _NullFlags.
  file.AddBytes("bolt" + binary(int32_t{-12}) + binary(int64_t{25000}) + binary(2.5) +
                std::string(8, '\x01') + binary(int32_t{7}) + std::string(1, '\0'));
  file.AddBytes("huge" + binary(int32_t{1}) + binary(int64_t{0}) + binary(1e300) +
                std::string(13, '\0'));
  WriteFile("PARTS.DBF", file.Bytes());
  const Outcome out = Import("QVDBF", "PARTS.DBF");
  EXPECT_EQ(
      out.columns,
      (std::vector<Column>{
          {"ITEM", 513, true}, {"COUNT", 1, false}, {"PRICE", 2, false}, {"WEIGHT", 3, false}}));
  EXPECT_EQ(out.rows, (Rows{{"'bolt'", "-12", "2.5", "2.5"}}));
  EXPECT_EQ(out.observations, 1);  // a double too large for a REAL refuses its record

  DbfFile seven(kPeople);
  seven.Version(0x04).Add({"Smith", "42", "T"});
  WriteFile("SEVEN.DBF", seven.Bytes());
  EXPECT_EQ(Import("QVDBF", "SEVEN.DBF").errors, "M84:\r\n");
}

// None of the refused files holds a record, so the refusal comes from the header: 64 fields, a
// record of 5 * 250 + 1 = 1251 bytes, no field, a file of two bytes, and a cut after 70 bytes,
// inside the second descriptor.
TEST_F(DbfTest, TooManyFieldsTooLongRecordsOrNoFieldsAreRefused) {
  std::vector<DbfField> many;
  for (int i = 0; i < 64; ++i) many.push_back({"F" + std::to_string(i), 'N', 1});
  std::vector<DbfField> wide;
  for (int i = 0; i < 5; ++i) wide.push_back({"W" + std::to_string(i), 'C', 250});
  for (const std::string& bytes :
       {DbfFile(many).Bytes(), DbfFile(wide).Bytes(), DbfFile({}).Bytes(), std::string("\x03\x01"),
        DbfFile(kPeople).Bytes().substr(0, 70)}) {
    WriteFile("X.DBF", bytes);
    const Outcome out = Import("QVDBF", "X.DBF");
    EXPECT_EQ(out.results, std::vector<int>{1});
    EXPECT_EQ(out.errors, "M84:\r\n");
  }
  // One field fewer than the refused 64 is accepted; index 62 below is the last of them.
  std::vector<DbfField> sixty_three(many.begin(), many.end() - 1);
  DbfFile most(sixty_three);
  most.Add(std::vector<std::string>(63, "7"));
  WriteFile("MOST.DBF", most.Bytes());
  const Outcome out = Import("QVDBF", "MOST.DBF");
  EXPECT_EQ(out.variables, 63);
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0][62], "7");
}

TEST_F(DbfTest, StoredPlacesAreUsedWhenTheyAgreeAndRefuseTheFileWhenNot) {
  // The flag is byte 0 and A takes 1 and 2, so B starts at 3. Its stored place agrees, and the
  // stored length 1 cuts 23 to 2. A place of 0, as in A, counts as not given.
  DbfFile agree({{"A", 'N', 2}, {"B", 'N', 2, 3, 1}});
  agree.Add({"1", "23"});
  WriteFile("S.DBF", agree.Bytes());
  const Outcome out = Import("QVDBF", "S.DBF");
  EXPECT_EQ(out.rows, (Rows{{"1", "2"}}));  // B is one character from its stored place

  // Place 2 would lie inside A. The field is named in a first message and the file in a second.
  DbfFile disagree({{"A", 'N', 2}, {"B", 'N', 2, 2, 2}});
  disagree.Add({"1", "23"});
  WriteFile("T.DBF", disagree.Bytes());
  const Outcome refused = Import("QVDBF", "T.DBF");
  EXPECT_EQ(refused.errors, "M85:B\r\nM85:C:\\T.DBF\r\n");
  EXPECT_EQ(refused.observations, 0);
}

TEST_F(DbfTest, ReadingStopsAtTheRecordCountTheFileEndOrANulRecord) {
  DbfFile file({{"N", 'N', 2}});
  file.Add({"1"}).Add({"2"}).Add({"3"});
  std::string bytes = file.Bytes();
  std::string none = bytes;
  // The record count is the 4 bytes at offset 4; with 0 the three stored records are not read.
  none.replace(4, 4, DoubleWord(0));
  WriteFile("NONE.DBF", none);
  EXPECT_EQ(Import("QVDBF", "NONE.DBF").observations, 0);

  std::string more = bytes;
  more.replace(4, 4, DoubleWord(1000));
  // A record is 3 bytes and one end byte follows, so cutting 3 leaves just the flag of the third.
  // The count of 1000 must not lead past the file's end.
  WriteFile("MORE.DBF", more.substr(0, more.size() - 3));  // the last record cut short
  EXPECT_EQ(Import("QVDBF", "MORE.DBF").rows, (Rows{{"1"}, {"2"}}));

  std::string nul = bytes;
  nul[nul.size() - 4] = '\0';  // the third record begins with NUL
  WriteFile("ZERO.DBF", nul);
  EXPECT_EQ(Import("QVDBF", "ZERO.DBF").rows, (Rows{{"1"}, {"2"}}));
}

}  // namespace
}  // namespace qv::converters::testing
