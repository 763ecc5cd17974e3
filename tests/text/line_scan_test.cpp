/*
 * Checks three text scanners on small arrays in memory: ScanLine, which takes a line apart into
 * key, number and text, ScanNumberList, which fills an array with numbers, and CutOff, which hands
 * out a text piece by piece. The first two run mostly through tables of input and expected result,
 * while CutOff is called step by step, a call taking up the rest that an earlier one returned.
 * Some output arrays are filled beforehand and are longer than the span passed, so that a write
 * too far shows.
 */
#include "text/line_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "text/cut_off_string.h"

namespace qv::text {
namespace {

// When usable is false the expected key, number and text are not compared, because the loop moves
// on as soon as ScanLine returns nothing.
struct LineCase {
  std::string line;
  bool usable;
  std::string key;
  uint16_t number;
  std::string text;
};

TEST(LineScan, ScanLineSplitsKeyNumberAndText) {
  const std::vector<LineCase> cases = {
      {"ME 12 \"Hello\" more words", true, "ME", 12, "Hello"},
      {"me     7 plain text", true, "ME", 7, "plain text"},
      {"TO x", false, "", 0, ""},
      {"TO", true, "TO", 0, ""},
      {"TO ", true, "TO", 0, ""},
      {"MESSAGE 5 \"x\"", true, "ME", 5, "x"},
      {"Me\t3\t\tTab text", true, "ME", 3, "Tab text"},
      {"ME 4 \"unterminated", true, "ME", 4, "unterminated"},
      {"ME 3,\"after comma\"", true, "ME", 3, "after comma"},
      // Characters below "0" inside the number are skipped.
      {"ME 1-2 x", true, "ME", 12, "x"},
      {"ME 99999 big", true, "ME", 65535, "big"},
      {"ME 6 text\rnext", true, "ME", 6, "text"},
      {"ME 2 \"\"", true, "ME", 2, ""},
      {"T", false, "", 0, ""},
      {"", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    // ScanLine needs a writable copy, since it puts a NUL over a closing quote. The copy must
    // outlive scanned, whose text points into it.
    std::vector<char> line(c.line.begin(), c.line.end());
    line.push_back('\0');
    const auto scanned = ScanLine(line);
    ASSERT_EQ(scanned.has_value(), c.usable) << c.line;
    if (!scanned) continue;
    EXPECT_EQ(std::string(scanned->key.data(), 2), c.key) << c.line;
    EXPECT_EQ(scanned->number, c.number) << c.line;
    EXPECT_EQ(std::string(scanned->text), c.text) << c.line;
    // The text lies inside the line and ends there at NUL (a quoted text's
    // closing quote is replaced) or at the end character of the line.
    const auto offset = static_cast<std::size_t>(scanned->text.data() - line.data());
    // The strict comparison keeps the read of the next character inside the line. For the "Hello"
    // case the text starts at 7 and has 5 characters, so line[12], once the closing quote, must
    // now be NUL.
    ASSERT_LT(offset + scanned->text.size(), line.size()) << c.line;
    const char after = line[offset + scanned->text.size()];
    EXPECT_TRUE(after == '\0' || after == '\r') << c.line;
  }
}

// None of these arrays holds a NUL or a line end, so only the length of the span can stop the
// scan.
TEST(LineScan, ScanLineNeverReadsPastTheArray) {
  std::array<char, 4> line = {'T', 'O', ' ', '5'};
  const auto scanned = ScanLine(line);
  ASSERT_TRUE(scanned.has_value());
  EXPECT_EQ(scanned->number, 5);
  EXPECT_EQ(scanned->text.size(), 0u);

  std::array<char, 8> quoted = {'M', 'E', ' ', '1', ' ', '"', 'a', 'b'};
  const auto unterminated = ScanLine(quoted);
  ASSERT_TRUE(unterminated.has_value());
  EXPECT_EQ(std::string(unterminated->text), "ab");

  std::array<char, 1> one = {'M'};
  EXPECT_FALSE(ScanLine(one).has_value());
}

struct ListCase {
  std::string text;
  std::vector<uint16_t> values;  // what the scan leaves in an array of 4 set to 9999
};

// A leading 0 makes that one number hexadecimal: "0A 10" gives 10 and 10. "12A" gives 202, which
// is 12 x 16 + 10 and not 0x12A = 298.
TEST(LineScan, ScanNumberListReadsDecimalAndHexadecimal) {
  const std::vector<ListCase> cases = {
      {"0FF,12 7", {255, 12, 7, 9999}},
      {"12A", {202, 9999, 9999, 9999}},
      {"0A 10", {10, 10, 9999, 9999}},
      {"0ab\t0Fc", {171, 252, 9999, 9999}},
      {"1 2 G 4", {1, 2, 9999, 9999}},
      {"1 2 3 4 5 6", {1, 2, 3, 4}},
      {"1-2 3", {12, 3, 9999, 9999}},
      // A separator just before the end still gives a last 0.
      {"5,", {5, 0, 9999, 9999}},
      {"", {0, 9999, 9999, 9999}},
      {"99999 0FFFFF", {65535, 65535, 9999, 9999}},
  };
  for (const auto& c : cases) {
    // The fifth element lies outside the span passed below and must keep its 9999, even when the
    // text offers six numbers.
    std::array<uint16_t, 5> values;
    values.fill(9999);
    ScanNumberList(std::span<const char>(c.text.data(), c.text.size()),
                   std::span<uint16_t>(values.data(), 4));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(values[k], c.values[k]) << c.text << " " << k;
    EXPECT_EQ(values[4], 9999) << c.text;
  }
}

std::string PieceText(const std::array<char, 16>& piece) { return std::string(piece.data()); }

TEST(CutOffString, CutsTextIntoPiecesUntilItEnds) {
  const std::string source = "ABCDEFGHIJKL";
  // The span includes the NUL, which ends the text in the third call after "KL".
  std::span<const char> rest(source.c_str(), source.size() + 1);
  std::array<char, 16> piece{};

  auto next = CutOff(rest, 5, piece);
  EXPECT_EQ(PieceText(piece), "ABCDE");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->data(), source.c_str() + 5);

  next = CutOff(*next, 5, piece);
  EXPECT_EQ(PieceText(piece), "FGHIJ");
  ASSERT_TRUE(next.has_value());

  next = CutOff(*next, 5, piece);
  EXPECT_EQ(PieceText(piece), "KL");
  EXPECT_FALSE(next.has_value());
}

TEST(CutOffString, KeepsWhatThePieceHoldsAndStopsAtTheEnd) {
  const std::string source = "ABCDEFG";
  // A piece of 3 keeps 2 characters and its NUL; all 5 are examined.
  std::array<char, 4> small;
  small.fill('#');
  auto next = CutOff(std::span<const char>(source.data(), source.size()), 5,
                     std::span<char>(small.data(), 3));
  EXPECT_EQ(std::string(small.data()), "AB");
  EXPECT_EQ(small[3], '#');
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->size(), 2u);

  // A last character below blank means the text has ended.
  const std::string tab = "AB\tCD";
  std::array<char, 16> piece{};
  EXPECT_FALSE(CutOff(std::span<const char>(tab.data(), tab.size()), 3, piece).has_value());
  EXPECT_EQ(PieceText(piece), "AB\t");

  // The end of the source array ends the text as well.
  EXPECT_FALSE(CutOff(std::span<const char>(source.data(), 3), 5, piece).has_value());
  EXPECT_EQ(PieceText(piece), "ABC");

  // Nothing examined: the rest is the whole source.
  next = CutOff(std::span<const char>(source.data(), source.size()), 0, piece);
  // The piece still held "ABC", so a count of 0 must also write the NUL.
  EXPECT_EQ(PieceText(piece), "");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->size(), source.size());
}

}  // namespace
}  // namespace qv::text
