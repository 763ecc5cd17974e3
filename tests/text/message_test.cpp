#include "text/message.h"

#include <gtest/gtest.h>

#include <string>

#include "text/text_machine.h"

namespace qv::text {
namespace {

using testing::TextMachine;

class MessageTest : public TextMachine {
 protected:
  platform::FarPtr Load(const std::string& content) {
    return message().LoadMessages(WriteFile("TEST.MSG", content));
  }
  std::string Text(platform::FarPtr table, uint16_t n) {
    return records::MessageString(memory(), table, n);
  }
  bool InHeap(platform::FarPtr p) { return test_support::InRootHeap(loader(), p); }
};

TEST_F(MessageTest, ThreeEntriesWithQuotedUnquotedAndMissingTexts) {
  Run([&] {
    const auto table = Load(
        "* the messages of a test\r\n"
        "TO 3\r\n"
        "ME 1 \"Quoted text\" and more\r\n"
        "ME 3   the rest of its line\r\n");
    ASSERT_FALSE(table.IsNil());
    EXPECT_TRUE(InHeap(table));
    EXPECT_EQ(records::MessageCount(memory(), table), 3);
    EXPECT_EQ(Text(table, 1), "Quoted text");
    EXPECT_EQ(Text(table, 2), "Il n'y a rien message !  ");
    EXPECT_EQ(Text(table, 3), "the rest of its line");
    // The default text lives in the heap with the table, so that the programs
    // after the one that loaded it still find it.
    EXPECT_TRUE(InHeap(records::MessageAddress(memory(), table, 2)));
    EXPECT_EQ(TakeConsole(), "");
  });
}

TEST_F(MessageTest, WithoutCountTheTableHas255EntriesAndIgnoresNumbersOutside) {
  Run([&] {
    const auto table = Load("ME 300 too far\nME 0 none\nME 255 last\nME 7 seventh");
    ASSERT_FALSE(table.IsNil());
    EXPECT_EQ(records::MessageCount(memory(), table), 255);
    EXPECT_EQ(Text(table, 255), "last");
    // The last line has no line end and is still read.
    EXPECT_EQ(Text(table, 7), "seventh");
    EXPECT_EQ(Text(table, 1), kNoMessageText);
    // Every missing entry points at one shared default text.
    EXPECT_EQ(records::MessageAddress(memory(), table, 1),
              records::MessageAddress(memory(), table, 254));
    EXPECT_TRUE(records::MessageAddress(memory(), table, 256).IsNil());
  });
}

TEST_F(MessageTest, KeywordsCountByTheirFirstTwoLettersAndOtherLinesAreSkipped) {
  Run([&] {
    const auto table = Load(
        "total 4\r\n"
        "*ME 1 a comment\r\n"
        "\r\n"
        "ME x unusable number\r\n"
        "XX 2 another keyword\r\n"
        "message 2 \"long keyword\"\r\n"
        "me\t3\tlower case\r\n"
        "TO 9\r\n"
        "ME 4 \"\"\r\n"
        "ME 1 after the count\x1A"
        "ME 2 after the end of the file\r\n");
    ASSERT_FALSE(table.IsNil());
    // The "TO" line after the first "ME" line has no effect.
    EXPECT_EQ(records::MessageCount(memory(), table), 4);
    EXPECT_EQ(Text(table, 1), "after the count");
    EXPECT_EQ(Text(table, 2), "long keyword");
    EXPECT_EQ(Text(table, 3), "lower case");
    EXPECT_EQ(Text(table, 4), "");
  });
}

TEST_F(MessageTest, ALaterLineReplacesTheEarlierTextAndFreesIt) {
  Run([&] {
    const uint32_t before = heap().FreeBytes();
    ASSERT_FALSE(Load("TO 2\nME 1 short\n").IsNil());
    const uint32_t once = before - heap().FreeBytes();

    const uint32_t between = heap().FreeBytes();
    const auto table = Load("TO 2\nME 1 " + std::string(200, 'x') + "\nME 1 short\n");
    ASSERT_FALSE(table.IsNil());
    EXPECT_EQ(Text(table, 1), "short");
    EXPECT_EQ(between - heap().FreeBytes(), once);
  });
}

TEST_F(MessageTest, MissingFileOrNoMessageLinesGiveNoTable) {
  Run([&] {
    EXPECT_TRUE(message().LoadMessages("C:\\NOWHERE.MSG").IsNil());
    EXPECT_EQ(TakeConsole(), "Il n'y a rien message !");
    EXPECT_TRUE(message().LoadMessages("C:\\" + std::string(70, 'A')).IsNil());
    EXPECT_EQ(TakeConsole(), "Il n'y a rien message !");

    EXPECT_TRUE(Load("* only comments\r\nTO 5\r\n").IsNil());
    EXPECT_TRUE(Load("").IsNil());
    EXPECT_EQ(TakeConsole(), "");
  });
}

TEST_F(MessageTest, ChartMessagesLeaveMissingEntriesNil) {
  Run([&] {
    const auto table = message().LoadChartMessages(WriteFile("CHART.MSG", "TO 3\nME 2 two\n"));
    ASSERT_FALSE(table.IsNil());
    EXPECT_TRUE(records::MessageAddress(memory(), table, 1).IsNil());
    EXPECT_EQ(Text(table, 2), "two");
    EXPECT_TRUE(records::MessageAddress(memory(), table, 3).IsNil());

    message().set_table(table);
    message().ShowMessageWith(1, "P");
    EXPECT_EQ(TakeConsole(), "P\r\n");
  });
}

TEST_F(MessageTest, AFullHeapIsNeverWrittenThrough) {
  // No room for the table of 3 entries (14 bytes): no table.
  Run([&] {
    test_support::LeaveHeapFree(selector(), heap(), 0);
    EXPECT_TRUE(Load("TO 3\nME 1 one\n").IsNil());
  });

  // Room for the table, the default text and a short text (a paragraph
  // each, the default text two), not for a long text, which is then left out.
  Run([&] {
    test_support::LeaveHeapFree(selector(), heap(), 64);
    const auto table = Load("TO 3\nME 1 one\nME 2 " + std::string(60, 'y') + "\n");
    ASSERT_FALSE(table.IsNil());
    EXPECT_EQ(Text(table, 1), "one");
    EXPECT_EQ(Text(table, 2), kNoMessageText);
  });

  // A count whose table would not fit one heap block is held to the largest
  // that does.
  Run([&] {
    const auto large = Load("TO 60000\nME 1 one\n");
    ASSERT_FALSE(large.IsNil());
    EXPECT_EQ(records::MessageCount(memory(), large), kMaxMessageCount);
  });
}

TEST_F(MessageTest, ShowMessageWritesTheTextOrNothing) {
  Run([&] {
    // No table yet: nothing to show.
    message().ShowMessage(1);
    EXPECT_EQ(TakeConsole(), "");

    message().set_table(Load("TO 3\nME 1 Cannot open ||.\nME 2 No marker\nME 3 a||b||c\n"));
    message().ShowMessage(1);
    EXPECT_EQ(TakeConsole(), "Cannot open ||.\r\n");
    message().ShowMessage(4);
    message().ShowMessage(0);
    message().ShowMessageWith(4, "A.DAT");
    EXPECT_EQ(TakeConsole(), "");

    message().ShowMessageWith(1, "A.DAT");
    EXPECT_EQ(TakeConsole(), "Cannot open A.DAT.\r\n");
    message().ShowMessageWith(2, "A.DAT");
    EXPECT_EQ(TakeConsole(), "No markerA.DAT\r\n");
    message().ShowMessageWith(3, "X");
    EXPECT_EQ(TakeConsole(), "aXb||c\r\n");
    // The result is cut to the 256 characters of the work buffer.
    message().ShowMessageWith(2, std::string(300, 'p'));
    EXPECT_EQ(TakeConsole(), "No marker" + std::string(247, 'p') + "\r\n");
  });
}

}  // namespace
}  // namespace qv::text
