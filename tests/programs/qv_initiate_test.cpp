// The start-up program on data set files, patterns and imports, run whole
// under the root loader; a probe program after it reads the work area.
#include "programs/qv_initiate/qv_initiate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dataset/data_set_reader.h"
#include "programs/start_up_fixture.h"

namespace qv::programs::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Rows = std::vector<std::vector<std::string>>;

// Lines joined with CR LF, as the package's files have them.
std::string Lines(std::initializer_list<std::string> lines) {
  // The last line gets its CR LF too, and an empty string in the list becomes a blank line of the
  // file.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Keeps descriptor order, so an ElementsAre on the result checks the column order along with the
// names.
std::vector<std::string> Names(const Snapshot& shot) {
  std::vector<std::string> names;
  for (const Variable& v : shot.descriptors) names.push_back(v.name);
  return names;
}

TEST_F(StartUpTest, DataSetFileFillsTheWorkAreaAndHandsOver) {
  harness_.WriteFile(
      "SALES.QVX",
      Lines({"* three months", "$Field", "MONTH #", "SHOP @ ; the shop", "UNITS #", "$Variables",
             "REVENUE UNITS * 9.5", "LOGU LOG UNITS", "CODE 14 UNITS", "$Data", "1 \"North\" 412",
             "2 \"East\" 295", "3 \"Center\" 388", "$End"}));
  const auto run = Start("SALES.QVX");
  EXPECT_EQ(run.status, 0) << run.errors << run.report;
  EXPECT_THAT(run.errors, HasSubstr(" Load C:\\SALES.QVX\r"));
  // The checks below index into the snapshot, so the test ends here if the probe never took one.
  ASSERT_TRUE(shot_.taken);

  EXPECT_EQ(shot_.observations, 3);
  EXPECT_EQ(shot_.variables, 3);
  EXPECT_EQ(shot_.numerics, 2);
  EXPECT_EQ(shot_.labels, 1);
  EXPECT_THAT(Names(shot_), ElementsAre("MONTH", "SHOP", "UNITS"));
  ASSERT_EQ(shot_.descriptors.size(), 3u);
  // Numeric fields and labels are numbered apart: numerics count from 1 and labels from 513. MONTH
  // is 1, SHOP is 513, and UNITS, though the third column, is numeric number 2.
  EXPECT_EQ(shot_.descriptors[0].number, 1);
  EXPECT_EQ(shot_.descriptors[1].number, 513);
  EXPECT_TRUE(shot_.descriptors[1].label);
  EXPECT_EQ(shot_.descriptors[2].number, 2);
  // The sum is 1095 over three rows, so the mean is 365.
  EXPECT_FLOAT_EQ(shot_.descriptors[2].mean, (412.0f + 295.0f + 388.0f) / 3.0f);
  EXPECT_EQ(shot_.descriptors[2].minimum, 295.0f);
  EXPECT_EQ(shot_.descriptors[2].maximum, 412.0f);
  // Labels by 8-character comparison of the raw cells.
  EXPECT_EQ(shot_.descriptors[1].lowest, "Center");
  // Center, East, North is the order of the labels; the quotes kept in the rows are not part of
  // the extremes.
  EXPECT_EQ(shot_.descriptors[1].highest, "North");
  EXPECT_EQ(
      shot_.rows,
      (Rows{{"1", "\"North\"", "412"}, {"2", "\"East\"", "295"}, {"3", "\"Center\"", "388"}}));

  // Function form, three-operand form, and a code given as a number.
  ASSERT_EQ(shot_.transforms.size(), 3u);
  // The codes follow the operator: * gives 2 and LOG gives 7, while the 14 in the CODE line is
  // taken over as it stands. LOG has a single operand, which lands in operand2, with "0" filling
  // operand1.
  EXPECT_EQ(shot_.transforms[0].code, 2);
  EXPECT_EQ(shot_.transforms[0].result, "REVENUE");
  EXPECT_EQ(shot_.transforms[0].operand1, "UNITS");
  EXPECT_EQ(shot_.transforms[0].operand2, "9.5");
  EXPECT_EQ(shot_.transforms[1].code, 7);
  EXPECT_EQ(shot_.transforms[1].operand1, "0");
  EXPECT_EQ(shot_.transforms[1].operand2, "UNITS");
  EXPECT_EQ(shot_.transforms[2].code, 14);

  // What the start-up leaves for the chart editor.
  EXPECT_THAT(shot_.map, ElementsAre(1, 2, 3));
  // The three transforms are only listed in their table at this point; none has become a variable,
  // which is why the variable count above stays at 3.
  EXPECT_EQ(shot_.derived, 0);
  EXPECT_EQ(shot_.used, 0);
  EXPECT_EQ(shot_.list_length, 0);
  EXPECT_TRUE(shot_.label_store);
  EXPECT_EQ(shot_.title.size(), 69u);
  EXPECT_THAT(shot_.display_codes,
              ElementsAre(0, 7, 15, 11, 14, 10, 13, 12, 7, 7, 7, 7, 7, 7, 7, 9));
  EXPECT_FALSE(shot_.import_record.IsNil());  // freed, but the pointer stays
}

TEST_F(StartUpTest, OneObservationWithoutLabelsOrTransforms) {
  // With a single row the mean, minimum and maximum must all be that value. A negative one also
  // shows up a maximum that starts from zero, and -2.5 is exact in binary, so plain equality will
  // do.
  harness_.WriteFile("ONE.QVX", Lines({"$Field", "X #", "$Data", "-2.5"}));
  const auto run = Start("ONE.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(shot_.descriptors.size(), 1u);
  EXPECT_EQ(shot_.descriptors[0].mean, -2.5f);
  EXPECT_EQ(shot_.descriptors[0].minimum, -2.5f);
  EXPECT_EQ(shot_.descriptors[0].maximum, -2.5f);
  // The label store and the transform table exist only on demand: this file has no @ field and no
  // $Variables section.
  EXPECT_FALSE(shot_.label_store);
  EXPECT_FALSE(shot_.transform_table);
}

TEST_F(StartUpTest, RelationsKeepOnlyTheObservationsThatMeetThem) {
  // Each relation has rows on both sides of it. 10 ^ 20 includes its ends, so 10 and 20 stay while
  // 9.99 and 20.01 go. The = compares the whole label, so "keeper" fails. FUEL < LIMIT names a
  // field declared only on the next line; 3 against 2 fails, but 2 against 2 passes, so < admits
  // equality.
  harness_.WriteFile("CARS.QVX",
                     Lines({"$Field", "WEIGHT # 10 ^ 20", "MAKE @ = \"keep\"",
                            "FUEL # < LIMIT ; a field of the same line", "LIMIT #", "$Data",
                            "9.99 \"keep\" 1 2", "10 \"keep\" 1 2", "20 \"keep\" 2 2",
                            "20.01 \"keep\" 1 2", "15 \"keeper\" 1 2", "15 \"keep\" 3 2"}));
  const auto run = Start("CARS.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(shot_.rows, (Rows{{"10", "\"keep\"", "1", "2"}, {"20", "\"keep\"", "2", "2"}}));
  // Dropped lines are not echoed.
  EXPECT_THAT(run.errors, Not(HasSubstr("?? ")));
}

TEST_F(StartUpTest, FixedColumnFieldsAndTheFreeFieldsBetweenThem) {
  // CODE takes columns 1 to 3 and YEAR columns 13 to 16, even with the higher column written
  // first. What lies between is split into free tokens for A, B and C. In the second row no blank
  // separates the parts: "ZZZ-3" is cut after column 3 into the label ZZZ and the number -3.
  // Trailing blanks of a fixed label are dropped, as "AB" shows.
  harness_.WriteFile("FIX.QVX",
                     Lines({"$Field", "CODE @ \"1-3\"", "A #", "B #", "C @", "YEAR # \"16~13\"",
                            "$Data", "AB 1 2 x    1999", "ZZZ-3 4 yy  2000", "Q  5 6      2001"}));
  const auto run = Start("FIX.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(shot_.rows, (Rows{{"\"AB\"", "1", "2", "\"x\"", "1999"},
                              {"\"ZZZ\"", "-3", "4", "\"yy\"", "2000"}}));
  // Two free tokens where three are declared.
  EXPECT_THAT(run.errors, HasSubstr("?? Q  5 6      2001\r\n"));
}

TEST_F(StartUpTest, DataSetMetTwiceIsReadOnceAndALaterFileOnlyChecks) {
  // The pattern *.QVX matches A.QVX itself, which is already being read and so is not read again.
  // Since the pattern line stands before A's own rows, B's rows come first in the work area.
  harness_.WriteFile("A.QVX", Lines({"$Field", "X # > 0", "Y #", "L @", "$Variables", "Z X + Y",
                                     "$Data *.QVX", "$Data", "1 2 \"a\"", "-5 1 \"gone\""}));
  // B only maps its columns onto A's fields. W is unknown there (message 86) and Y @ contradicts
  // the numeric Y (message 85), so both are left out and each row has three tokens: L, X, Y. The
  // row with X = -1 would meet B's own relation but is dropped by A's X > 0.
  harness_.WriteFile(
      "B.QVX", Lines({"$Field", "L @", "X # < 0 ; not used here", "W #", "Y #", "Y @", "$Variables",
                      "Q X * Y", "$Data", "\"b\" 7 3", "\"c\" 8 4", "\"d\" -1 4"}));
  const auto run = Start("A.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr(" loadling file C:\\A.QVX\r\n"));
  EXPECT_THAT(run.errors, HasSubstr(" loadling file C:\\B.QVX\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("M86:\r\n??? W #\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("M85:C:\\B.QVX\r\n??? Y @\r\n"));
  // B's fields come in its own order; A's relation holds for both files;
  // the pattern's wildcard name gives the "$name" column.
  EXPECT_THAT(Names(shot_), ElementsAre("$name", "X", "Y", "L"));
  EXPECT_EQ(shot_.rows, (Rows{{"\"B\"", "7", "3", "\"b\""},
                              {"\"B\"", "8", "4", "\"c\""},
                              {"\"A\"", "1", "2", "\"a\""}}));
  // B's transform Q is ignored; only the first file's transforms count.
  ASSERT_EQ(shot_.transforms.size(), 1u);
  EXPECT_EQ(shot_.transforms[0].result, "Z");
}

TEST_F(StartUpTest, DataSetFilesThatImportEachOtherAreReadOnce) {
  // Each file's pattern matches both files. A starts, its pattern opens B, and B's pattern finds
  // only files already met, so the import ends there; B's row is stored before A reaches its own.
  harness_.WriteFile("A.QVX", Lines({"$Field", "X #", "$Data *.QVX", "$Data", "1"}));
  harness_.WriteFile("B.QVX", Lines({"$Field", "X #", "$Data *.QVX", "$Data", "2"}));
  const auto run = Start("A.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(shot_.rows, (Rows{{"\"B\"", "2"}, {"\"A\"", "1"}}));
}

TEST_F(StartUpTest, DollarLineEndsADataSection) {
  // The comment and the blank line are skipped without ending the section, but $Oops ends it
  // although it is no known keyword. The 3 then belongs to no section and is echoed, until the
  // second $Data opens the section again for the 4.
  harness_.WriteFile("D.QVX", Lines({"$Xtra ignored before any section", "$Field", "N #", "$Data",
                                     "1", "* a comment", "", "2", "$Oops", "3", "$Data", "4"}));
  const auto run = Start("D.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(shot_.rows, (Rows{{"1"}, {"2"}, {"4"}}));
  EXPECT_THAT(run.errors, HasSubstr("??? 3\r\n"));
}

TEST_F(StartUpTest, NestedFieldAndTransformFiles) {
  // A file name after $Field or $Variables supplies that section's lines from the named file, and
  // reading then goes on in N.QVX with $Data. The DOS path uses a backslash where the harness call
  // uses a slash.
  harness_.WriteFile("N.QVX",
                     Lines({"$Field FIELDS.TXT", "$Variables SUB\\FORMS.TXT", "$Data", "3 4"}));
  harness_.WriteFile("FIELDS.TXT", Lines({"P #", "Q #"}));
  harness_.WriteFile("SUB/FORMS.TXT", Lines({"R P ** Q"}));
  const auto run = Start("N.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(Names(shot_), ElementsAre("P", "Q"));
  EXPECT_EQ(shot_.rows, (Rows{{"3", "4"}}));
  ASSERT_EQ(shot_.transforms.size(), 1u);
  EXPECT_EQ(shot_.transforms[0].code, 5);
}

// A transform line that is not understood drops its row with the message of
// its cause, naming the line; the rows around it and the data are read.
TEST_F(StartUpTest, MalformedTransformLinesAreDroppedWithTheirCause) {
  harness_.WriteFile(
      "T.QVX", Lines({"$Field", "A #", "$Variables", "B A + 1", "MISS A", "EMPTYOP A +", "X A ?? 2",
                      "3 A + 1", "R A B C", "C LOG A", "$Data", "1", "2"}));
  const auto run = Start("T.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  // One string holds all five messages, so their order is checked and that nothing comes between
  // them.
  EXPECT_THAT(run.errors, HasSubstr("M151:MISS A\r\nM152:EMPTYOP A +\r\nM153:X A ?? 2\r\n"
                                    "M154:3 A + 1\r\nM153:R A B C\r\n"));
  ASSERT_EQ(shot_.transforms.size(), 2u);
  EXPECT_EQ(shot_.transforms[0].result, "B");
  EXPECT_EQ(shot_.transforms[0].code, 1);
  EXPECT_EQ(shot_.transforms[1].result, "C");
  EXPECT_EQ(shot_.transforms[1].code, 7);
  EXPECT_EQ(shot_.rows, (Rows{{"1"}, {"2"}}));
}

TEST_F(StartUpTest, BadLinesAreEchoedAndLeftOut) {
  // The padding pushes the 9 past the line room. What is left after the cut is the two tokens that
  // fields A and B need.
  const std::string long_line = "5 \"c\"" + std::string(qv::dataset::kLineRoom, ' ') + "9";
  harness_.WriteFile("BAD.QVX",
                     Lines({"stray before the fields", "$Field", "A #", "B @", "C # ^ 5", "D # 5",
                            "A #", "$Data", "1 \"a\"", "2", "\"x\" \"b\"", "3 4", long_line}));
  const auto run = Start("BAD.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("??? stray before the fields\r\n"));
  // A range without its lower bound and a value without a relation both cost the field its place,
  // as does the second A. Only A and B remain, so rows are two tokens wide.
  EXPECT_THAT(run.errors, HasSubstr("??? C # ^ 5\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("??? D # 5\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("M86:\r\n??? A #\r\n"));
  // These rows have too few tokens, text for A, and a number for B. After a first row that fits,
  // such lines are merely echoed; as the very first row, a wrong kind ends the start-up with
  // message 67 or 68, as the failure table further down shows.
  EXPECT_THAT(run.errors, HasSubstr("?? 2\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("?? \"x\" \"b\"\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("?? 3 4\r\n"));
  // The long line is cut before its last token.
  EXPECT_EQ(shot_.rows, (Rows{{"1", "\"a\""}, {"5", "\"c\""}}));
  EXPECT_THAT(Names(shot_), ElementsAre("A", "B"));
}

TEST_F(StartUpTest, WildcardExtensionReadsTheDataSetFileFirst) {
  // SITE.QVX brings only the fields, and the other files of the pattern bring the rows. It has to
  // be read before SITE.DAT, or H and S would not be declared when the first rows arrive.
  harness_.WriteFile("SITE.QVX", Lines({"$Field", "H #", "S @"}));
  harness_.WriteFile("SITE.DAT", Lines({"1 \"x\"", "2 \"y\""}));
  harness_.WriteFile("SITE.TXT", Lines({"3 \"z\""}));
  harness_.WriteFile("SITE.BAK", Lines({"9 \"old\""}));
  const auto run = Start("SITE.*");
  ASSERT_EQ(run.status, 0) << run.errors;
  // SITE.BAK is announced and then answered by message 1, which names the pattern and not the
  // file; its row with the 9 never reaches the work area.
  EXPECT_THAT(run.errors, HasSubstr(" loadling file C:\\SITE.BAK\r\nM1:C:\\SITE.*\r\n"));
  EXPECT_THAT(Names(shot_), ElementsAre("$extent", "H", "S"));
  // The added $extent column is a label and comes first, so it takes 513 and pushes S to 514.
  EXPECT_EQ(shot_.descriptors[0].number, 513);
  EXPECT_EQ(shot_.descriptors[2].number, 514);
  EXPECT_EQ(
      shot_.rows,
      (Rows{{"\"DAT\"", "1", "\"x\""}, {"\"DAT\"", "2", "\"y\""}, {"\"TXT\"", "3", "\"z\""}}));
  EXPECT_EQ(shot_.descriptors[0].lowest, "DAT");
  EXPECT_EQ(shot_.descriptors[0].highest, "TXT");
}

TEST_F(StartUpTest, WildcardNameAndExtensionGiveNameThenExtentColumns) {
  // PLOT?.* also matches PLOTS.QVX, the file that holds the pattern, and that adds no rows. Both
  // parts have wildcards, so both label columns are added, name before extent, in front of V.
  harness_.WriteFile("PLOTS.QVX", Lines({"$Field", "V #", "$Data PLOT?.*"}));
  harness_.WriteFile("PLOT1.DAT", Lines({"1.5"}));
  harness_.WriteFile("PLOT2.TXT", Lines({"2.5", "3.5"}));
  const auto run = Start("PLOTS.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(Names(shot_), ElementsAre("$name", "$extent", "V"));
  EXPECT_EQ(shot_.descriptors[0].number, 513);
  EXPECT_EQ(shot_.descriptors[1].number, 514);
  EXPECT_EQ(shot_.descriptors[2].number, 1);
  EXPECT_EQ(shot_.rows, (Rows{{"\"PLOT1\"", "\"DAT\"", "1.5"},
                              {"\"PLOT2\"", "\"TXT\"", "2.5"},
                              {"\"PLOT2\"", "\"TXT\"", "3.5"}}));
}

TEST_F(StartUpTest, LaterInputsMustAgreeWithTheFirst) {
  // X2.DAT opens with two numbers where one number and one label are due, so the whole file is
  // refused and its fitting second row is lost too. X3.DAT has the right counts in its first row,
  // so the file is accepted and only the swapped row is echoed.
  harness_.WriteFile("A.QVX", Lines({"$Field", "H #", "S @", "$Data X?.*"}));
  harness_.WriteFile("X1.DAT", Lines({"1 \"a\""}));
  harness_.WriteFile("X2.DAT", Lines({"2 3", "4 \"b\""}));      // other kind counts
  harness_.WriteFile("X3.DAT", Lines({"\"c\" 5", "6 \"d\""}));  // same counts, kinds swapped
  harness_.WriteFile("X4.QVX", Lines({"$Field", "H #", "$Data", "7"}));  // fewer fields
  const auto run = Start("A.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("M85:C:\\X2.DAT\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("?? \"c\" 5\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("M85:C:\\X4.QVX\r\n"));
  EXPECT_EQ(shot_.rows,
            (Rows{{"\"X1\"", "\"DAT\"", "1", "\"a\""}, {"\"X3\"", "\"DAT\"", "6", "\"d\""}}));
}

TEST_F(StartUpTest, ConvertersRunAsChildrenWithThePathAndTheHint) {
  AddChild("QVDIF", 0);
  AddChild("QVWKS", 3);
  harness_.WriteFile("DATA.DIF", "x");
  harness_.WriteFile("DATA.WKS", "x");
  harness_.WriteFile("DATA", "x");
  auto run = Start("DATA.*");
  // The failed children do not stop the start-up, which goes through all the matching files; the
  // status of 1 comes with message 27, for want of any observation.
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].name, "QVDIF");
  EXPECT_EQ(calls_[0].tail, "C:\\DATA.DIF");
  EXPECT_FALSE(calls_[0].stay_resident_hint);
  EXPECT_EQ(calls_[1].tail, "C:\\DATA.WKS");
  EXPECT_THAT(run.errors, HasSubstr("QVSYLK ?  Error in loading.\r\nM88:QVSYLK\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("M88:QVWKS\r\n"));
  EXPECT_THAT(run.errors, Not(HasSubstr("M88:QVDIF")));
  // The stand-ins deliver no data.
  EXPECT_THAT(run.errors, HasSubstr("M27:\r\n"));

  // Drops the calls of the first start, so that the count and the indices below belong to the
  // second one alone.
  calls_.clear();
  harness_.WriteFile("MORE.WKS", "x");
  run = Start("*.WKS");
  // Both files go to QVWKS, and its exit code of 3 for the first does not keep the second from
  // being converted.
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].tail, "C:\\DATA.WKS");
  EXPECT_EQ(calls_[1].tail, "C:\\MORE.WKS");
  EXPECT_TRUE(calls_[1].stay_resident_hint);
}

TEST_F(StartUpTest, ProgramLinesRunWithTheirArgument) {
  AddChild("QVMAKER", 0);
  AddChild("QVFAIL", 2);
  // The program name ends at the first blank; the rest is its argument, stripped of blanks at both
  // ends but not inside. QVFAIL runs and returns 2, and QVNONE cannot be loaded: both give message
  // 88, and reading still goes on to the data row.
  harness_.WriteFile("P.QVX", Lines({"$Field", "N #", "$Load QVMAKER  -x C:\\IN.TXT ",
                                     "$Load QVFAIL", "$Load QVNONE", "$Data", "1"}));
  const auto run = Start("P.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].tail, "-x C:\\IN.TXT");
  EXPECT_TRUE(calls_[0].stay_resident_hint);
  EXPECT_THAT(run.errors, HasSubstr(" loading module QVMAKER with -x C:\\IN.TXT\r\n"));
  EXPECT_THAT(run.errors, Not(HasSubstr("M88:QVMAKER")));
  EXPECT_THAT(run.errors, HasSubstr("M88:QVFAIL\r\n"));
  EXPECT_THAT(run.errors, HasSubstr("QVNONE ?  Error in loading.\r\nM88:QVNONE\r\n"));
  EXPECT_EQ(shot_.rows, (Rows{{"1"}}));
}

TEST_F(StartUpTest, StopKeywordEndsTheStartUpAtOnce) {
  // Stopped before any observation: a start-up without data, message 27.
  harness_.WriteFile("S.QVX", Lines({"$Field", "N #", "$Stop", "$Data", "1"}));
  const auto run = Start("S.QVX");
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("M27:"));
  // The probe must not have been started at all, which is more than its having taken no snapshot.
  EXPECT_EQ(probe_.entered, 0);
  EXPECT_THAT(run.errors, HasSubstr("Terminating"));
}

TEST_F(StartUpTest, DisplayCodesComeFromMessage49) {
  // Numbers in the message replace the codes from the front, and a position without a number keeps
  // its own index. Eighteen numbers fill the sixteen places and the last two are ignored; "9 8"
  // changes places 0 and 1 only.
  const struct {
    const char* message;
    std::array<uint16_t, 16> codes;
  } cases[] = {
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"no numbers", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"9 8", {9, 8, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  harness_.WriteFile("ONE.QVX", Lines({"$Field", "X #", "$Data", "1"}));
  for (const auto& c : cases) {
    harness_.WriteFile("QVX.MSG", TestMessages(c.message));
    // Without the reset, a start that never reached the probe could be compared with the codes of
    // the case before.
    shot_ = Snapshot{};
    const auto run = Start("ONE.QVX");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(shot_.display_codes, c.codes) << c.message;
  }
}

TEST_F(StartUpTest, FailuresGiveTheirMessageAndExitCode) {
  const std::string long_name(70, 'L');
  // The expected text need only occur somewhere in the error output. Files that cannot be found
  // and sections that are repeated or out of order give their message followed by the usage text.
  // A relation bound that is neither a number nor a field, like lots, gives message 66.
  const struct {
    const char* what;
    std::string file;  // written as X.QVX when not empty
    std::string argument;
    std::string expected;
  } cases[] = {
      {"no argument", "", "", kUsage},
      {"no such file", "", "NONE.QVX", std::string("M1:C:\\NONE.QVX\r\n") + kUsage},
      {"no observation", Lines({"$Field", "A #", "$Data"}), "X.QVX", "M27:\r\n"},
      {"no field", Lines({"$Data", "1 2"}), "X.QVX", "M180:C:\\X.QVX\r\nM27:\r\n"},
      {"field section twice", Lines({"$Field", "A #", "$Field"}), "X.QVX",
       std::string("M86:$Field\r\n") + kUsage},
      {"transforms before fields", Lines({"$Variables"}), "X.QVX",
       std::string("M86:$Variables\r\n") + kUsage},
      {"missing nested file", Lines({"$Field NOFILE.FLD"}), "X.QVX",
       std::string("M1:C:\\NOFILE.FLD\r\n") + kUsage},
      {"pattern matching nothing", Lines({"$Field", "A #", "$Data *.NON"}), "X.QVX",
       std::string("M1:C:\\*.NON\r\n") + kUsage},
      {"text in a numeric field", Lines({"$Field", "A #", "$Data", "\"x\""}), "X.QVX", "M67:A\r\n"},
      {"number in a label field", Lines({"$Field", "A @", "$Data", "1"}), "X.QVX", "M68:A\r\n"},
      {"relation with a text bound", Lines({"$Field", "A # < lots", "$Data", "1"}), "X.QVX",
       "M66:lots\r\n"},
      {"nested name beyond a path", Lines({"$Field " + long_name}), "X.QVX",
       "M1:C:\\" + long_name + "\r\n" + kUsage},
      {"argument beyond a path", "", long_name + ".QVX",
       "M1:C:\\" + long_name + ".QVX\r\n" + kUsage},
  };
  for (const auto& c : cases) {
    // Clears away the file of the case before; on the first pass there is none, and remove then
    // just returns false.
    std::filesystem::remove(harness_.drive_c() / "X.QVX");
    if (!c.file.empty()) harness_.WriteFile("X.QVX", c.file);
    shot_ = Snapshot{};
    const auto run = Start(c.argument);
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.errors << run.report;
    EXPECT_THAT(run.errors, HasSubstr(c.expected)) << c.what;
    // No failure may hand over to the next program, so the probe must have left no snapshot.
    EXPECT_FALSE(shot_.taken) << c.what;
  }
}

TEST_F(StartUpTest, MessageFileMissingFromThePath) {
  // The message file is looked for in more than one place, so it is removed from the root of drive
  // C and from the program directory.
  std::filesystem::remove(harness_.drive_c() / "QVX.MSG");
  std::filesystem::remove(harness_.program_directory() / "QVX.MSG");
  harness_.WriteFile("ONE.QVX", Lines({"$Field", "X #", "$Data", "1"}));
  const auto run = Start("ONE.QVX");
  // This failure has an exit code of its own, 7 where the cases above give 1, and its text carries
  // no message number because there is no message file to take it from.
  EXPECT_EQ(run.status, 7);
  EXPECT_THAT(run.errors, HasSubstr("No file \"QVX.MSG\" in path!\r\n"));
  EXPECT_FALSE(shot_.taken);
}

}  // namespace
}  // namespace qv::programs::testing
