// DXManager: the swap directory from TEMP or TMP, the TOLBARIN.TMP names,
// free space on the swap drive and moves into and out of swap files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "store_fixture.h"

namespace qv::storage::testing {
namespace {

using platform::FarPtr;

// The host file in `directory` whose name matches `name` without regard to case.
std::filesystem::path FindHostFile(const std::filesystem::path& directory, std::string name) {
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  if (!std::filesystem::is_directory(directory)) return {};
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (upper(entry.path().filename().string()) == upper(name)) return entry.path();
  }
  return {};
}

void MakeHostFile(const std::filesystem::path& path) { std::ofstream(path) << "taken"; }

struct SwapCase {
  const char* name;
  std::vector<std::string> environment;
  std::string directory;  // as DXManager keeps it
  uint8_t drive;
  const char* host_directory;  // under the test's directory, "" when none is usable
};

class SwapDirectoryTest : public StoreFixture, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapDirectoryTest, FollowsTempThenTmp) {
  const SwapCase& c = GetParam();
  Start({.environment = c.environment});
  std::filesystem::create_directories(c_drive() / "tmp");
  MountDrive('D');
  InProgram([&] {
    StoreProgram& p = Host();
    EXPECT_EQ(p.dxmanager.swap_directory(), c.directory);
    EXPECT_EQ(p.dxmanager.swap_drive(), c.drive);

    platform::Registers r;
    r.ax.x = 0x3600;
    r.dx.set_lo(c.drive);
    machine().Interrupt(0x21, r);
    const uint32_t dos_free = r.ax.x == 0xFFFF ? 0 : uint32_t{r.ax.x} * r.bx.x * r.cx.x;
    EXPECT_EQ(p.dxmanager.DiskFree(), std::min<uint64_t>(dos_free, 0xFFFFFFFFu));

    const uint16_t handle = p.dxmanager.CreateSwapFile();
    if (std::string(c.host_directory).empty()) {
      EXPECT_EQ(handle, 0);
      EXPECT_EQ(p.dxmanager.DiskFree(), 0u) << "the drive is not mounted";
      return;
    }
    ASSERT_NE(handle, 0);
    EXPECT_FALSE(p.dxmanager.CloseSwapFile(handle));
    EXPECT_FALSE(FindHostFile(temp() / c.host_directory, "TOLBARIN.TMP").empty());
  });
}

INSTANTIATE_TEST_SUITE_P(
    Environment, SwapDirectoryTest,
    ::testing::Values(
        SwapCase{"TempWithDrive", {"TEMP=c:\\tmp", "TMP=D:\\"}, "c:\\tmp\\", 3, "c/tmp"},
        SwapCase{"TmpRootOfD", {"TMP=D:\\"}, "D:\\", 4, "d"},
        SwapCase{"EmptyTempFallsToTmp", {"TEMP=", "TMP=D:\\"}, "D:\\", 4, "d"},
        SwapCase{"NeitherSet", {}, "", 0, "c"},
        SwapCase{"WithoutDrive", {"TEMP=\\TMP"}, "\\TMP\\", 0, "c/tmp"},
        SwapCase{
            "TooLongIsUnset", {"TEMP=C:\\" + std::string(62, 'X'), "TMP=D:\\"}, "D:\\", 4, "d"},
        SwapCase{"UnmountedDrive", {"TEMP=E:\\SWAP"}, "E:\\SWAP\\", 5, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  const char* name;
  platform::dos::DosVersion version;
};

class SwapNameTest : public StoreFixture, public ::testing::WithParamInterface<VersionCase> {};

// Taken names are skipped like an odometer over A to Z, and the name reached
// is kept for the next call; DOS 2 probes with an open, later DOS creates new.
TEST_P(SwapNameTest, SkipsTakenNames) {
  Start({.version = GetParam().version});
  InProgram([&] {
    StoreProgram& p = Host();
    MakeHostFile(c_drive() / "TOLBARIN.TMP");
    const uint16_t first = p.dxmanager.CreateSwapFile();
    ASSERT_NE(first, 0);
    EXPECT_EQ(p.dxmanager.swap_name(), "TOLBARIO.TMP");
    EXPECT_FALSE(FindHostFile(c_drive(), "TOLBARIO.TMP").empty());
    EXPECT_EQ(HostFile(FindHostFile(c_drive(), "TOLBARIN.TMP")),
              std::vector<uint8_t>({'t', 'a', 'k', 'e', 'n'}));

    const uint16_t second = p.dxmanager.CreateSwapFile();
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(p.dxmanager.swap_name(), "TOLBARIP.TMP");

    for (char last = 'Q'; last <= 'Z'; ++last) {
      MakeHostFile(c_drive() / (std::string("TOLBARI") + last + ".TMP"));
    }
    EXPECT_NE(p.dxmanager.CreateSwapFile(), 0);
    EXPECT_EQ(p.dxmanager.swap_name(), "TOLBARJA.TMP");
    EXPECT_FALSE(FindHostFile(c_drive(), "TOLBARJA.TMP").empty());
  });
}

INSTANTIATE_TEST_SUITE_P(Versions, SwapNameTest,
                         ::testing::Values(VersionCase{"Dos5", {5, 0}},
                                           VersionCase{"Dos3", {3, 30}},
                                           VersionCase{"Dos2", {2, 11}}),
                         [](const auto& info) { return std::string(info.param.name); });

class SwapMoveTest : public StoreFixture {};

TEST_F(SwapMoveTest, WritesAndReadsAtOffsets) {
  Start({});
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    const auto [out, in, bytes] = MoveBuffers(p, 5);

    const uint16_t file = p.dxmanager.CreateSwapFile();
    ASSERT_NE(file, 0);
    EXPECT_EQ(p.dxmanager.Move(32, MemoryPlace(out), BlockAddress{file, 64}), 0);
    EXPECT_EQ(p.dxmanager.Move(16, MemoryPlace(out), BlockAddress{file, 0}), 0);
    EXPECT_EQ(p.dxmanager.Move(32, BlockAddress{file, 64}, MemoryPlace(in)), 0);
    EXPECT_EQ(Get(memory, in, 32), bytes);
    EXPECT_TRUE(GuardsIntact(memory, in, 32));

    // No file side, or no memory side: 0FFFFh and nothing moves.
    memory.Fill(in, 32, 0x11);
    EXPECT_EQ(p.dxmanager.Move(32, MemoryPlace(out), BlockAddress{0, 0}), DXManager::kNoFile);
    EXPECT_EQ(p.dxmanager.Move(32, BlockAddress{0, 0}, MemoryPlace(in)), DXManager::kNoFile);
    EXPECT_EQ(p.dxmanager.Move(32, BlockAddress{file, 0}, BlockAddress{file, 64}),
              DXManager::kNoFile);
    EXPECT_EQ(Get(memory, in, 32), std::vector<uint8_t>(32, 0x11));

    // A read past the end of the file delivers too few bytes: a read fault.
    EXPECT_EQ(p.dxmanager.Move(32, BlockAddress{file, 80}, MemoryPlace(in)), DXManager::kReadFault);

    // The file stays on disk with what was written, the gap in it included.
    EXPECT_FALSE(p.dxmanager.CloseSwapFile(file));
    const auto on_disk = HostFile(FindHostFile(c_drive(), "TOLBARIN.TMP"));
    ASSERT_EQ(on_disk.size(), 96u);
    EXPECT_EQ(std::vector<uint8_t>(on_disk.begin(), on_disk.begin() + 16),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(on_disk.begin() + 64, on_disk.end()), bytes);

    // A closed handle fails with DOS's own error code.
    EXPECT_TRUE(p.dxmanager.CloseSwapFile(file));
    EXPECT_EQ(p.dxmanager.Move(32, MemoryPlace(out), BlockAddress{file, 0}), 0x06);
  });
}

// A full disk takes fewer bytes than asked without an error; the move must
// not count as done.
TEST_F(SwapMoveTest, ShortWriteOnAFullDiskFails) {
  Start({.disk_limit = 100});
  InProgram([&] {
    StoreProgram& p = Host();
    const FarPtr out = p.space.Reserve(64);
    const uint16_t file = p.dxmanager.CreateSwapFile();
    ASSERT_NE(file, 0);
    EXPECT_EQ(p.dxmanager.Move(64, MemoryPlace(out), BlockAddress{file, 0}), 0);
    EXPECT_EQ(p.dxmanager.Move(64, MemoryPlace(out), BlockAddress{file, 64}),
              DXManager::kWriteFault);
  });
}

// Writes are gathered: five files written in turn (one more than gathers
// are kept) lag behind on disk while pages are appended; reads, whether of
// gathered bytes or not, see every byte as written, and after pages
// rewritten in place and out of order, closing leaves each file as written.
TEST_F(SwapMoveTest, GatheredWritesReadBackAndReachTheFiles) {
  constexpr int kFiles = 5;
  constexpr uint16_t kPage = 40;
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> model(kFiles);
  Start({});
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    const FarPtr out = p.space.Reserve(kPage);
    const FarPtr in = p.space.Reserve(kPage);
    std::vector<uint16_t> files;
    for (int f = 0; f < kFiles; ++f) {
      files.push_back(p.dxmanager.CreateSwapFile());
      names.push_back(p.dxmanager.swap_name());
    }
    ASSERT_EQ(std::count(files.begin(), files.end(), 0), 0);
    uint8_t seed = 1;
    const auto write = [&](int f, uint32_t page) {
      const auto bytes = Pattern(kPage, seed++);
      Put(memory, out, bytes);
      ASSERT_EQ(p.dxmanager.Move(kPage, MemoryPlace(out), BlockAddress{files[f], page * kPage}), 0);
      if (model[f].size() < (page + 1) * kPage) model[f].resize((page + 1) * kPage);
      std::copy(bytes.begin(), bytes.end(), model[f].begin() + page * kPage);
    };
    const auto read = [&](int f, uint32_t page) {
      ASSERT_EQ(p.dxmanager.Move(kPage, BlockAddress{files[f], page * kPage}, MemoryPlace(in)), 0);
      EXPECT_EQ(Get(memory, in, kPage), std::vector<uint8_t>(model[f].begin() + page * kPage,
                                                             model[f].begin() + (page + 1) * kPage))
          << "file " << f << " page " << page;
    };
    for (uint32_t page = 0; page < 300; ++page)
      for (int f = 0; f < kFiles - (page % 3 == 0 ? 0 : 1); ++f) write(f, page);
    size_t lagging = 0;
    for (int f = 0; f < kFiles; ++f)
      lagging += std::filesystem::file_size(FindHostFile(c_drive(), names[f])) < model[f].size();
    EXPECT_GT(lagging, 0u);
    for (const uint32_t page : {299u, 0u, 150u, 298u, 299u})
      for (int f = 0; f < kFiles - 1; ++f) read(f, page);
    for (const uint32_t page : {5u, 299u, 120u, 121u, 400u, 7u, 401u}) write(page % kFiles, page);
    for (const uint32_t page : {5u, 400u, 401u}) read(page % kFiles, page);
    for (const uint16_t file : files) EXPECT_FALSE(p.dxmanager.CloseSwapFile(file));
  });
  ASSERT_EQ(names.size(), static_cast<size_t>(kFiles));
  for (int f = 0; f < kFiles; ++f)
    EXPECT_EQ(HostFile(FindHostFile(c_drive(), names[f])), model[f]) << names[f];
}

}  // namespace
}  // namespace qv::storage::testing
