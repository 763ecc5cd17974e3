// The frame the four converters share, shown through QVDIF: the path from
// the CommandTail, matching later files by column name, the kinds decided
// by the first row, generated name and extension cells, the kind check and
// the relation filter on every row, the chain after skipped files, and
// staying resident.
#include <gtest/gtest.h>

#include <algorithm>

#include "converters/converter_fixture.h"

namespace qv::converters::testing {
namespace {

using FrameTest = ConverterFixture;

// The result Import records for a converter that stays resident; a converter that ends normally
// gives 0 instead.
constexpr int kResident = 0x300;

TEST_F(FrameTest, LaterFilesAreMatchedByNameMissingColumnsRefusedExtraOnesIgnored) {
  WriteFile("A.DIF", Dif(2, {{"\"Year\"", "\"Cost\""}, {"1990", "10"}}));
  WriteFile("B.DIF", Dif(2, {{"\"Cost\"", "\"Year\""}, {"20", "1991"}}));  // another order
  WriteFile("C.DIF", Dif(1, {{"\"Year\""}, {"1992"}}));                    // Cost missing
  WriteFile("D.DIF", Dif(3, {{"\"Qty\"", "\"Year\"", "\"Cost\""}, {"5", "1993", "30"}}));
  // A.DIF comes first, so it sets the columns and their order for the whole run. B.DIF's tuple
  // (20, 1991) must therefore be stored as (1991, 20).
  const Outcome out = Import({{"QVDIF", "C:\\A.DIF"},
                              {"QVDIF", "C:\\B.DIF"},
                              {"QVDIF", "C:\\C.DIF"},
                              {"QVDIF", "C:\\D.DIF"}});
  // Refusing C.DIF doesn't end the run: D.DIF after it still adds its row, without the Qty value.
  EXPECT_EQ(out.errors, "M85:C:\\C.DIF\r\n");
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Year", 1, false}, {"Cost", 2, false}}));
  EXPECT_EQ(out.rows, (Rows{{"1990", "10"}, {"1991", "20"}, {"1993", "30"}}));
}

TEST_F(FrameTest, TheFirstRowDecidesKindsAndLaterCellsOfTheOtherKindAreRejected) {
  WriteFile("K.DIF", Dif(2, {{"\"Name\"", "\"Age\""},
                             {"\"Smith\"", "40"},
                             {"7", "41"},             // a number in the label column
                             {"\"Jones\"", "\"x\""},  // a label in the numeric column
                             {"\"Brown\"", "42"}}));
  const Outcome out = Import("QVDIF", "K.DIF");
  // Labels and numerics are numbered apart: Name, the first label, gets 513, while Age gets 1 as
  // the first numeric although it is the second vector.
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Name", 513, true}, {"Age", 1, false}}));
  EXPECT_EQ(out.rows, (Rows{{"'Smith'", "40"}, {"'Brown'", "42"}}));
  // One cell of the wrong kind rejects the whole tuple, so "Jones" is lost along with "x". The
  // echo joins the tuple's lines with blanks.
  EXPECT_EQ(out.errors, "?? 0,7 V 0,41 V\r\n?? 1,0 \"Jones\" 1,0 \"x\"\r\n");
}

// A declared kind is compared with the first row, and a mismatch ends the converter with 1 instead
// of echoing the row. A label under '#' gives message 67, a number under '@' message 68, each with
// the column's name.
TEST_F(FrameTest, DeclaredKindsThatTheFirstRowContradictsEndTheProgram) {
  WriteFile("K.DIF", Dif(1, {{"\"Age\""}, {"\"old\""}}));
  const Outcome numeric = Import("QVDIF", "K.DIF", {.declared = {{"Age", '#'}}});
  EXPECT_EQ(numeric.results, std::vector<int>{1});
  EXPECT_EQ(numeric.errors, "M67:Age\r\n");

  WriteFile("L.DIF", Dif(1, {{"\"Name\""}, {"12"}}));
  const Outcome label = Import("QVDIF", "L.DIF", {.declared = {{"Name", '@'}}});
  EXPECT_EQ(label.results, std::vector<int>{1});
  EXPECT_EQ(label.errors, "M68:Name\r\n");
}

TEST_F(FrameTest, AProgramEndingInTheMiddleOfAFileLeavesTheChainAtTheLastObservation) {
  WriteFile("A.DIF", Dif(1, {{"\"Age\""}, {"\"old\""}}));
  WriteFile("B.DIF", Dif(1, {{"\"Age\""}, {"33"}}));
  const Outcome out =
      Import({{"QVDIF", "C:\\A.DIF"}, {"QVDIF", "C:\\B.DIF"}}, {.declared = {{"Age", '#'}}});
  EXPECT_EQ(out.results, (std::vector<int>{1, 0}));
  EXPECT_EQ(out.rows, (Rows{{"33"}}));
  // The row that ended the first converter must not count as a record, so B.DIF's single row
  // leaves the position at 1, not 2.
  EXPECT_EQ(out.chain_position, 1);
}

TEST_F(FrameTest, GeneratedNameAndExtensionCellsFillEveryRow) {
  WriteFile("NORTH.DIF", Dif(1, {{"\"Qty\""}, {"1"}, {"2"}}));
  WriteFile("SOUTH.DIF", Dif(1, {{"\"Qty\""}, {"3"}}));
  const Outcome out =
      Import({{"QVDIF", "C:\\*.DIF"}}, {.name_column = true, .extent_column = true});
  // Qty and the two generated label columns make three variables, but the column list holds Qty
  // alone, the one name read from the files.
  EXPECT_EQ(out.variables, 3);
  EXPECT_EQ(out.labels, 2);
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Qty", 1, false}}));
  Rows rows = out.rows;
  // Sorted because the order in which the pattern finds the two files is not part of what is
  // tested.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(
      rows,
      (Rows{{"'NORTH'", "'DIF'", "1"}, {"'NORTH'", "'DIF'", "2"}, {"'SOUTH'", "'DIF'", "3"}}));
}

TEST_F(FrameTest, RowsFailingARelationAreDroppedAndTheirRecordsReused) {
  WriteFile("R.DIF", Dif(2, {{"\"Year\"", "\"Cost\""},
                             {"1989", "1"},
                             {"1990", "2"},
                             {"1995", "3"},
                             {"1991", "4"},
                             {"1991", "\"x\""}}));
  // Both bounds belong to the range: 1990 and 1991 pass, 1989 and 1995 do not. The last row meets
  // the relation too, so only its label under Cost can reject it.
  const Outcome out = Import(
      "QVDIF", "R.DIF",
      {.declared = {{"Year", '#', records::kBetween, Number(1990), Number(1991)}, {"Cost"}}});
  EXPECT_EQ(out.observations, 2);
  EXPECT_EQ(out.rows, (Rows{{"1990", "2"}, {"1991", "4"}}));
  // Five tuples were read, yet the position equals the two kept rows: a dropped row must not use
  // up a record.
  EXPECT_EQ(out.chain_position, 2);
  // Only the row of the wrong kind is echoed; rows not meeting the relation go silently.
  EXPECT_EQ(out.errors, "?? 0,1991 V 1,0 \"x\"\r\n");
}

TEST_F(FrameTest, RelationsComparingWithAnotherColumnAndABadOperand) {
  WriteFile("C.DIF", Dif(2, {{"\"Low\"", "\"High\""}, {"1", "2"}, {"3", "2"}, {"2", "2"}}));
  // Reference 2 is the second declared column, counted from 1, so each Low is compared with High
  // of its own row: 3 against 2 is dropped, 2 against 2 is kept.
  const Outcome out =
      Import("QVDIF", "C.DIF",
             {.declared = {{"Low", 0, records::kNotAbove, {}, records::ColumnReferenceCell(2)},
                           {"High"}}});
  EXPECT_EQ(out.rows, (Rows{{"1", "2"}, {"2", "2"}}));

  // Low has no declared kind and becomes numeric through the file, where the text operand "abc"
  // cannot be compared with it. That ends the converter, with the operand in the message.
  const Outcome bad = Import(
      "QVDIF", "C.DIF", {.declared = {{"Low", 0, records::kEqual, {}, Text("abc")}, {"High"}}});
  EXPECT_EQ(bad.results, std::vector<int>{1});
  EXPECT_EQ(bad.errors, "M66:abc\r\n");
}

TEST_F(FrameTest, AFirstFileWithoutRowsLeavesTheKindsToTheNextFile) {
  WriteFile("E.DIF", Dif(2, {{"\"Name\"", "\"N\""}}));
  WriteFile("F.DIF", Dif(2, {{"\"N\"", "\"Name\""}, {"5", "\"x\""}}));
  const Outcome out = Import({{"QVDIF", "C:\\E.DIF"}, {"QVDIF", "C:\\F.DIF"}});
  // E.DIF still fixes the order, Name before N, though it has no row to show their kinds. F.DIF's
  // first row supplies these, and its tuple (5, "x") is stored the other way round.
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Name", 513, true}, {"N", 1, false}}));
  EXPECT_EQ(out.labels, 1);
  EXPECT_EQ(out.numerics, 1);
  EXPECT_EQ(out.rows, (Rows{{"'x'", "5"}}));
}

TEST_F(FrameTest, ThePathComesFromTheCommandTail) {
  WriteFile("A.DIF", Dif(1, {{"\"N\""}, {"1"}}));
  // Blanks before the path are skipped, and the path ends at the next blank, so "more words" is
  // ignored.
  const Outcome out = Import({{"QVDIF", "   C:\\A.DIF more words"}});
  EXPECT_EQ(out.rows, (Rows{{"1"}}));

  // This path has 3 + 70 + 4 = 77 characters. It is reported in full with message 9, as a missing
  // file is, and both runs still end with 0.
  const std::string long_path = "C:\\" + std::string(70, 'A') + ".DIF";
  const Outcome too_long = Import({{"QVDIF", long_path}, {"QVDIF", "C:\\NONE.DIF"}});
  EXPECT_EQ(too_long.results, (std::vector<int>{0, 0}));
  EXPECT_EQ(too_long.errors, "M9:" + long_path + "\r\nM9:C:\\NONE.DIF\r\n");
}

TEST_F(FrameTest, AFoundFileWhosePathIsTooLongForDosIsSkipped) {
  // A pattern of 65 characters, and a found name longer than its "*".
  std::string host = "DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH/IIIIIIII";
  WriteFile(host + "/LONGNAME.DIF", Dif(1, {{"\"N\""}, {"1"}}));
  // The fixture's file is written with forward slashes; the DOS pattern and the expected message
  // need backslashes, so the change comes after the write.
  std::replace(host.begin(), host.end(), '/', '\\');
  const std::string pattern = "C:\\" + host + "\\*.DIF";
  // Makes sure the pattern itself is short enough, so that only the found name can cause the
  // message. The pattern has 3 + 53 + 6 = 62 characters, the found path 69.
  ASSERT_LE(pattern.size(), 65u);
  const Outcome out = Import({{"QVDIF", pattern}});
  EXPECT_EQ(out.errors, "M9:C:\\" + host + "\\LONGNAME.DIF\r\n");
  EXPECT_EQ(out.observations, 0);
}

TEST_F(FrameTest, AMapTheHeapCannotHoldEndsWithMessage50) {
  // The tuples name just one column; it is the count of 30000 vectors that makes the map large.
  // Even one byte for each would exceed the 16,384 bytes of heap set below.
  WriteFile("WIDE.DIF", Dif(30000, {{"\"A\""}, {"1"}}));
  environment_.heap_paragraphs = 0x0400;  // 16 KiB: the records fit, the map does not
  const Outcome out = Import("QVDIF", "WIDE.DIF");
  EXPECT_EQ(out.results, std::vector<int>{1});
  EXPECT_EQ(out.errors, "M50:C:\\WIDE.DIF\r\n");
}

TEST_F(FrameTest, WithTheHintAConverterStaysResidentAndIsEnteredAgain) {
  WriteFile("A.DIF", Dif(1, {{"\"N\""}, {"1"}}));
  WriteFile("B.DIF", Dif(1, {{"\"N\""}, {"2"}}));
  const Outcome resident =
      Import({{"QVDIF", "C:\\A.DIF"}, {"QVDIF", "C:\\B.DIF"}}, {.stay_resident = true});
  EXPECT_EQ(resident.results, (std::vector<int>{kResident, kResident}));
  // Two files but one load: the second file was handled by entering the resident copy again.
  EXPECT_EQ(loads("QVDIF"), 1);
  EXPECT_EQ(resident.rows, (Rows{{"1"}, {"2"}}));

  const Outcome normal = Import({{"QVDIF", "C:\\A.DIF"}, {"QVDIF", "C:\\B.DIF"}});
  EXPECT_EQ(normal.results, (std::vector<int>{0, 0}));
  // The count runs on from the first import: one load there and one for each file here make three.
  EXPECT_EQ(loads("QVDIF"), 3);
  EXPECT_EQ(normal.rows, (Rows{{"1"}, {"2"}}));
}

}  // namespace
}  // namespace qv::converters::testing
