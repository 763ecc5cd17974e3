// Reads served from a window of the file must show every change made
// through DOS, through the handle that reads or through another one.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "files_fixture.h"

namespace platform::dos::testing {
namespace {

using FilesWindow = FilesFixture;

TEST_F(FilesWindow, ReadsShowEveryWriteSeekAndCutOfTwoHandles) {
  // 200 KB, so that reads move the windows; two entries on one host file.
  std::string content(200000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  WriteHostFile("SWAP.DAT", content);
  const uint16_t handles[2] = {OpenOk("SWAP.DAT", 2), OpenOk("SWAP.DAT", 2)};
  std::mt19937 random(99);
  for (int step = 0; step < 4000; ++step) {
    const uint16_t handle = handles[random() % 2];
    const auto size = static_cast<int64_t>(std::filesystem::file_size(Host("SWAP.DAT")));
    // Positions around the end of the file, inside and beyond it.
    const auto position = static_cast<int32_t>(random() % (size + 3000));
    ASSERT_TRUE(files_.Seek(kParent, handle, 0, position).ok());
    const auto count = static_cast<uint16_t>(random() % 3 == 0 ? random() % 9000 : random() % 90);
    switch (random() % 8) {
      case 0:
      case 1:
      case 2: {
        const std::string bytes(count, static_cast<char>('A' + step % 26));
        WriteText(handle, bytes);
        break;
      }
      case 3:
        if (random() % 4 == 0) {
          ASSERT_EQ(files_.Write(kParent, handle, kBuffer, 0).value(), 0);
        }
        break;
      default: {
        const std::string host = ReadHostFile(Host("SWAP.DAT"));
        const std::string expected =
            position >= static_cast<int32_t>(host.size()) ? "" : host.substr(position, count);
        ASSERT_EQ(ReadText(handle, count), expected) << "step " << step;
      }
    }
  }
}

TEST_F(FilesWindow, CreatingOverAnOpenFileEmptiesItForTheOtherHandle) {
  WriteHostFile("DATA.TXT", "old contents");
  const uint16_t reader = OpenOk("DATA.TXT", 0);
  EXPECT_EQ(ReadText(reader, 3), "old");
  const uint16_t writer = CreateOk("DATA.TXT");
  EXPECT_EQ(ReadText(reader, 5), "");
  WriteText(writer, "new text here");
  EXPECT_EQ(ReadText(reader, 5), " text");
}

TEST_F(FilesWindow, FilesWithInjectedReadFaultsAreReadAsTheFaultsSay) {
  WriteHostFile("BAD.DAT", std::string(10000, 'x'));
  files_.host_files().Inject({.read_limit = 7, .read_error_at = 5000});
  const uint16_t handle = OpenOk("BAD.DAT", 0);
  EXPECT_EQ(ReadText(handle, 100).size(), 7u);
  EXPECT_EQ(ReadText(handle, 100).size(), 7u);
  ASSERT_TRUE(files_.Seek(kParent, handle, 0, 4999).ok());
  EXPECT_EQ(files_.Read(kParent, handle, kBuffer, 10).error(), DosError::kAccessDenied);
}

}  // namespace
}  // namespace platform::dos::testing
