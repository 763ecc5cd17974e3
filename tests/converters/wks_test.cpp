// QVWKS: worksheet records through the read window, the header row, and
// rows by their row numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "converters/converter_fixture.h"

namespace qv::converters::testing {
namespace {

using WksTest = ConverterFixture;

// Labels in row 0 (sheet row 1), the range ending in the last of them.
WksFile Sheet(const std::vector<std::string>& names, uint16_t last_row) {
  // The sheet is returned without its EOF record, so that a caller can append cells before calling
  // Eof().
  WksFile file;
  // Columns and rows count from 0, so three names give last column 2. The list must not be empty,
  // as size() - 1 would then wrap round to 65535.
  file.Range(static_cast<uint16_t>(names.size() - 1), last_row);
  for (uint16_t c = 0; c < names.size(); ++c) file.Label(c, 0, names[c]);
  return file;
}

// The three columns mix integer and floating-point cells, and all come out as numeric columns 1 to
// 3. Row r holds 1980 + r, r / 10 and -r, so row 1 is 1981, 0.1, -1 and row 10 is 1990, 1, -10.
TEST_F(WksTest, YearCostQtySheetGivesTenObservations) {
  WksFile file = Sheet({"Year", "Cost", "Qty"}, 10);
  for (uint16_t r = 1; r <= 10; ++r) {
    file.Integer(0, r, static_cast<int16_t>(1980 + r));
    file.Number(1, r, r / 10.0);
    file.Integer(2, r, static_cast<int16_t>(-r));
  }
  WriteFile("COST.WKS", file.Eof());
  const Outcome out = Import("QVWKS", "COST.WKS");
  EXPECT_EQ(out.results, std::vector<int>{0});
  EXPECT_EQ(out.columns,
            (std::vector<Column>{{"Year", 1, false}, {"Cost", 2, false}, {"Qty", 3, false}}));
  ASSERT_EQ(out.observations, 10);
  EXPECT_EQ(out.rows.front(), (std::vector<std::string>{"1981", "0.1", "-1"}));
  EXPECT_EQ(out.rows.back(), (std::vector<std::string>{"1990", "1", "-10"}));
  EXPECT_EQ(out.chain_position, 10);
  EXPECT_TRUE(out.guards_intact);
}

TEST_F(WksTest, NumbersAreRoundedToSinglePrecision) {
  WksFile file = Sheet({"V"}, 3);
  // The three values probe the range of a float: 0.1 has no exact form, 1e-300 is below the
  // smallest float and becomes 0, and -2.5e30 still fits, as the limit is about 3.4e38.
  file.Number(0, 1, 0.1).Number(0, 2, 1e-300).Number(0, 3, -2.5e30);
  WriteFile("N.WKS", file.Eof());
  const Outcome out = Import("QVWKS", "N.WKS");
  ASSERT_EQ(out.rows.size(), 3u);
  EXPECT_EQ(out.rows[0][0], "0.1");
  EXPECT_EQ(out.rows[1][0], "0");
  EXPECT_EQ(out.rows[2][0], "-2.5e+30");
}

// Row 2 fails because 1e300 exceeds a float, row 3 because it holds a NaN. The other cell of both
// rows is valid, yet the whole row is dropped and not counted as an observation.
TEST_F(WksTest, NumbersTooLargeForARealRejectTheirRow) {
  WksFile file = Sheet({"V", "W"}, 4);
  file.Integer(0, 1, 1).Integer(1, 1, 1);
  file.Number(0, 2, 1e300).Integer(1, 2, 2);
  file.Number(0, 3, std::numeric_limits<double>::quiet_NaN()).Integer(1, 3, 3);
  file.Integer(0, 4, 4).Integer(1, 4, 4);
  WriteFile("BIG.WKS", file.Eof());
  const Outcome out = Import("QVWKS", "BIG.WKS");
  EXPECT_EQ(out.observations, 2);
  EXPECT_EQ(out.rows, (Rows{{"1", "1"}, {"4", "4"}}));
  // The cell that ended the row: its row, column, the current row, the rows rejected before.
  EXPECT_EQ(out.errors,
            "??    4   1   3   0      0.0   \r\n"
            "??    5   1   4   1      4.0000\r\n");
}

// A blank ends a name unless the label is enclosed in double quotes: unit cost gives unit, but the
// quoted a b is kept whole without its quotes.
TEST_F(WksTest, HeaderLabelsGiveTheirFirstWord) {
  WriteFile("U.WKS", Sheet({"unit cost", "\"a b\"", "Qty"}, 1)
                         .Integer(0, 1, 1)
                         .Integer(1, 1, 2)
                         .Integer(2, 1, 3)
                         .Eof());
  const Outcome out = Import("QVWKS", "U.WKS");
  EXPECT_EQ(out.columns,
            (std::vector<Column>{{"unit", 1, false}, {"a b", 2, false}, {"Qty", 3, false}}));

  // A name may not begin with a digit, so 2nd makes the header invalid and the file gives no data.
  WriteFile("D.WKS", Sheet({"Year", "2nd"}, 1).Eof());
  const Outcome digit = Import("QVWKS", "D.WKS");
  EXPECT_EQ(digit.results, std::vector<int>{1});
  EXPECT_EQ(digit.errors, "M84:\r\n");
}

TEST_F(WksTest, CellsWithoutAHeaderOrOutsideTheRangeAreIgnored) {
  WksFile file;
  file.Integer(0, 5, 99);  // before the RANGE record
  // The range ends in column 2 and column 1 has no label. The cells in column 1 (50) and column 7
  // (70) therefore have no place in the row.
  file.Range(2, 2).Label(0, 0, "A").Label(2, 0, "C");
  file.Integer(0, 1, 1).Integer(1, 1, 50).Integer(2, 1, 3).Integer(7, 1, 70);
  WriteFile("G.WKS", file.Eof());
  const Outcome out = Import("QVWKS", "G.WKS");
  // C stands in sheet column 2, counted from 0, but becomes the second column: numbers go to named
  // columns without leaving a hole for the unnamed one.
  EXPECT_EQ(out.columns, (std::vector<Column>{{"A", 1, false}, {"C", 2, false}}));
  EXPECT_EQ(out.rows, (Rows{{"1", "3"}}));
  EXPECT_TRUE(out.guards_intact);
}

// The row buffer is not cleared between rows. Row 2 has no cells and repeats 1, 10; row 3 sets A
// to 3 and keeps B at 10. The range runs to row 4, but no cell lies there and no fourth row is
// made.
TEST_F(WksTest, AGapRowRepeatsTheRowAboveAndMissingCellsKeepTheirValues) {
  WksFile file = Sheet({"A", "B"}, 4);
  file.Integer(0, 1, 1).Integer(1, 1, 10);
  file.Integer(0, 3, 3);  // row 3 (sheet row 4) lacks B; sheet row 3 has no cells
  WriteFile("GAP.WKS", file.Eof());
  const Outcome out = Import("QVWKS", "GAP.WKS");
  EXPECT_EQ(out.rows, (Rows{{"1", "10"}, {"1", "10"}, {"3", "10"}}));
}

// With a relation declared, a missing row is an error and not a repeat. Rows 1 and 2 of the first
// file have been read by the time row 4 shows the gap, and they must be taken back: the chain ends
// at 2, with the rows of the second file alone.
TEST_F(WksTest, WithRelationsAGapSkipsTheFileAndTheChainGoesBack) {
  WksFile gap = Sheet({"A"}, 4);
  gap.Integer(0, 1, 1).Integer(0, 2, 2).Integer(0, 4, 4);
  WriteFile("GAP.WKS", gap.Eof());
  WksFile next = Sheet({"A"}, 2);
  next.Integer(0, 1, 7).Integer(0, 2, 8);
  WriteFile("NEXT.WKS", next.Eof());
  // A must not be below 0, which holds for all the cells in both files. So the skip comes from the
  // gap and not from a value that fails the relation.
  const Outcome out = Import({{"QVWKS", "C:\\GAP.WKS"}, {"QVWKS", "C:\\NEXT.WKS"}},
                             {.declared = {{"A", '#', records::kNotBelow, {}, Number(0)}}});
  EXPECT_EQ(out.errors, "M87:C:\\GAP.WKS\r\n");
  EXPECT_EQ(out.rows, (Rows{{"7"}, {"8"}}));
  EXPECT_EQ(out.chain_position, 2);
}

// All of column A is written before column B, so the cells of a row are far apart in the file.
// They are brought together by row number: 10 * c + r puts 2 and 12 into row 2.
TEST_F(WksTest, CellsWrittenColumnByColumnStillFormTheirRows) {
  WksFile file = Sheet({"A", "B"}, 3);
  for (uint16_t c = 0; c < 2; ++c)
    for (uint16_t r = 1; r <= 3; ++r) file.Integer(c, r, static_cast<int16_t>(10 * c + r));
  WriteFile("COL.WKS", file.Eof());
  const Outcome out = Import("QVWKS", "COL.WKS");
  EXPECT_EQ(out.rows, (Rows{{"1", "11"}, {"2", "12"}, {"3", "13"}}));
  EXPECT_EQ(out.chain_position, 3);
}

// In the header the formula in column 1 is skipped and the label after it still names the column.
// In the data a formula stops the reading: row 2 is delivered with A = 2 and B still 10 from the
// row above, and row 3 is not reached.
TEST_F(WksTest, FormulasArePassedOverInTheHeaderAndEndTheData) {
  WksFile file;
  file.Range(1, 3).Label(0, 0, "A").Formula(1, 0).Label(1, 0, "B");
  file.Integer(0, 1, 1).Integer(1, 1, 10);
  file.Integer(0, 2, 2).Formula(1, 2);
  file.Integer(0, 3, 3).Integer(1, 3, 30);
  WriteFile("F.WKS", file.Eof());
  const Outcome out = Import("QVWKS", "F.WKS");
  EXPECT_EQ(out.rows, (Rows{{"1", "10"}, {"2", "10"}}));
}

// The empty label in column 1 names no column, so the 5 below it is dropped and N becomes numeric
// column 1.
TEST_F(WksTest, EmptyLabelsNameNothingAndHoldTheEmptyCell) {
  WksFile file = Sheet({"Name", "", "N"}, 2);
  file.Label(0, 1, "x").Integer(1, 1, 5).Integer(2, 1, 1);
  file.Label(0, 2, "").Integer(2, 2, 2);
  WriteFile("E.WKS", file.Eof());
  const Outcome out = Import("QVWKS", "E.WKS");
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Name", 513, true}, {"N", 1, false}}));
  // The empty cell (all bytes 0) is the empty label of a label column.
  EXPECT_EQ(out.rows, (Rows{{"'x'", "1"}, {"0", "2"}}));
}

TEST_F(WksTest, AHeaderCutShortOrAFileWithoutRows) {
  // Cut in the last header cell, in the EOF record before the last column's
  // cell, in the first header cell.
  for (const std::string& bytes :
       {Sheet({"A", "B"}, 1).bytes(), WksFile().Range(1, 1).Label(0, 0, "A").Eof(),
        Sheet({"A", "B"}, 1).bytes().substr(0, 30)}) {
    // Five bytes come off the end of all three inputs. Wherever the cut falls, the header cannot
    // be completed and the answer is the same M84 with result 1.
    WriteFile("H.WKS", bytes.substr(0, bytes.size() - 5));
    const Outcome out = Import("QVWKS", "H.WKS");
    EXPECT_EQ(out.errors, "M84:\r\n");
    EXPECT_EQ(out.results, std::vector<int>{1});
  }
  // A last row of 0 means the range ends in the header. That is no error: the two variables are
  // set up and no rows follow.
  WriteFile("R.WKS", Sheet({"A", "B"}, 0).Eof());
  const Outcome no_rows = Import("QVWKS", "R.WKS");
  EXPECT_EQ(no_rows.results, std::vector<int>{0});
  EXPECT_EQ(no_rows.observations, 0);
  EXPECT_EQ(no_rows.variables, 2);
}

TEST_F(WksTest, LongRecordsAndFilesOfManyBlocksAreReadThroughTheWindow) {
  WksFile file = Sheet({"Note", "N"}, 400);
  // This label record is built by hand: one format byte, column 0, row 1, the alignment mark, the
  // text and a closing zero, 3016 bytes in all. The value ends at the first blank, but the rest
  // must still be passed over or the next record would be looked for in the wrong place.
  file.Record(0x0F, std::string(1, '\xFF') + Word(0) + Word(1) + "'" + "first" +
                        std::string(3000, ' ') + "word" + std::string(1, '\0'));
  file.Integer(1, 1, 1);
  for (uint16_t r = 2; r <= 400; ++r) file.Label(0, r, "n" + std::to_string(r)).Integer(1, r, r);
  WriteFile("LONG.WKS", file.Eof());
  const Outcome out = Import("QVWKS", "LONG.WKS");
  ASSERT_EQ(out.observations, 400);
  EXPECT_EQ(out.rows[0], (std::vector<std::string>{"'first'", "1"}));
  // The last row is checked because a slip in the read position at any earlier block would spoil
  // the rows after it.
  EXPECT_EQ(out.rows[399], (std::vector<std::string>{"'n400'", "400"}));
}

// The two labels are valid names, so the header is read in full before the repeat is found.
// Nothing of the file may remain, hence the empty column list.
TEST_F(WksTest, ARepeatedNameGivesMessage86WithThePath) {
  WriteFile("TWICE.WKS", Sheet({"A", "A"}, 1).Integer(0, 1, 1).Integer(1, 1, 2).Eof());
  const Outcome out = Import("QVWKS", "TWICE.WKS");
  EXPECT_EQ(out.errors, "M86:C:\\TWICE.WKS\r\nM85:C:\\TWICE.WKS\r\n");
  EXPECT_TRUE(out.columns.empty());
}

}  // namespace
}  // namespace qv::converters::testing
