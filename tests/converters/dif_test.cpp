// QVDIF: header items, the column-name tuple and data tuples of DIF files.
#include <gtest/gtest.h>

#include "converters/converter_fixture.h"

namespace qv::converters::testing {
namespace {

using DifTest = ConverterFixture;

TEST_F(DifTest, NamesAndTuplesBecomeColumnsAndObservations) {
  WriteFile("SALES.DIF", Dif(2, {{"\"Year\"", "\"Region\""},
                                 {"1990", "\"north\""},
                                 {"1991", "\"south\""},
                                 {"1,5", "\"x\""}}));
  const Outcome out = Import("QVDIF", "SALES.DIF");
  EXPECT_EQ(out.results, std::vector<int>{0});
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Year", 1, false}, {"Region", 513, true}}));
  EXPECT_EQ(out.observations, 3);
  EXPECT_EQ(out.variables, 2);
  EXPECT_EQ(out.labels, 1);
  EXPECT_EQ(out.numerics, 1);
  EXPECT_EQ(out.rows, (Rows{{"1990", "'north'"}, {"1991", "'south'"}, {"1.5", "'x'"}}));
  EXPECT_EQ(out.chain_position, 3);
  EXPECT_TRUE(out.guards_intact);
  EXPECT_EQ(out.errors, "");
}

TEST_F(DifTest, HeaderItemsInAnyOrderWithTheirCountLines) {
  // VECTORS last, TUPLES with a wrong count, a count line of three integers
  // read as its first two, a quoted name of eleven letters kept to eight.
  WriteFile("A.DIF",
            "DATA\r\n0,0\r\n\"\"\r\nTUPLES\r\n0,99\r\n\"\"\r\nTABLE\r\n0,1\r\n\"t\"\r\n"
            "VECTORS\r\n0,2,7\r\n\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"Temperature\"\r\n1,0\r\n"
            "Qty\r\n-1,0\r\nBOT\r\n0,20\r\nV\r\n0,3\r\nV\r\n-1,0\r\nEOD\r\n");
  const Outcome out = Import("QVDIF", "A.DIF");
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Temperat", 1, false}, {"Qty", 2, false}}));
  EXPECT_EQ(out.rows, (Rows{{"20", "3"}}));
}

TEST_F(DifTest, BadCountLinesEndWithMessage84) {
  const std::string names = "BOT\r\n1,0\r\n\"A\"\r\n-1,0\r\nEOD\r\n";
  for (const std::string& header : {
           std::string("VECTORS\r\n1,5\r\n\"\"\r\n-1,0\r\n"),  // first integer not 0
           std::string("VECTORS\r\n5\r\n\"\"\r\n-1,0\r\n"),    // a single integer
           std::string("VECTORS\r\n0,1\r\n\"\"\r\n"),          // the header never ends
       }) {
    WriteFile("BAD.DIF", header + names);
    const Outcome out = Import("QVDIF", "BAD.DIF");
    EXPECT_EQ(out.results, std::vector<int>{1}) << header;
    EXPECT_EQ(out.errors, "M84:\r\n") << header;
    EXPECT_EQ(out.observations, 0);
  }
}

// Some writers swap the counts (VECTORS giving the rows, TUPLES the
// columns) or leave VECTORS out: the names tuple gives the columns then.
TEST_F(DifTest, SwappedOrMissingCountsTakeTheColumnsFromTheNames) {
  const std::string tuples =
      "-1,0\r\nBOT\r\n1,0\r\n\"A\"\r\n1,0\r\n\"B\"\r\n1,0\r\n\"C\"\r\n"
      "-1,0\r\nBOT\r\n0,1\r\nV\r\n0,2\r\nV\r\n0,3\r\nV\r\n"
      "-1,0\r\nBOT\r\n0,4\r\nV\r\n0,5\r\nV\r\n0,6\r\nV\r\n-1,0\r\nEOD\r\n";
  for (const std::string& header : {
           std::string(
               "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,3\r\n\"\"\r\n"),
           std::string("VECTORS\r\n0,9\r\n\"\"\r\nTUPLES\r\n0,3\r\n\"\"\r\n"),
           std::string("TUPLES\r\n0,2\r\n\"\"\r\n"),
       }) {
    WriteFile("SWAP.DIF", header + tuples);
    const Outcome out = Import("QVDIF", "SWAP.DIF");
    EXPECT_EQ(out.results, std::vector<int>{0}) << header << out.errors;
    EXPECT_EQ(out.variables, 3) << header;
    EXPECT_EQ(out.rows, (Rows{{"1", "2", "3"}, {"4", "5", "6"}})) << header;
  }
}

TEST_F(DifTest, ANumberAmongTheNamesEndsWithMessage84) {
  WriteFile("N.DIF", Dif(2, {{"\"Year\"", "1990"}, {"1", "2"}}));
  const Outcome out = Import("QVDIF", "N.DIF");
  EXPECT_EQ(out.results, std::vector<int>{1});
  EXPECT_EQ(out.errors, "M84:\r\n");
}

TEST_F(DifTest, TuplesWithTooFewTooManyOrInvalidValuesAreRejected) {
  WriteFile("T.DIF",
            "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,2\r\n\"\"\r\n-1,0\r\n"
            "BOT\r\n1,0\r\n\"A\"\r\n1,0\r\n\"B\"\r\n-1,0\r\n"
            "BOT\r\n0,1\r\nV\r\n0,2\r\nV\r\n-1,0\r\n"              // kept
            "BOT\r\n0,3\r\nV\r\n-1,0\r\n"                          // one value short
            "BOT\r\n0,4\r\nV\r\n0,5\r\nV\r\n0,6\r\nV\r\n-1,0\r\n"  // one too many
            "BOT\r\n0,7\r\nV\r\n0,0\r\nNA\r\n-1,0\r\n"             // status not V
            "BOT\r\n0,8\r\nV\r\n0,9\r\nV\r\n-1,0\r\n"              // kept
            "EOD\r\n");
  const Outcome out = Import("QVDIF", "T.DIF");
  EXPECT_EQ(out.observations, 2);
  // The rejected tuples left no record: the last tuple took the second one.
  EXPECT_EQ(out.rows, (Rows{{"1", "2"}, {"8", "9"}}));
  // Each echo shows the rejected tuple's own lines.
  EXPECT_EQ(out.errors, "?? 0,3 V\r\n?? 0,4 V 0,5 V 0,6 V\r\n?? 0,7 V 0,0 NA\r\n");
}

TEST_F(DifTest, NumberAndQuotedLabelValues) {
  WriteFile("V.DIF", Dif(2, {{"\"N\"", "\"L\""}, {"1.5", "\"x\""}, {"-2E2", "\"two words\""}}));
  const Outcome out = Import("QVDIF", "V.DIF");
  EXPECT_EQ(out.rows, (Rows{{"1.5", "'x'"}, {"-200", "'two word'"}}));
}

TEST_F(DifTest, FilesWithoutEodOrFinalLineEndOrWithLineFeedsOnly) {
  const std::string body =
      "TABLE\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\n-1,0\nBOT\n1,0\n\"A\"\n-1,0\n"
      "BOT\n0,1\nV\n-1,0\nBOT\n0,2\nV\n-1,0";
  for (const std::string& text : {body, body + "\n", body + "\nEOD", body + "\r\nEOD\r\n\x1A"}) {
    WriteFile("L.DIF", text);
    const Outcome out = Import("QVDIF", "L.DIF");
    EXPECT_EQ(out.rows, (Rows{{"1"}, {"2"}})) << text;
  }
}

TEST_F(DifTest, DoubledQuotesInsideStringsAndEmptyNames) {
  // An empty name leaves its vector out; "" inside a string is one quote.
  WriteFile("Q.DIF", Dif(3, {{"\"Who\"", "\"\"", "\"N\""},
                             {"\"a\"\"b\"", "\"skip\"", "1"},
                             {"\"\"\"q\"\"\"", "\"skip\"", "2"}}));
  const Outcome out = Import("QVDIF", "Q.DIF");
  EXPECT_EQ(out.columns, (std::vector<Column>{{"Who", 513, true}, {"N", 1, false}}));
  EXPECT_EQ(out.rows, (Rows{{"'a\"b'", "1"}, {"'\"q\"'", "2"}}));
}

TEST_F(DifTest, AFileThatCannotBeOpenedIsReportedAndSkipped) {
  // Found in the directory, but its name is a DOS device's.
  WriteFile("NUL.DIF", Dif(1, {{"\"A\""}, {"1"}}));
  WriteFile("B.DIF", Dif(1, {{"\"B\""}, {"2"}}));
  const Outcome out = Import({{"QVDIF", "C:\\NUL.DIF"}, {"QVDIF", "C:\\B.DIF"}});
  EXPECT_EQ(out.results, (std::vector<int>{0, 0}));
  EXPECT_EQ(out.errors, "M9:C:\\NUL.DIF\r\n");
  EXPECT_EQ(out.rows, (Rows{{"2"}}));
}

TEST_F(DifTest, VectorsWithoutANameAreNotImported) {
  WriteFile("F.DIF", Dif(3, {{"\"A\"", "\"B\""}, {"1", "2", "3"}, {"4", "5"}}));
  const Outcome out = Import("QVDIF", "F.DIF");
  EXPECT_EQ(out.variables, 2);
  EXPECT_EQ(out.rows, (Rows{{"1", "2"}}));  // every tuple still holds three values
}

TEST_F(DifTest, ARepeatedNameGivesMessage86ThenTheFileIsSkipped) {
  WriteFile("R.DIF", Dif(2, {{"\"A\"", "\"A\""}, {"1", "2"}}));
  WriteFile("S.DIF", Dif(1, {{"\"B\""}, {"3"}}));
  const Outcome out = Import({{"QVDIF", "C:\\R.DIF"}, {"QVDIF", "C:\\S.DIF"}});
  EXPECT_EQ(out.errors, "M86:\r\nM85:C:\\R.DIF\r\n");
  // The skipped file declared nothing: the next one is the first file.
  EXPECT_EQ(out.columns, (std::vector<Column>{{"B", 1, false}}));
  EXPECT_EQ(out.rows, (Rows{{"3"}}));
}

}  // namespace
}  // namespace qv::converters::testing
