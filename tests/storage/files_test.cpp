// Files: handles, the last error code, and names DOS must not see.
#include <gtest/gtest.h>

#include "files_fixture.h"

namespace qv::storage::testing {
namespace {

// Each test body runs inside the program the fixture starts, and checks both the value a call
// returns and last_error() straight after it, since each call replaces that code. Creating and
// opening signal failure with kNoHandle, reading with 0 bytes.
class FilesTest : public FilesFixture {};

TEST_F(FilesTest, RoundTripAndLastError) {
  Run([&] {
    const platform::FarPtr buffer = space().Reserve(16);
    memory().SetString(buffer, "0123456789", 16);

    const int16_t created = files().CreateFile("C:\\DATA.BIN", 0);
    ASSERT_NE(created, kNoHandle);
    EXPECT_EQ(files().WriteFile(created, buffer, 10), 10);
    files().CloseFile(created);
    EXPECT_EQ(files().last_error(), 0);

    // DOS ignores case in names, so this opens the file created above.
    const int16_t opened = files().OpenFile("c:\\data.bin", kReadOnly);
    ASSERT_NE(opened, kNoHandle);
    // With the buffer zeroed, the digits compared below can come only from the file, and the byte
    // after the tenth still ends the string.
    memory().Fill(buffer, 16, 0);
    EXPECT_EQ(files().ReadFile(opened, buffer, 16), 10);
    EXPECT_EQ(memory().String(buffer, 16), "0123456789");
    EXPECT_EQ(files().ReadFile(opened, buffer, 16), 0);  // at the end
    EXPECT_EQ(files().last_error(), 0);
    files().CloseFile(opened);

    // The handle value is now stale; 6 is DOS's invalid handle code. The read after it returns 0
    // just as at the end of the file, so only last_error() tells the two apart.
    files().CloseFile(opened);  // no longer open
    EXPECT_EQ(files().last_error(), 6);
    EXPECT_EQ(files().ReadFile(opened, buffer, 16), 0);
    EXPECT_EQ(files().last_error(), 6);

    files().DeleteFile("C:\\DATA.BIN");
    EXPECT_EQ(files().last_error(), 0);
    EXPECT_EQ(files().OpenFile("C:\\DATA.BIN", kReadOnly), kNoHandle);
    EXPECT_EQ(files().last_error(), 2);
    // A successful call clears the code again.
    const int16_t again = files().CreateFile("C:\\DATA.BIN", 0);
    EXPECT_NE(again, kNoHandle);
    EXPECT_EQ(files().last_error(), 0);
    files().CloseFile(again);
  });
}

TEST_F(FilesTest, OverlongNamesAreRefusedBeforeDos) {
  Run([&] {
    // The prefix is 3 characters, so 3 + 62 = 65; too_long has 66.
    const std::string longest = "C:\\" + std::string(62, 'A');  // 65 characters
    const std::string too_long = longest + "B";
    const platform::FarPtr after_name = space().Reserve(2);
    memory().SetByte(after_name, 0xEE);

    EXPECT_EQ(files().CreateFile(too_long, 0), kNoHandle);
    EXPECT_EQ(files().last_error(), 3);
    EXPECT_EQ(files().OpenFile(too_long, kReadOnly), kNoHandle);
    EXPECT_EQ(files().last_error(), 3);
    files().DeleteFile(too_long);
    EXPECT_EQ(files().last_error(), 3);

    // At 65 characters the name reaches DOS, which finds no such file.
    EXPECT_EQ(files().OpenFile(longest, kReadOnly), kNoHandle);
    EXPECT_NE(files().last_error(), 0);
    EXPECT_EQ(memory().Byte(after_name), 0xEE);
  });
}

}  // namespace
}  // namespace qv::storage::testing
