/*
 * Checks that program files and DOS environments survive being written as bytes and read back, and
 * that malformed input is refused with a specific DosError. The program file tests start on the
 * disk, with a round trip and failing paths, then feed the parser a table of texts that fixes what
 * the format allows. The environment test copies built bytes into the machine's memory, reads them
 * back by segment and size, and then pins the exact byte layout.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/dos/environment.h"
#include "platform/dos/program_file.h"
#include "platform/machine/machine.h"
#include "support/temporary_directory.h"

namespace platform::dos {
namespace {

TEST(DosProgramFile, WrittenFilesReadBack) {
  const test_support::TemporaryDirectory temporary;
  const std::filesystem::path& directory = temporary.path();
  const ImageDescription image{"QvInitiate", "QVINITIA.EXE", 2048, nullptr};
  ASSERT_TRUE(WriteProgramFile(directory / image.file_name, image));
  auto read = ReadProgramFile(directory / image.file_name);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().image, "QvInitiate");
  EXPECT_EQ(read.value().paragraphs, 2048);

  EXPECT_EQ(ReadProgramFile(directory / "MISSING.EXE").error(), DosError::kFileNotFound);
  EXPECT_EQ(ReadProgramFile(directory).error(), DosError::kAccessDenied);
  {
    // The inner scope closes the stream, so the whole file is on disk before it is read. With the
    // signature and a newline ahead of kProgramFileLimit more bytes, it is over the limit.
    std::ofstream big(directory / "BIG.EXE", std::ios::binary);
    big << std::string(kProgramFileSignature) << "\n" << std::string(kProgramFileLimit, '\n');
  }
  EXPECT_EQ(ReadProgramFile(directory / "BIG.EXE").error(), DosError::kInvalidFormat);
  EXPECT_FALSE(WriteProgramFile(directory / "NO" / "SUCH.EXE", image));
}

TEST(DosProgramFile, OnlyWellFormedTextsArePrograms) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Lines may end in LF or CRLF, blank lines are skipped, the keys come in either order and the
  // last line needs no newline. The signature is case-sensitive, both keys are required, and a
  // repeated or unknown key is refused. The paragraph count must fit 16 bits and not be zero, so
  // 65535 is the largest possible and 65536 fails.
  const Case cases[] = {
      {"QUORVEX IMAGE\nimage Probe\nparagraphs 16\n", true},
      {"QUORVEX IMAGE\r\nparagraphs 1\r\n\r\nimage Probe", true},
      {"MZ\x90\x00\x03", false},
      {"", false},
      {"quorvex image\nimage Probe\nparagraphs 16\n", false},
      {"QUORVEX IMAGE\nimage Probe\n", false},
      {"QUORVEX IMAGE\nparagraphs 16\n", false},
      {"QUORVEX IMAGE\nimage Probe\nparagraphs 0\n", false},
      {"QUORVEX IMAGE\nimage Probe\nparagraphs 65536\n", false},
      {"QUORVEX IMAGE\nimage Probe\nparagraphs -1\n", false},
      {"QUORVEX IMAGE\nimage Probe\nparagraphs 12x\n", false},
      {"QUORVEX IMAGE\nimage Probe\nimage Other\nparagraphs 16\n", false},
      {"QUORVEX IMAGE\nimage Two words\nparagraphs 16\n", false},
      {"QUORVEX IMAGE\nimage Probe\nparagraphs 16\nstack 4\n", false},
  };
  for (const Case& c : cases) {
    auto parsed = ParseProgramFile(c.text);
    EXPECT_EQ(parsed.ok(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(parsed.error(), DosError::kInvalidFormat) << c.text;
    }
  }
  auto parsed = ParseProgramFile(cases[1].text);
  EXPECT_EQ(parsed.value().image, "Probe");
  EXPECT_EQ(parsed.value().paragraphs, 1);
}

TEST(DosEnvironment, BlocksReadBackWithTheProgramPath) {
  Machine machine;
  const uint16_t segment = 0x2000;
  for (const Environment& written : {Environment{{"PATH=C:\\BIN", "TEMP=C:\\TMP"}, "C:\\PROG.EXE"},
                                     Environment{{}, "C:\\PROG.EXE"}, Environment{{"A=1"}, ""}}) {
    const auto bytes = EnvironmentBytes(written);
    // EEh around the block leaves no stray zero behind it that could pass for a terminator, so the
    // NULs must be found in the copied bytes.
    machine.memory().Fill(MakeFar(segment, 0), 0x100, 0xEE);
    std::copy(bytes.begin(), bytes.end(),
              machine.memory().Bytes(MakeFar(segment, 0), 0x100).begin());
    auto read = ReadEnvironment(machine.memory(), segment, static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().strings, written.strings);
    EXPECT_EQ(read.value().program_path, written.program_path);
  }
  // The word 1 follows the double NUL, then the path.
  const auto bytes = EnvironmentBytes(Environment{{"A=1"}, "C:\\P"});
  const std::vector<uint8_t> expected{'A', '=', '1', 0, 0, 1, 0, 'C', ':', '\\', 'P', 0};
  EXPECT_EQ(bytes, expected);

  // Strings that never end within the block are refused.
  machine.memory().Fill(MakeFar(segment, 0), 0x20, 'x');
  EXPECT_EQ(ReadEnvironment(machine.memory(), segment, 0x20).error(),
            DosError::kInvalidEnvironment);
}

}  // namespace
}  // namespace platform::dos
