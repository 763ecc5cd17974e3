// Stream: lines and their terminators, the 512-byte buffers, output to a
// full disk, and the closing at program end.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "modules/program_core.h"
#include "support/run_harness.h"
#include "support/test_image.h"

namespace qv::storage::testing {
namespace {

struct Line {
  std::string text;
  char terminator;
};

struct ReadCase {
  const char* what;
  std::string content;
  size_t buffer;
  std::vector<Line> lines;  // up to and including the one ended by 1Ah
};

class StreamReadTest : public FilesFixture {};

TEST_F(StreamReadTest, LinesAndTerminators) {
  Run([&] {
    const std::string long_line(600, 'a');
    const std::string split_pair = std::string(511, 'b') + "\r\nz";  // CR last in the first buffer
    const std::vector<ReadCase> cases = {
        {"last line without line end", "ab\r\ncd", 16, {{"ab", '\r'}, {"cd", kEndOfFile}}},
        {"empty file", "", 16, {{"", kEndOfFile}}},
        {"over-long line cut, rest skipped",
         "abcdefghij\r\nxy\r\n",
         5,
         {{"abcd", '\r'}, {"xy", '\r'}, {"", kEndOfFile}}},
        {"LF, 1Eh and 1Ah end lines",
         "a\nb\x1E c\x1Atail",
         16,
         {{"a", '\n'}, {"b", kRecordSeparator}, {" c", kEndOfFile}}},
        {"a CR alone keeps the next line whole",
         "a\rb\r\n",
         16,
         {{"a", '\r'}, {"b", '\r'}, {"", kEndOfFile}}},
        {"line across the buffer boundary",
         long_line + "\r\nz",
         1024,
         {{long_line, '\r'}, {"z", kEndOfFile}}},
        {"CR LF pair split between buffers",
         split_pair,
         1024,
         {{std::string(511, 'b'), '\r'}, {"z", kEndOfFile}}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      WriteHostFile("IN.TXT", c.content);
      ASSERT_FALSE(stream().OpenInput("C:\\IN.TXT"));
      std::vector<char> line(c.buffer + 2, '#');  // one guard byte after the buffer
      for (const auto& expected : c.lines) {
        std::span<char> buffer(line.data(), c.buffer);
        stream().ReadLine(buffer);
        EXPECT_EQ(std::string(line.data()), expected.text);
        EXPECT_EQ(stream().line_terminator(), expected.terminator);
        EXPECT_EQ(line[c.buffer], '#');
      }
      stream().CloseInput();
    }
  });
}

TEST_F(StreamReadTest, EndOfFileRepeatsAndAMissingInputLooksLikeIt) {
  Run([&] {
    WriteHostFile("ONE.TXT", "x");
    ASSERT_FALSE(stream().OpenInput("C:\\ONE.TXT"));
    EXPECT_EQ(stream().ReadChar(), 'x');
    EXPECT_EQ(stream().ReadChar(), kEndOfFile);
    EXPECT_EQ(stream().ReadChar(), kEndOfFile);

    EXPECT_TRUE(stream().OpenInput("C:\\NONE.TXT"));
    EXPECT_EQ(stream().ReadChar(), kEndOfFile);  // not the keyboard behind handle 0
    char line[8] = "garbage";
    stream().ReadLine(line);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(stream().line_terminator(), kEndOfFile);
  });
}

TEST_F(StreamReadTest, ReopeningClosesThePreviousInput) {
  Run([&] {
    WriteHostFile("A.TXT", "first");
    WriteHostFile("B.TXT", "second");
    // More opens than DOS has handles: each one must give its handle back.
    for (int i = 0; i < 30; ++i)
      ASSERT_FALSE(stream().OpenInput(i % 2 ? "C:\\B.TXT" : "C:\\A.TXT"));
    char line[16];
    stream().ReadLine(line);
    EXPECT_STREQ(line, "second");
  });
}

TEST_F(StreamReadTest, LineIntoEmulatedMemory) {
  Run([&] {
    WriteHostFile("IN.TXT", "hello world\r\n");
    ASSERT_FALSE(stream().OpenInput("C:\\IN.TXT"));
    const platform::FarPtr buffer = space().Reserve(8);
    const platform::FarPtr after = space().Reserve(2);
    memory().SetByte(after, 0xEE);
    stream().ReadLine(buffer, 6);
    EXPECT_EQ(memory().String(buffer, 8), "hello");
    EXPECT_EQ(memory().Byte(after), 0xEE);
  });
}

class StreamWriteTest : public FilesFixture {};

TEST_F(StreamWriteTest, OutputThroughSeveralBuffersAndTruncation) {
  Run([&] {
    WriteHostFile("OUT.TXT", std::string(5000, 'o'));
    std::string text;
    for (int i = 0; i < 1300; ++i) text += static_cast<char>('a' + i % 26);
    ASSERT_FALSE(stream().OpenOutput("C:\\OUT.TXT"));
    stream().WriteString(text);
    EXPECT_FALSE(stream().CloseOutput());
    EXPECT_EQ(ReadHostFile("OUT.TXT"), text);
    // Nothing is written without an open output.
    stream().WriteChar('x');
    EXPECT_FALSE(stream().CloseOutput());
    EXPECT_EQ(ReadHostFile("OUT.TXT"), text);
  });
}

TEST_F(StreamWriteTest, CloseOutputOnAFullDiskReportsTheLoss) {
  platform::rootloader::RunEnvironment environment;
  environment.dos.disk_limit = 1000;
  Run(
      [&] {
        ASSERT_FALSE(stream().OpenOutput("C:\\FULL.TXT"));
        stream().WriteString(std::string(1100, 'f'));
        EXPECT_TRUE(stream().CloseOutput());
      },
      {}, environment);
  EXPECT_LT(ReadHostFile("FULL.TXT").size(), 1100u);
}

TEST_F(StreamWriteTest, AShortWriteOfAFullBufferIsReportedAtClose) {
  Run([&] {
    // From here on every write stores at most 100 bytes: the full buffer's
    // write falls short, the last one (50 bytes) does not.
    platform::dos::HostFaults faults;
    faults.write_limit = 100;
    dos().files().host_files().Inject(faults);
    ASSERT_FALSE(stream().OpenOutput("C:\\SHORT.TXT"));
    stream().WriteString(std::string(kStreamBufferSize + 50, 's'));
    EXPECT_TRUE(stream().CloseOutput());
    // The next output starts without the old failure.
    dos().files().host_files().Inject({});
    ASSERT_FALSE(stream().OpenOutput("C:\\GOOD.TXT"));
    stream().WriteString("fine");
    EXPECT_FALSE(stream().CloseOutput());
  });
}

TEST_F(StreamWriteTest, ProgramEndFlushesAndClosesTheOutput) {
  // The program ends (at the end of its body) without CloseOutput.
  Run([&] {
    ASSERT_FALSE(stream().OpenOutput("C:\\KEPT.TXT"));
    stream().WriteString("kept without CloseOutput");
  });
  EXPECT_EQ(ReadHostFile("KEPT.TXT"), "kept without CloseOutput");
}

TEST_F(StreamWriteTest, OpenOutputFailsWhereNoFileCanBeCreated) {
  Run([&] {
    EXPECT_TRUE(stream().OpenOutput("C:\\NODIR\\OUT.TXT"));
    EXPECT_EQ(files().last_error(), 3);
  });
}

TEST_F(StreamReadTest, AReadErrorIsAnErrorNotTheEndOfTheFile) {
  Run([&] {
    std::string content;
    for (int i = 0; i < 100; ++i) content += "line " + std::to_string(i) + "\r\n";
    WriteHostFile("BAD.TXT", content);
    platform::dos::HostFaults faults;
    faults.read_error_at = 600;  // within the second buffer
    dos().files().host_files().Inject(faults);
    ASSERT_FALSE(stream().OpenInput("C:\\BAD.TXT"));
    std::string read;
    std::array<char, 64> line{};
    do {
      stream().ReadLine(line);
      read += line.data();
    } while (stream().line_terminator() != kEndOfFile);
    EXPECT_EQ(stream().input_error(), 5);  // access denied, as DOS reports EIO
    EXPECT_LT(read.size(), content.size());
    EXPECT_EQ(stream().ReadChar(), kEndOfFile);
    // A whole file read afterwards has no error.
    dos().files().host_files().Inject({});
    ASSERT_FALSE(stream().OpenInput("C:\\BAD.TXT"));
    while (stream().ReadChar() != kEndOfFile) {
    }
    EXPECT_EQ(stream().input_error(), 0);
  });
}

// A program opens a file, then makes the root loader current (as every
// program does at its first heap allocation): the file is still read to its
// end and closed through the program's own handle table, and a file opened
// while the root loader is current is read and closed through the root's.
TEST(StreamOwnerTest, FilesAreReadAndClosedThroughTheTableThatOpenedThem) {
  test_support::RunHarness harness;
  harness.AddPackage();
  std::string content;
  for (int i = 0; i < 300; ++i) content += "row " + std::to_string(i) + "\r\n";
  harness.WriteFile("LONG.TXT", content);
  std::string own_read, root_read;
  uint16_t own_error = 0xFFFF, root_error = 0xFFFF;
  std::vector<uint16_t> close_errors;
  test_support::ImageProbe probe;
  const auto read_all = [](modules::ProgramCore& core, std::string& into, uint16_t& error) {
    for (char c = core.stream.ReadChar(); c != kEndOfFile; c = core.stream.ReadChar()) into += c;
    error = core.stream.input_error();
    core.stream.CloseInput();
    return core.files.last_error();
  };
  harness.catalog().Add(
      test_support::MakeTestImage("QvReader", "QVREADER.EXE", 0x800, probe,
                                  [&](platform::ImageSpace& space, platform::Registers&) {
                                    modules::ProgramCore core(space);
                                    ASSERT_FALSE(core.stream.OpenInput("C:\\LONG.TXT"));
                                    core.deceiver.SwitchToRoot();
                                    close_errors.push_back(read_all(core, own_read, own_error));
                                    ASSERT_FALSE(core.stream.OpenInput("C:\\LONG.TXT"));
                                    close_errors.push_back(read_all(core, root_read, root_error));
                                    core.termination.Halt(0);
                                  }));
  harness.WriteFile("STARTER.QVX", "$Field\r\nA #\r\n$Data\r\n1\r\n");
  const auto run = harness.Run({"--then", "QVREADER", "STARTER.QVX"});
  EXPECT_EQ(run.status, 0) << run.errors << run.report;
  EXPECT_EQ(probe.entered, 1);
  EXPECT_EQ(own_read, content);
  EXPECT_EQ(root_read, content);
  EXPECT_EQ(own_error, 0);
  EXPECT_EQ(root_error, 0);
  EXPECT_EQ(close_errors, (std::vector<uint16_t>{0, 0}));
}

}  // namespace
}  // namespace qv::storage::testing
