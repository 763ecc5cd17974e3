/*
 * Checks how the file system reports and enforces disk space, and how failures injected at the
 * host layer reach a DOS caller. Calls go straight to the FileSystem object, not through an
 * interrupt, and results are compared with the host directory mounted as C:. A disk limit or a set
 * of injected faults stays in force until it is replaced, so the order of steps within a test
 * matters.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "files_fixture.h"

namespace platform::dos::testing {
namespace {

using FilesDisk = FilesFixture;

// Widening the first factor keeps the product unsigned. The largest geometry accepted below, 64
// sectors of 512 bytes with 65535 clusters, is 2147450880 bytes and fits.
uint32_t FreeBytes(const FileSystem::FreeSpace& space) {
  return uint32_t{space.sectors_per_cluster} * space.free_clusters * space.bytes_per_sector;
}

TEST_F(FilesDisk, FreeSpaceComesFromTheHostInSixteenBitFields) {
  // Drive numbers start at 1 for A:, with 0 for the current drive, so 5 is E: and 27 lies beyond
  // Z:.
  EXPECT_EQ(files_.DiskFree(5).error(), DosError::kInvalidDrive);  // E: is not mounted
  EXPECT_EQ(files_.DiskFree(27).error(), DosError::kInvalidDrive);

  struct statvfs host {};
  ASSERT_EQ(::statvfs(root_.c_str(), &host), 0);
  auto current = files_.DiskFree(0);
  auto c = files_.DiskFree(3);
  ASSERT_TRUE(current.ok());
  ASSERT_TRUE(c.ok());
  // Only the totals are compared, since free space could change between the two calls.
  EXPECT_EQ(current.value().total_clusters, c.value().total_clusters);
  const auto& space = c.value();
  EXPECT_EQ(space.bytes_per_sector, 512);
  EXPECT_TRUE(space.sectors_per_cluster <= 64 &&
              (space.sectors_per_cluster & (space.sectors_per_cluster - 1)) == 0);
  EXPECT_LE(space.free_clusters, space.total_clusters);
  const uint64_t cluster = uint64_t{space.sectors_per_cluster} * 512;
  const uint64_t host_free = static_cast<uint64_t>(host.f_bavail) * host.f_frsize;
  // A 16-bit field can count at most FFFFh clusters, so a large host disk is reported as smaller
  // than it is. The expected value is capped in the same way.
  const uint64_t expected = std::min<uint64_t>(host_free, 0xFFFF * cluster);
  // Other processes write to the same disk meanwhile.
  EXPECT_NEAR(static_cast<double>(FreeBytes(space)), static_cast<double>(expected),
              static_cast<double>(cluster + (64u << 20)));
}

TEST_F(FilesDisk, TheDiskLimitShortensWritesAndShowsInFreeSpace) {
  files_.SetDiskLimit(100000);
  auto space = files_.DiskFree(0).value();
  EXPECT_EQ(space.sectors_per_cluster, 1);
  // With one 512-byte sector per cluster, 100000 bytes make 195 whole clusters; the remainder is
  // dropped.
  EXPECT_EQ(space.total_clusters, 100000 / 512);
  EXPECT_EQ(space.free_clusters, 100000 / 512);

  const uint16_t handle = CreateOk("BIG.DAT");
  EXPECT_EQ(files_.Write(kParent, handle, kBuffer, 60000).value(), 60000);
  // After 60000 bytes, 40000 remain, which is 78 whole clusters.
  EXPECT_EQ(files_.DiskFree(0).value().free_clusters, 40000 / 512);
  // The disk fills up: fewer bytes are written and no error is reported.
  EXPECT_EQ(files_.Write(kParent, handle, kBuffer, 50000).value(), 40000);
  EXPECT_EQ(files_.Write(kParent, handle, kBuffer, 10).value(), 0);
  EXPECT_EQ(files_.DiskFree(0).value().free_clusters, 0);
  EXPECT_EQ(std::filesystem::file_size(Host("BIG.DAT")), 100000u);

  // Rewriting what is there needs no room; cutting the file gives room back.
  ASSERT_TRUE(files_.Seek(kParent, handle, 0, 0).ok());
  EXPECT_EQ(files_.Write(kParent, handle, kBuffer, 100).value(), 100);
  ASSERT_TRUE(files_.Seek(kParent, handle, 0, 10000).ok());
  // Writing zero bytes cuts the file at the current position. At 10000 this frees 90000 bytes, or
  // 175 clusters.
  EXPECT_EQ(files_.Write(kParent, handle, kBuffer, 0).value(), 0);
  EXPECT_EQ(files_.DiskFree(0).value().free_clusters, 90000 / 512);
  ASSERT_TRUE(files_.Close(kParent, handle).ok());
  ASSERT_TRUE(files_.Delete("BIG.DAT").ok());
  EXPECT_EQ(files_.DiskFree(0).value().free_clusters, 100000 / 512);

  files_.SetDiskLimit(std::nullopt);
  EXPECT_GT(files_.DiskFree(0).value().total_clusters, 100000 / 512);
}

TEST_F(FilesDisk, InjectedHostFaultsReachTheProgramAsDosDoes) {
  WriteHostFile("SLOW.TXT", "abcdefghij");
  WriteHostFile("OTHER.TXT", "0123456789");
  // The read limit applies to this one host path, so the other file opened below still reads in
  // full.
  files_.host_files().Inject(
      HostFaults{.only = files_.HostPath("SLOW.TXT").value(), .read_limit = 3});
  const uint16_t slow = OpenOk("SLOW.TXT", 0);
  const uint16_t other = OpenOk("OTHER.TXT", 0);
  EXPECT_EQ(ReadText(slow, 10), "abc");
  // The second read continues at "d", so a short read moves the position only by the bytes
  // delivered.
  EXPECT_EQ(ReadText(slow, 10), "def");
  EXPECT_EQ(ReadText(other, 10), "0123456789");

  files_.host_files().Inject(HostFaults{.deny_access = true});
  EXPECT_EQ(files_.Open(kParent, "OTHER.TXT", 0).error(), DosError::kAccessDenied);
  EXPECT_EQ(files_.Create(kParent, "NEW.TXT", 0).error(), DosError::kAccessDenied);
  // A refused create must not leave an empty file behind on the host.
  EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));

  files_.host_files().Inject(HostFaults{.write_limit = 4});
  const uint16_t full = CreateOk("FULL.TXT");
  Put("0123456789");
  // Only four of ten bytes are accepted. As on a full disk, the call succeeds with a smaller
  // count, and the position checked next advances by four, not ten.
  EXPECT_EQ(files_.Write(kParent, full, kBuffer, 10).value(), 4);
  EXPECT_EQ(files_.Seek(kParent, full, 1, 0).value(), 4u);
  EXPECT_EQ(ReadHostFile(Host("FULL.TXT")), "0123");
}

}  // namespace
}  // namespace platform::dos::testing
