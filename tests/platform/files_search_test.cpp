/*
 * Runs directory searches against a small fixed set of files and reads the results from the
 * transfer area in emulated memory. The first call writes a record with the search state and one
 * entry; each further call continues from that record and replaces the entry. The area is
 * therefore the only link between calls, which lets two searches alternate and means an entry must
 * be read before the search goes on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "files_fixture.h"

namespace platform::dos::testing {
namespace {

class FilesSearch : public FilesFixture {
 protected:
  // The offset leaves room below the record for the guard bytes that the layout test puts there.
  static constexpr FarPtr kDta = MakeFar(0x5000, 0x0010);

  FilesSearch() {
    for (const char* name : {"DATA.QVX", "data.wks", "DATA.BAK", "DATA", "DATA1.QVX", "DATA12.QVX",
                             "README", "NOTES.TXT", "RO.TXT", ".hidden", "SUBDIR/INNER.TXT"})
      WriteHostFile(name, "12345");
    ::chmod(Host("RO.TXT").c_str(), 0444);
  }

  // Runs a search to its end and gives the names in the order found. An error on the first call
  // also ends as an empty list, so error codes are tested with direct calls.
  std::vector<std::string> Find(const std::string& pattern, uint16_t attributes = 0,
                                FarPtr dta = kDta) {
    std::vector<std::string> names;
    for (Status s = files_.FindFirst(dta, pattern, attributes); s.ok(); s = files_.FindNext(dta))
      names.push_back(machine_.memory().String(dta.Plus(0x1E), 13));
    return names;
  }
  // Refers straight into emulated memory, so the next search step on the same area changes what
  // the reference shows.
  FindRecord& Record(FarPtr dta = kDta) { return machine_.memory().At<FindRecord>(dta); }
};

// The directory attribute adds directories to the ordinary files and does not replace them: "R*.*"
// still finds README, while "S*.*" needs it to find SUBDIR. Five '?' allow at most five
// characters, so README and DATA12 drop out. Names are compared in order, which fixes the sorting
// as well.
TEST_F(FilesSearch, WildcardsMatchNameAndExtensionSeparately) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    uint16_t attributes;
    Names expected;
  };
  const Case cases[] = {
      {"*.*",
       0,
       {"DATA", "DATA.BAK", "DATA.QVX", "DATA.WKS", "DATA1.QVX", "DATA12.QVX", "NOTES.TXT",
        "README", "RO.TXT"}},
      {"*", 0, {"DATA", "README"}},
      {"C:\\DATA.*", 0, {"DATA", "DATA.BAK", "DATA.QVX", "DATA.WKS"}},
      {"DATA?.QVX", 0, {"DATA.QVX", "DATA1.QVX"}},
      {"data??.qvx", 0, {"DATA.QVX", "DATA1.QVX", "DATA12.QVX"}},
      {"*.Q?X", 0, {"DATA.QVX", "DATA1.QVX", "DATA12.QVX"}},
      {"?????.*",
       0,
       {"DATA", "DATA.BAK", "DATA.QVX", "DATA.WKS", "DATA1.QVX", "NOTES.TXT", "RO.TXT"}},
      {"*.WKS", 0, {"DATA.WKS"}},
      {"R*.*", kAttributeDirectory, {"README", "RO.TXT"}},
      {"S*.*", kAttributeDirectory, {"SUBDIR"}},
      // Host dot files are never shown, hidden attribute or not.
      {"*.", kAttributeHidden | kAttributeDirectory, {"DATA", "README", "SUBDIR"}},
      {"SUBDIR\\*.*", 0, {"INNER.TXT"}},
      {"S*.*", 0, {}},
      {"*.*", kAttributeVolumeLabel, {}},  // no drive has a label
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.pattern, c.attributes), c.expected) << c.pattern;
}

TEST_F(FilesSearch, SearchErrorsAndTheEndOfTheSearch) {
  EXPECT_EQ(files_.FindFirst(kDta, "NODIR\\*.*", 0).error(), DosError::kPathNotFound);
  EXPECT_EQ(files_.FindFirst(kDta, "Q:*.*", 0).error(), DosError::kPathNotFound);
  EXPECT_EQ(files_.FindFirst(kDta, "X*.*", 0).error(), DosError::kFileNotFound);
  EXPECT_EQ(files_.FindFirst(kDta, "BAD|.*", 0).error(), DosError::kFileNotFound);

  ASSERT_TRUE(files_.FindFirst(kDta, "*.WKS", 0).ok());
  EXPECT_EQ(files_.FindNext(kDta).error(), DosError::kNoMoreFiles);
  EXPECT_EQ(files_.FindNext(kDta).error(), DosError::kNoMoreFiles);
  // Clears the 21 bytes of search state in front of the found entry; the next call must take that
  // as an ended search.
  machine_.memory().Fill(kDta, 21, 0);  // a transfer area no search filled
  EXPECT_EQ(files_.FindNext(kDta).error(), DosError::kNoMoreFiles);
}

TEST_F(FilesSearch, TwoSearchesRunSideBySideFromTheirOwnAreas) {
  const FarPtr other = MakeFar(0x5100, 0);
  ASSERT_TRUE(files_.FindFirst(kDta, "DATA*.QVX", 0).ok());
  // This search runs to its end between two steps of the first one, which must then go on at
  // DATA1.QVX as if nothing had happened.
  EXPECT_EQ(Find("*", 0, other), (std::vector<std::string>{"DATA", "README"}));
  std::vector<std::string> names{Record().name};
  while (files_.FindNext(kDta).ok()) names.push_back(Record().name);
  EXPECT_EQ(names, (std::vector<std::string>{"DATA.QVX", "DATA1.QVX", "DATA12.QVX"}));
}

TEST_F(FilesSearch, FoundEntriesFillTheTransferAreaInDosLayout) {
  std::tm local{
      .tm_sec = 31, .tm_min = 45, .tm_hour = 13, .tm_mday = 15, .tm_mon = 2, .tm_year = 94};
  // Lets mktime work out whether daylight saving time applies, so the hour stays 13 in the local
  // zone.
  local.tm_isdst = -1;
  const utimbuf times{std::mktime(&local), std::mktime(&local)};
  ::utime(Host("NOTES.TXT").c_str(), &times);

  // The record is 43 bytes long, so this marks it and 8 bytes on either side. The cast turns -8
  // into 0xFFF8, and the offset wraps from 0x10 to 8.
  machine_.memory().Fill(kDta.Plus(static_cast<uint16_t>(-8)), 43 + 16, 0xAA);
  ASSERT_TRUE(files_.FindFirst(kDta, "notes.txt", 0).ok());
  const FindRecord& r = Record();
  EXPECT_EQ(r.drive, 3);
  EXPECT_EQ(std::string(r.pattern, 11), "NOTES   TXT");
  EXPECT_EQ(r.attribute, kAttributeArchive);
  // Seconds are stored in units of two, so 31 becomes 15. The year in the date counts from 1980,
  // so 1994 becomes 14, and the month counts from 1 where tm_mon counts from 0.
  EXPECT_EQ(r.time, 13 << 11 | 45 << 5 | 15);
  EXPECT_EQ(r.date, 14 << 9 | 3 << 5 | 15);
  EXPECT_EQ(r.size, 5u);
  EXPECT_EQ(std::string(r.name, 13), std::string("NOTES.TXT\0\0\0\0", 13));
  for (uint16_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(machine_.memory().Byte(kDta.Plus(static_cast<uint16_t>(-i))), 0xAA);
    EXPECT_EQ(machine_.memory().Byte(kDta.Plus(static_cast<uint16_t>(42 + i))), 0xAA);
  }

  ASSERT_TRUE(files_.FindFirst(kDta, "RO.TXT", 0).ok());
  EXPECT_EQ(Record().attribute, kAttributeArchive | kAttributeReadOnly);
  ASSERT_TRUE(files_.FindFirst(kDta, "SUBDIR", kAttributeDirectory).ok());
  EXPECT_EQ(Record().attribute, kAttributeDirectory);
  EXPECT_EQ(Record().size, 0u);

  // Only 16 bytes are left above this offset, too few for the record.
  EXPECT_THROW(files_.FindFirst(MakeFar(0xFFFF, 0xFFF0), "*.*", 0), MachineFault);
}

}  // namespace
}  // namespace platform::dos::testing
