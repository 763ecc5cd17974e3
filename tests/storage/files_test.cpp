// Files: handles, the last error code, and names DOS must not see.
#include <gtest/gtest.h>

#include "files_fixture.h"

namespace qv::storage::testing {
namespace {

class FilesTest : public FilesFixture {};

TEST_F(FilesTest, RoundTripAndLastError) {
  Start();
  const platform::FarPtr buffer = space_->Reserve(16);
  machine_.memory().SetString(buffer, "0123456789", 16);

  const int16_t created = files_->CreateFile("C:\\DATA.BIN", 0);
  ASSERT_NE(created, kNoHandle);
  EXPECT_EQ(files_->WriteFile(created, buffer, 10), 10);
  files_->CloseFile(created);
  EXPECT_EQ(files_->last_error(), 0);

  const int16_t opened = files_->OpenFile("c:\\data.bin", kReadOnly);
  ASSERT_NE(opened, kNoHandle);
  machine_.memory().Fill(buffer, 16, 0);
  EXPECT_EQ(files_->ReadFile(opened, buffer, 16), 10);
  EXPECT_EQ(machine_.memory().String(buffer, 16), "0123456789");
  EXPECT_EQ(files_->ReadFile(opened, buffer, 16), 0);  // at the end
  EXPECT_EQ(files_->last_error(), 0);
  files_->CloseFile(opened);

  files_->CloseFile(opened);  // no longer open
  EXPECT_EQ(files_->last_error(), 6);
  EXPECT_EQ(files_->ReadFile(opened, buffer, 16), 0);
  EXPECT_EQ(files_->last_error(), 6);

  files_->DeleteFile("C:\\DATA.BIN");
  EXPECT_EQ(files_->last_error(), 0);
  EXPECT_EQ(files_->OpenFile("C:\\DATA.BIN", kReadOnly), kNoHandle);
  EXPECT_EQ(files_->last_error(), 2);
  // A successful call clears the code again.
  const int16_t again = files_->CreateFile("C:\\DATA.BIN", 0);
  EXPECT_NE(again, kNoHandle);
  EXPECT_EQ(files_->last_error(), 0);
  files_->CloseFile(again);
}

TEST_F(FilesTest, OverlongNamesAreRefusedBeforeDos) {
  Start();
  const std::string longest = "C:\\" + std::string(62, 'A');  // 65 characters
  const std::string too_long = longest + "B";
  const platform::FarPtr after_name = space_->Reserve(2);
  machine_.memory().SetByte(after_name, 0xEE);

  EXPECT_EQ(files_->CreateFile(too_long, 0), kNoHandle);
  EXPECT_EQ(files_->last_error(), 3);
  EXPECT_EQ(files_->OpenFile(too_long, kReadOnly), kNoHandle);
  EXPECT_EQ(files_->last_error(), 3);
  files_->DeleteFile(too_long);
  EXPECT_EQ(files_->last_error(), 3);

  // At 65 characters the name reaches DOS, which finds no such file.
  EXPECT_EQ(files_->OpenFile(longest, kReadOnly), kNoHandle);
  EXPECT_NE(files_->last_error(), 0);
  EXPECT_EQ(machine_.memory().Byte(after_name), 0xEE);
}

}  // namespace
}  // namespace qv::storage::testing
