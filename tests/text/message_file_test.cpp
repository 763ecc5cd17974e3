// The message file that every run reads: every message number the programs
// show must have its own text, with "||" exactly where a program inserts a
// parameter.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/message.h"
#include "text/text_machine.h"

namespace qv::text {
namespace {

using testing::Chars;
using testing::TextMachine;

// Only kWith changes what the first test demands: its text must contain "||". kNone and kEither
// both demand a text without it, so message 86 (kEither) must not carry the marker. Its parameter,
// when there is one, goes after the whole text, as "No marker" shown with A.DAT gives "No
// markerA.DAT".
enum class Parameter {
  kNone,    // shown with ShowMessage, in a menu or on a screen field
  kWith,    // always shown with a parameter at its "||"
  kEither,  // shown both ways: the parameter, when given, is appended
};

// One row of kUses. A message that a program starts to show needs a row here as well as its line
// in the message file, since the first test checks just the numbers listed. A number above 224
// also changes the entry count which that test expects.
struct Use {
  // Counts from 1, as Text and the lines of the message file do; gaps such as 11 and 12 are
  // numbers without a row.
  uint16_t number;
  Parameter parameter;
  // Does not take part in a check; it goes into the trace printed with a failure, to tell which
  // program screen or step would show the wrong text.
  const char* where;
};

// Where the programs use each message.
const std::vector<Use> kUses = {
    {1, Parameter::kWith, "start-up: file argument, pattern or path that cannot be read"},
    {2, Parameter::kWith, "start-up, chart editor, regression: a store cannot be created"},
    {3, Parameter::kWith, "work-area access: a store item cannot be fetched"},
    {4, Parameter::kWith, "start-up: a data set file names one of the package's own programs"},
    {5, Parameter::kWith, "termination, regression: a store cannot be released"},
    {6, Parameter::kWith, "start-up: the transform table cannot be created"},
    {7, Parameter::kWith, "transform screen: table failure"},
    {8, Parameter::kWith, "work-area access: a store does not exist"},
    {9, Parameter::kWith, "converters: a file cannot be opened"},
    {10, Parameter::kNone, "chart editor, regression: the question before leaving"},
    {13, Parameter::kNone, "chart editor, regression: option off"},
    {16, Parameter::kNone, "help: other table cells"},
    {18, Parameter::kNone, "help: title field"},
    {19, Parameter::kNone, "help: chart format or bootstrap count field"},
    {20, Parameter::kNone, "menu of chart types"},
    {21, Parameter::kNone, "help: role column"},
    {22, Parameter::kNone, "help: name column, header line"},
    {25, Parameter::kNone, "panel: a code without a command"},
    {26, Parameter::kNone, "no X variable or nothing to draw"},
    {27, Parameter::kNone, "start-up, chart editor, regression: no observation in use"},
    {28, Parameter::kNone, "chart editor: regression without a selected variable"},
    {29, Parameter::kNone, "chart preparation: memory exhausted"},
    {30, Parameter::kNone, "chart editor: grouping with several selected variables"},
    {36, Parameter::kNone, "help: class definition field"},
    {37, Parameter::kNone, "class parser: truncation"},
    {38, Parameter::kNone, "class parser: failure"},
    {39, Parameter::kNone, "chart editor: after the correlations"},
    {41, Parameter::kNone, "start-up: usage text"},
    {42, Parameter::kNone, "start-up: usage text"},
    {43, Parameter::kNone, "start-up: usage text"},
    {44, Parameter::kNone, "start-up: usage text"},
    {45, Parameter::kNone, "start-up: usage text"},
    {46, Parameter::kNone, "transform screen: menu of operations"},
    {47, Parameter::kNone, "transform screen: title line"},
    {49, Parameter::kNone, "start-up: display codes of the data editor"},
    {50, Parameter::kWith, "start-up, chart editor, data editor: memory exhausted"},
    {52, Parameter::kWith, "derived variables: a base variable as a result"},
    {53, Parameter::kWith, "derived variables: more than 256"},
    {54, Parameter::kWith, "derived variables: unknown operand"},
    {55, Parameter::kNone, "value access: a number for a label variable"},
    {56, Parameter::kWith, "value access: a label for a numeric variable"},
    {57, Parameter::kNone, "transform screen: heading"},
    {58, Parameter::kNone, "transform screen: heading"},
    {59, Parameter::kNone, "transform screen: heading"},
    {60, Parameter::kNone, "transform screen: heading"},
    {61, Parameter::kNone, "transform screen: more than 29 rows"},
    {62, Parameter::kNone, "transform screen: help on the result column"},
    {63, Parameter::kNone, "transform screen: help on operand 1"},
    {64, Parameter::kNone, "transform screen: codes above 13"},
    {65, Parameter::kNone, "transform screen: help on operand 2"},
    {66, Parameter::kWith, "start-up: relation operand not a number or field"},
    {67, Parameter::kWith, "start-up, converters: numeric field holding text"},
    {68, Parameter::kWith, "start-up, converters: label field holding a number"},
    {70, Parameter::kNone, "chart editor, regression: option on"},
    {71, Parameter::kNone, "chart editor: option menu"},
    {72, Parameter::kNone, "help: data cells"},
    {74, Parameter::kNone, "chart preparation: no chart record or format"},
    {75, Parameter::kNone, "regression: memory exhausted"},
    {76, Parameter::kNone, "chart preparation: chart format file not loaded"},
    {77, Parameter::kNone, "regression: too many variables, the question before leaving"},
    {78, Parameter::kNone, "regression: collinear regressors"},
    {81, Parameter::kNone, "regression: help line of the result table"},
    {82, Parameter::kNone, "regression: title line of the result table"},
    {83, Parameter::kNone, "regression: bootstrap table field and help"},
    {84, Parameter::kNone, "converters: header not understood"},
    {85, Parameter::kWith, "start-up, converters: fields differ from the first file"},
    {86, Parameter::kEither, "start-up, converters: field declared twice or out of order"},
    {87, Parameter::kWith, "converters: rows out of order"},
    {88, Parameter::kWith, "start-up: a converter or program failed"},
    {89, Parameter::kNone, "regression: bootstrap chart outside bootstrap mode"},
    {90, Parameter::kNone, "regression: position not a regressor"},
    {91, Parameter::kNone, "data set output: file name prompt"},
    {92, Parameter::kWith, "data set output: file exists"},
    {93, Parameter::kNone, "data set output: file not created"},
    {94, Parameter::kNone, "chart preparation: grouped scatter with a label X variable"},
    {95, Parameter::kWith, "regression: a value too large or not a number"},
    {96, Parameter::kWith, "regression: a negative weight"},
    {97, Parameter::kNone, "regression: no room for the new variable"},
    {98, Parameter::kWith, "start-up, converters: more observations than a data set holds"},
    {105, Parameter::kNone, "table fill: name heading"},
    {106, Parameter::kNone, "table fill: minimum heading"},
    {107, Parameter::kNone, "table fill: mean heading"},
    {108, Parameter::kNone, "table fill: maximum heading"},
    {109, Parameter::kNone, "table fill: classes heading"},
    {110, Parameter::kNone, "table fill: format field text"},
    {111, Parameter::kWith, "variable transforms: a label variable as a result"},
    {112, Parameter::kWith, "chart editor: help line of the main screen"},
    {113, Parameter::kWith, "chart editor: regression with a label X variable"},
    {114, Parameter::kWith, "chart editor: regression with a label weight"},
    {115, Parameter::kWith, "chart editor: regression with too many regressors"},
    {116, Parameter::kWith, "chart editor: regression with too many observations"},
    {117, Parameter::kNone, "chart editor: leaving with unsaved edits"},
    {120, Parameter::kNone, "regression: started without the chart editor's settings"},
    {121, Parameter::kNone, "regression statistics page: column headings"},
    {122, Parameter::kNone, "regression statistics page: fit statistics names"},
    {124, Parameter::kNone, "regression statistics page: help line"},
    {125, Parameter::kNone, "regression: help line of the variable panel"},
    {130, Parameter::kWith, "regression: the digits of the coefficients that can be trusted"},
    {131, Parameter::kNone, "regression: every weight is 0"},
    {132, Parameter::kNone, "regression: the question before leaving, after its cause"},
    {133, Parameter::kNone, "regression statistics page: heading of Pr(>|t|)"},
    {140, Parameter::kWith, "regression: an earlier estimate given a role"},
    {141, Parameter::kNone, "regression panel: the constant term's label"},
    {142, Parameter::kNone, "regression panel: help on the constant term's field"},
    {143, Parameter::kNone, "regression statistics page: fit statistics names, R2 centred"},
    {150, Parameter::kWith, "variable transforms: a label variable as an operand"},
    {151, Parameter::kWith, "start-up: a transform line of fewer than 3 words"},
    {152, Parameter::kWith, "start-up: a transform line without operand 2"},
    {153, Parameter::kWith, "start-up: a transform line without an operation"},
    {154, Parameter::kWith, "start-up: a transform line with a number as result"},
    {160, Parameter::kWith, "data set output: the name given is a device"},
    {161, Parameter::kWith, "start-up: a pattern adds columns to a data set of 255 fields"},
    {180, Parameter::kWith, "start-up: a text file of data lines without fields"},
    {181, Parameter::kWith, "QVCSV: a variable whose name is not its column's header"},
    {182, Parameter::kWith, "QVCSV: the count of rows rejected"},
    {183, Parameter::kWith, "QVCSV: the count of labels cut"},
    {184, Parameter::kWith, "QVCSV: the count of characters code page 437 lacks"},
    {210, Parameter::kWith, "main screen: a grouped chart's Y role moved to another variable"},
    {211, Parameter::kNone, "main screen: heading of the role column"},
    {212, Parameter::kNone, "regression panel: label of the bootstrap count"},
    {213, Parameter::kNone, "regression panel: heading of column 6, the results"},
    {214, Parameter::kNone, "program menu: the chart editor's item"},
    {215, Parameter::kNone, "program menu: the regression program's item"},
    {216, Parameter::kNone, "program menu: its title"},
    {217, Parameter::kNone, "regression panel keys screen: what F2 does"},
    {218, Parameter::kNone, "regression panel keys screen: what F3 does"},
    {219, Parameter::kNone, "regression panel keys screen: what F4 does"},
    {220, Parameter::kNone, "regression panel keys screen: what F5 does"},
    {221, Parameter::kNone, "regression panel keys screen: what F6 does"},
    {222, Parameter::kNone, "regression panel keys screen: what F7 does"},
    {223, Parameter::kNone, "regression panel keys screen: what F8 does"},
    {224, Parameter::kNone, "regression panel keys screen: what Shift-F6 does"},
};

// Splits at each single '|', so "A|B||C" gives A, B, an empty item and C: a "||" is not a
// parameter marker here but an empty item between two separators. A '|' at the very end adds no
// empty item, because getline then finds nothing left to read, and an empty text gives no items at
// all.
std::vector<std::string> MenuItems(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, '|');) items.push_back(item);
  return items;
}

// Loads the real message file through the same loader the programs use and keeps the resulting
// table for the checks. Both tests do their work inside Run and call Load before the first Text,
// because Text reads whatever table_ holds at that moment.
class MessageFileTest : public TextMachine {
 protected:
  // Loads the real message file; call first in the program.
  void Load() {
    // Binary mode hands the loader the file's exact bytes. Line ends and an end-of-file character
    // count in this format, and a text mode stream may change them on some platforms. The path
    // starts at the source directory, so the real file is read and not a copy beside the test.
    std::ifstream in(std::filesystem::path(QUORVEX_SOURCE_DIR) / "files" / "QVX.MSG",
                     std::ios::binary);
    // The ASSERT macros leave the function with a plain return, so Load has to stay void and hands
    // its result over in table_.
    ASSERT_TRUE(in) << "files/QVX.MSG is missing";
    std::stringstream content;
    content << in.rdbuf();
    // WriteFile puts the content where the loader can open it, and its result is the name given to
    // LoadMessages.
    table_ = message().LoadMessages(WriteFile("QVX.MSG", content.str()));
    // The loader gives nil when the file cannot be opened, when it has no message lines, or when
    // the heap has no room for the table.
    ASSERT_FALSE(table_.IsNil());
  }
  // A number in the table without a line of its own gives the default text, not an empty string,
  // so the text alone looks like a real message.
  std::string Text(uint16_t n) { return records::MessageString(memory(), table_, n); }

  platform::FarPtr table_;
};

// Every missing entry points at one shared default text, so the test takes the address of an entry
// known to be missing and requires each used message to have a different one.
TEST_F(MessageFileTest, EveryMessageTheProgramsShowHasItsOwnText) {
  Run([&] {
    Load();
    // 224 is the highest number in kUses. The file has to state this count itself: without a "TO"
    // line the table would have 255 entries.
    EXPECT_EQ(records::MessageCount(memory(), table_), 224);
    // Number 11 is used by no program: its entry is the default text.
    const platform::FarPtr missing = records::MessageAddress(memory(), table_, 11);
    // The address comparison below rests on this. If message 11 ever gets a text, its address is
    // no longer that of the default text, and another unused number must take its place.
    ASSERT_EQ(Text(11), kNoMessageText);
    for (const auto& use : kUses) {
      SCOPED_TRACE(std::to_string(use.number) + " (" + use.where + ")");
      // Needed besides the checks that follow: the default text is not empty, has 25 characters
      // and no "||", so a missing kNone message would pass all of them.
      EXPECT_NE(records::MessageAddress(memory(), table_, use.number), missing);
      const std::string text = Text(use.number);
      // An entry written as "" is present and has its own address, so only this check finds it.
      EXPECT_FALSE(text.empty());
      // 80 still passes, 81 does not. The length is that of the stored text, with a menu's '|'
      // separators and the "||" marker counted but not the parameter that replaces the marker.
      EXPECT_LE(text.size(), 80u) << text;
      // Works in both directions. Without the marker, a parameter would land at the end of the
      // sentence; a marker in a message shown without a parameter would appear on the screen as
      // "||". Only presence is checked, and ShowMessageWith fills just the first marker: "a||b||c"
      // with X becomes "aXb||c".
      EXPECT_EQ(text.find("||") != std::string::npos, use.parameter == Parameter::kWith) << text;
    }
  });
}

// Covers the messages that programs take apart instead of merely showing. Here the number and
// order of the parts matter, so a change of wording in the file can change what a menu choice
// means.
TEST_F(MessageFileTest, MenusCodesAndOptionTextsHaveTheShapeTheProgramsRead) {
  Run([&] {
    Load();
    // 16 display codes, read with ScanIntegers.
    std::array<int16_t, 17> codes{};
    // The array has one place more than the 16 codes expected, so that a surplus number can show
    // up in the count.
    EXPECT_EQ(conver_token().ScanIntegers(Chars(Text(49)), codes), 16);

    // The screen library takes a menu's first item as its title: choices
    // count from 0 after it.
    EXPECT_EQ(MenuItems(Text(20)),
              (std::vector<std::string>{"Chart type", "Line", "Marker", "Histogram"}));
    // Menu choice c of the operations gives code c + 1; choice 13 explains
    // the codes above 13.
    const auto operations = MenuItems(Text(46));
    // 15 items are the title, the 13 operations and the explaining choice. This is an ASSERT
    // because the iterator range below reaches to begin() + 14 and needs that many items.
    ASSERT_EQ(operations.size(), 15u);
    // The order is what counts, since the position gives the code: "+" is item 1, choice 0, code
    // 1; "exp" is item 6, choice 5, code 6; "abs" is item 13, choice 12, code 13. Two operations
    // exchanged in the file would make the menu enter the wrong code.
    const std::vector<std::string> forms = {"+",    "*",   "/",    "-",   "**",  "exp", "log",
                                            "sqrt", "tan", "atan", "sin", "cos", "abs"};
    // The range leaves out item 0, the title, and item 14, the explaining choice, whose wording is
    // free.
    EXPECT_EQ(std::vector<std::string>(operations.begin() + 1, operations.begin() + 14), forms);
    // The option menu: message 71, 13, a separator and 70; choice 0 is off.
    const auto option = MenuItems(Text(71) + Text(13) + "||" + Text(70));
    // Four items come out only if message 71 brings the '|' after its title: "T|" + "N" + "||" +
    // "S" gives T, N, an empty item and S, while "T" without it would give TN, an empty item and
    // S.
    ASSERT_EQ(option.size(), 4u);
    EXPECT_EQ(option[1], Text(13));
    // The empty item takes up choice 1, so the text for on is choice 2.
    EXPECT_EQ(option[2], "");
    EXPECT_EQ(option[3], Text(70));

    // The option field is read back as on when its text starts with S.
    EXPECT_EQ(Text(70).front(), 'S');
    // Stricter than the check on message 70: the text for off may start with neither 'S' nor 's'.
    // The cast is needed because toupper is undefined for negative values, which a plain char
    // above 127 can have.
    EXPECT_NE(std::toupper(static_cast<unsigned char>(Text(13).front())), 'S');
  });
}

}  // namespace
}  // namespace qv::text
