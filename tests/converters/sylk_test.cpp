// QVSYLK: B and C records, their X, Y and K fields, the header row, and the
// records that end the data.
#include <gtest/gtest.h>

#include "converters/converter_fixture.h"

namespace qv::converters::testing {
namespace {

using SylkTest = ConverterFixture;

// The second C record of a line has no Y, so its cell stays in the row named by the record before
// it: X2 after Y2;X1 is row 2, column 2. Row 1 gives the names, rows 2 and 3 the values, which is
// why the chain stands at 2.
TEST_F(SylkTest, YearSalesFileWithCellsGivingOnlyTheirColumn) {
  WriteFile("SALES",
            "ID;PQUORVEX\r\nB;Y4;X2\r\n"
            "C;Y1;X1;K\"Year\"\r\nC;X2;K\"Sales\"\r\n"
            "C;Y2;X1;K1990\r\nC;X2;K12.5\r\n"
            "C;Y3;X1;K1991\r\nC;X2;K-3E2\r\nE\r\n");
  const Outcome out = Import("QVSYLK", "SALES");
  EXPECT_EQ(out.results, std::vector<int>{0});
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Year", 1, false}, {"Sales", 2, false}}));
  // Numbers are compared after conversion, so K-3E2 comes back as -300.
  EXPECT_EQ(out.rows, (Rows{{"1990", "12.5"}, {"1991", "-300"}}));
  EXPECT_EQ(out.chain_position, 2);
  EXPECT_TRUE(out.guards_intact);
}

// A text value ends at its first blank, so "New York" is kept as New. The single quotes in the
// expected row mark a text cell; a number cell has none.
TEST_F(SylkTest, QuotedValuesKeepThePartBeforeABlank) {
  WriteFile("Q",
            "B;Y2;X2\r\nC;Y1;X1;K\"City\"\r\nC;X2;K\"N\"\r\n"
            "C;Y2;X1;K\"New York\"\r\nC;X2;K1\r\nE\r\n");
  const Outcome out = Import("QVSYLK", "Q");
  EXPECT_EQ(out.rows, (Rows{{"'New'", "1"}}));
}

// Row 3 is the header here, so rows 1 and 2 may be missing. The record after row 4 has no Y field
// of its own, and the Y5 inside PY5 moves it to row 5. That gives the second row with the value 2.
TEST_F(SylkTest, AHeaderRowFurtherDownAndAFieldLetterInsideAnotherField) {
  // The P field holds a Y: it is read as the row (the fields are not split).
  WriteFile("H", "B;Y5;X1\r\nC;Y3;X1;K\"A\"\r\nC;Y4;X1;K1\r\nC;X1;PY5;K2\r\nE\r\n");
  const Outcome out = Import("QVSYLK", "H");
  EXPECT_EQ(out.rows, (Rows{{"1"}, {"2"}}));
}

// The F record stops the reading although a good cell for row 3 follows. Row 2, still open at that
// point, is delivered.
TEST_F(SylkTest, ARecordOtherThanACellEndsTheData) {
  WriteFile("F", "B;Y4;X1\r\nC;Y1;X1;K\"A\"\r\nC;Y2;X1;K1\r\nF;P0;FG0G;X1\r\nC;Y3;X1;K2\r\nE\r\n");
  const Outcome out = Import("QVSYLK", "F");
  EXPECT_EQ(out.rows, (Rows{{"1"}}));
}

// X3 and X9 lie beyond the two columns of the B record and Y99999999 beyond its rows, so none of
// them disturbs the row being built. The last cell has an E field but no K, so column B keeps the
// 2 of the row above.
TEST_F(SylkTest, CellsWithoutAValueOrOutsideTheColumnsAreIgnored) {
  WriteFile("V",
            "B;Y3;X2\r\nC;Y1;X1;K\"A\"\r\nC;X2;K\"B\"\r\nC;X3;K\"C\"\r\n"
            "C;Y2;X1;K1\r\nC;X2;K2\r\nC;X9;K9\r\nC;Y99999999;X1;K8\r\n"
            "C;Y3;X1;K3\r\nC;X2;ER1C1\r\nE\r\n");
  const Outcome out = Import("QVSYLK", "V");
  EXPECT_EQ(out.columns, (std::vector<Column>{{"A", 1, false}, {"B", 2, false}}));
  EXPECT_EQ(out.rows, (Rows{{"1", "2"}, {"3", "2"}}));
  EXPECT_TRUE(out.guards_intact);
}

TEST_F(SylkTest, FilesAsTodaysProgramsWriteThem) {
  // No B record, LF line ends, values followed by further fields, doubled
  // quotes and semicolons inside strings, and no line end after the last cell.
  WriteFile("NOW",
            "ID;PWXL;N;E\nC;Y1;X1;K\"Item\"\nC;X2;K\"Price\"\n"
            "C;Y2;X1;K\"a\"\"b\"\nC;X2;K6;ER1C1+5\n"
            "C;Y3;X1;K\"x;;y\"\nC;X2;K7");
  const Outcome out = Import("QVSYLK", "NOW");
  // The text column has 513 and true, and the numeric column after it has 1, not 2: a text column
  // uses up no number of the numeric ones.
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Item", 513, true}, {"Price", 1, false}}));
  // Inside a string a doubled quote gives one quote and a doubled semicolon one semicolon, and
  // neither ends the field.
  EXPECT_EQ(out.rows, (Rows{{"'a\"b'", "6"}, {"'x;y'", "7"}}));
}

// The header needs text in its cells: the number 5 as a second name gives M84 and result 1. A file
// with no C record at all ends the same way.
TEST_F(SylkTest, HeaderFaultsAndFilesWithoutData) {
  WriteFile("NUM", "B;Y2;X2\r\nC;Y1;X1;K\"A\"\r\nC;X2;K5\r\nE\r\n");
  const Outcome number = Import("QVSYLK", "NUM");
  EXPECT_EQ(number.results, std::vector<int>{1});
  EXPECT_EQ(number.errors, "M84:\r\n");

  WriteFile("TWICE", "C;Y1;X1;K\"A\"\r\nC;X2;K\"A\"\r\nE\r\n");
  const Outcome twice = Import("QVSYLK", "TWICE");
  // The repeated name is reported first, then the message for the file as a whole.
  EXPECT_EQ(twice.errors, "M86:C:\\TWICE\r\nM85:C:\\TWICE\r\n");

  // A header with no rows below it is a success: result 0, two variables and no observations.
  WriteFile("ONLY", "B;Y1;X2\r\nC;Y1;X1;K\"A\"\r\nC;X2;K\"B\"");
  const Outcome only = Import("QVSYLK", "ONLY");
  EXPECT_EQ(only.results, std::vector<int>{0});
  EXPECT_EQ(only.variables, 2);
  EXPECT_EQ(only.observations, 0);

  WriteFile("README", "Just some notes,\r\nnot a spreadsheet.\r\n");
  const Outcome text = Import("QVSYLK", "README");
  EXPECT_EQ(text.results, std::vector<int>{1});
  EXPECT_EQ(text.errors, "M84:\r\n");
}

// The echo shows the rejected row's records, never the kept row read after
// it; a rejected last row of a file without "E" is echoed as well.
TEST_F(SylkTest, RejectedRowsEchoTheirOwnRecords) {
  WriteFile("R",
            "B;Y5;X2\r\nC;Y1;X1;K\"N\"\r\nC;X2;K\"M\"\r\nC;Y2;X1;K1\r\nC;X2;K2\r\n"
            "C;Y3;X1;K\"t\"\r\nC;X2;K3\r\nC;Y4;X1;K4\r\nC;X2;K5\r\nC;Y5;X1;K6\r\nC;X2;K\"u\"");
  const Outcome out = Import("QVSYLK", "R");
  EXPECT_EQ(out.rows, (Rows{{"1", "2"}, {"4", "5"}}));
  EXPECT_EQ(out.observations, 2);
  EXPECT_EQ(out.errors, "?? C;Y3;X1;K\"t\" C;X2;K3\r\n?? C;Y5;X1;K6 C;X2;K\"u\"\r\n");
}

}  // namespace
}  // namespace qv::converters::testing
