/*
 * Drives the DOS handle calls (open, create, read, write, seek, close, delete) and checks each
 * effect from two sides: the DOS result or error code, and the bytes that end up in the host
 * directory, in emulated memory or in the captured console. Handles are indexes into a table in
 * the process's prefix, and several tests rely on the lowest free index being given out, so the
 * order of opens and closes matters. Inheritance is tested by copying the parent's table to a
 * child, whose entries then share one file position with the parent's. The last tests cover the
 * device handles and how control bytes are made visible.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "files_fixture.h"

namespace platform::dos::testing {
namespace {

using FilesHandles = FilesFixture;

// Counts the open descriptors of this process. The iterator opens one itself, but it does so in
// every call, so two counts can still be compared for leaks.
size_t OpenHostDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

TEST_F(FilesHandles, ReadWriteAndSeekRoundTripThroughEmulatedMemory) {
  const uint16_t handle = CreateOk("C:\\DATA.BIN");
  EXPECT_EQ(handle, 5);  // 0-4 are the standard devices
  WriteText(handle, "hello, world");

  // The read lands between guard bytes and nowhere else.
  const FarPtr target = MakeFar(0x4800, 0x0100);
  // The fill runs from 0x00F0 to 0x011F. That leaves 16 guard bytes before the target at 0x0100
  // and, after the 5 bytes read, 27 more at offsets 5 to 31.
  machine_.memory().Fill(MakeFar(0x4800, 0x00F0), 0x30, 0xAA);
  EXPECT_EQ(files_.Seek(kParent, handle, 0, 7).value(), 7u);
  auto read = files_.Read(kParent, handle, target, 5);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), 5);
  EXPECT_EQ(Get(5, target), "world");
  for (uint16_t i = 0; i < 0x10; ++i)
    EXPECT_EQ(machine_.memory().Byte(MakeFar(0x4800, 0xF0 + i)), 0xAA);
  for (uint16_t i = 5; i < 0x20; ++i) EXPECT_EQ(machine_.memory().Byte(target.Plus(i)), 0xAA);

  // At the end a read gives 0; a count of 0 reads nothing.
  EXPECT_EQ(files_.Read(kParent, handle, target, 10).value(), 0);
  EXPECT_EQ(files_.Read(kParent, handle, target, 0).value(), 0);
  // Neither empty read may touch the buffer, so the 'w' of "world" is still there.
  EXPECT_EQ(machine_.memory().Byte(target), 'w');

  // Origin 2 counts from the end and origin 1 from the current position: 12 - 5 = 7, then 7 - 2 =
  // 5. Reading the two bytes ", " brings the position back to 7.
  EXPECT_EQ(files_.Seek(kParent, handle, 2, -5).value(), 7u);
  EXPECT_EQ(files_.Seek(kParent, handle, 1, -2).value(), 5u);
  EXPECT_EQ(ReadText(handle, 2), ", ");
  // Below the start of the file is refused and the position stays.
  EXPECT_EQ(files_.Seek(kParent, handle, 1, -8).error(), DosError::kInvalidFunction);
  // Moving by 0 from the current position only reports it. The refused move would have gone to 7 -
  // 8 = -1.
  EXPECT_EQ(files_.Seek(kParent, handle, 1, 0).value(), 7u);

  // A buffer outside the address space is a machine fault, and nothing moves.
  EXPECT_THROW(files_.Read(kParent, handle, MakeFar(0xFFFF, 0xFFF0), 0x100), MachineFault);
  // The position may advance only once the data has been delivered, so the fault must leave it at
  // 7.
  EXPECT_EQ(files_.Seek(kParent, handle, 1, 0).value(), 7u);

  // Writing beyond the end fills the gap with zeros.
  EXPECT_EQ(files_.Seek(kParent, handle, 2, 3).value(), 15u);
  // The file has 12 bytes and the position is 15, so offsets 12 to 14 become the gap and the file
  // grows to 16 bytes.
  WriteText(handle, "!");
  ASSERT_TRUE(files_.Close(kParent, handle).ok());
  EXPECT_EQ(Prefix(kParent).handle_table[handle], kUnusedHandle);
  // The length is given because the literal holds NULs, at which the string would otherwise end.
  EXPECT_EQ(ReadHostFile(Host("DATA.BIN")), std::string("hello, world\0\0\0!", 16));
}

// A DOS write with a count of 0 is not a no-op: it makes the current position the new end of the
// file, whether that cuts or extends it.
TEST_F(FilesHandles, WritingZeroBytesSetsTheEndOfTheFileAtThePosition) {
  WriteHostFile("CUT.TXT", "0123456789");
  const uint16_t handle = OpenOk("CUT.TXT", 2);
  ASSERT_TRUE(files_.Seek(kParent, handle, 0, 4).ok());
  EXPECT_EQ(files_.Write(kParent, handle, kBuffer, 0).value(), 0);
  // The handle is still open here, so the cut must have reached the host file without waiting for
  // a close.
  EXPECT_EQ(ReadHostFile(Host("CUT.TXT")), "0123");
  // Position 6 is now two bytes beyond the end of "0123", so the same call extends the file with
  // two zeros.
  ASSERT_TRUE(files_.Seek(kParent, handle, 0, 6).ok());
  EXPECT_EQ(files_.Write(kParent, handle, kBuffer, 0).value(), 0);
  EXPECT_EQ(ReadHostFile(Host("CUT.TXT")), std::string("0123\0\0", 6));
}

TEST_F(FilesHandles, FailuresGiveDosErrorCodesAndKeepNoHandle) {
  WriteHostFile("SUB/FILE.TXT", "x");
  WriteHostFile("RO.TXT", "read only");
  ::chmod(Host("RO.TXT").c_str(), 0444);
  // These two stay open for the whole test as handles 5 and 6. The count of free handles at the
  // end depends on that.
  const uint16_t write_only = OpenOk("SUB\\FILE.TXT", 1);
  const uint16_t read_only = OpenOk("RO.TXT", 0);
  auto repeat = [](const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
  };
  // "C:\" and "RO.TXT" make 9 characters and each "SUB\..\" adds 7 without changing the directory:
  // 9 + 8 * 7 = 65. The other name has 9 + 7 * 7 + 4 * 2 = 66.
  const std::string long65 = "C:\\" + repeat("SUB\\..\\", 8) + "RO.TXT";
  const std::string long66 = "C:\\" + repeat("SUB\\..\\", 7) + repeat(".\\", 4) + "RO.TXT";
  ASSERT_EQ(long65.size(), 65u);
  ASSERT_EQ(long66.size(), 66u);
  // The longest allowed name must open, which shows that the 66-character one fails for its length
  // and not for its form. Closing it at once gives handle 7 back.
  ASSERT_TRUE(files_.Close(kParent, OpenOk(long65, 0)).ok());

  struct Case {
    const char* what;
    std::function<DosError()> call;
    DosError expected;
  };
  // The returned call runs later, from the table, so it copies the name and mode. A reference to
  // the name would outlive the temporary string it was made from.
  auto open = [&](const std::string& name, uint8_t mode) {
    return [=, this] { return files_.Open(kParent, name, mode).error(); };
  };
  auto create = [&](const std::string& name, uint16_t attribute = 0) {
    return [=, this] { return files_.Create(kParent, name, attribute).error(); };
  };
  auto remove = [&](const std::string& name) {
    return [=, this] { return files_.Delete(name).error(); };
  };
  // The same bad name can give different codes. A last component that breaks the rules is "file
  // not found" for an open but "path not found" for a create, and a bad directory component is
  // "path not found" for both.
  const Case cases[] = {
      {"missing file", open("NOFILE.TXT", 0), DosError::kFileNotFound},
      {"missing file in a directory", open("SUB\\NOFILE.TXT", 0), DosError::kFileNotFound},
      {"missing directory", open("NODIR\\FILE.TXT", 0), DosError::kPathNotFound},
      {"file used as a directory", open("SUB\\FILE.TXT\\X", 0), DosError::kPathNotFound},
      {"drive not mounted", open("Q:\\FILE.TXT", 0), DosError::kPathNotFound},
      {"66 characters", open(long66, 0), DosError::kPathNotFound},
      {"empty name", open("", 0), DosError::kPathNotFound},
      {"forbidden character", open("BAD|NAME.TXT", 0), DosError::kFileNotFound},
      {"component too long", open("TOOLONGNAME.TXT", 0), DosError::kFileNotFound},
      {"wildcard", open("*.TXT", 0), DosError::kFileNotFound},
      {"directory component too long", open("SUBDIRECTORY\\FILE.TXT", 0), DosError::kPathNotFound},
      {"create forbidden character", create("BAD|NAME.TXT"), DosError::kPathNotFound},
      {"create component too long", create("TOOLONGNAME.TXT"), DosError::kPathNotFound},
      {"open directory", open("SUB", 0), DosError::kAccessDenied},
      {"open root", open("C:\\", 0), DosError::kAccessDenied},
      {"create over directory", create("SUB"), DosError::kAccessDenied},
      {"create directory attribute", create("NEWDIR", kAttributeDirectory),
       DosError::kAccessDenied},
      {"read-only for writing", open("RO.TXT", 1), DosError::kAccessDenied},
      {"read-only for reading and writing", open("RO.TXT", 2), DosError::kAccessDenied},
      {"create over read-only", create("RO.TXT"), DosError::kAccessDenied},
      {"invalid access code", open("SUB\\FILE.TXT", 3), DosError::kInvalidAccess},
      {"create new over file",
       [&] { return files_.CreateNew(kParent, "sub\\file.txt", 0).error(); },
       DosError::kFileExists},
      {"create new over directory", [&] { return files_.CreateNew(kParent, "SUB", 0).error(); },
       DosError::kFileExists},
      {"delete missing", remove("NOFILE.TXT"), DosError::kFileNotFound},
      {"delete in missing directory", remove("NODIR\\X.TXT"), DosError::kPathNotFound},
      {"delete wildcard", remove("SUB\\*.TXT"), DosError::kFileNotFound},
      {"delete directory", remove("SUB"), DosError::kAccessDenied},
      {"delete read-only", remove("RO.TXT"), DosError::kAccessDenied},
      {"close unused handle", [&] { return files_.Close(kParent, 9).error(); },
       DosError::kInvalidHandle},
      {"close beyond the table", [&] { return files_.Close(kParent, 20).error(); },
       DosError::kInvalidHandle},
      {"read unused handle", [&] { return files_.Read(kParent, 9, kBuffer, 1).error(); },
       DosError::kInvalidHandle},
      {"seek unused handle", [&] { return files_.Seek(kParent, 9, 0, 0).error(); },
       DosError::kInvalidHandle},
      {"seek with origin 3", [&] { return files_.Seek(kParent, read_only, 3, 0).error(); },
       DosError::kInvalidFunction},
      {"read write-only handle",
       [&] { return files_.Read(kParent, write_only, kBuffer, 1).error(); },
       DosError::kAccessDenied},
      {"write read-only handle",
       [&] { return files_.Write(kParent, read_only, kBuffer, 1).error(); },
       DosError::kAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // Refused deletes and creates must also leave the host files as they were, which the error codes
  // alone don't show.
  EXPECT_TRUE(std::filesystem::exists(Host("RO.TXT")));
  EXPECT_EQ(ReadHostFile(Host("SUB/FILE.TXT")), "x");

  // None of the failures took a handle: 5 and 6 are open, 7-19 free, then error 4.
  for (uint16_t expected = 7; expected < 20; ++expected)
    EXPECT_EQ(files_.Open(kParent, "RO.TXT", 0).value(), expected);
  EXPECT_EQ(files_.Open(kParent, "RO.TXT", 0).error(), DosError::kTooManyOpenFiles);
  EXPECT_EQ(files_.Create(kParent, "NEW.TXT", 0).error(), DosError::kTooManyOpenFiles);
  // A create that finds no free handle must not leave an empty file behind on the host.
  EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
}

TEST_F(FilesHandles, CreateTruncatesCreateNewRefusesAndReadOnlyIsKept) {
  WriteHostFile("old.txt", "old contents");
  const uint16_t truncated = CreateOk("OLD.TXT");
  EXPECT_EQ(ReadHostFile(Host("old.txt")), "");  // the host's own name is kept
  ASSERT_TRUE(files_.Close(kParent, truncated).ok());

  EXPECT_EQ(files_.CreateNew(kParent, "OLD.TXT", 0).error(), DosError::kFileExists);
  // The read-only attribute binds later opens and deletes, not the handle that the creation itself
  // returns.
  auto fresh = files_.CreateNew(kParent, "fresh.dat", kAttributeReadOnly);
  ASSERT_TRUE(fresh.ok());
  WriteText(fresh.value(), "written once");  // the creating handle may write
  ASSERT_TRUE(files_.Close(kParent, fresh.value()).ok());
  // A new file gets its DOS name in capitals on the host, although it was asked for as
  // "fresh.dat". An existing file keeps its own spelling.
  EXPECT_EQ(ReadHostFile(Host("FRESH.DAT")), "written once");
  EXPECT_EQ(files_.Open(kParent, "FRESH.DAT", 2).error(), DosError::kAccessDenied);
  EXPECT_EQ(files_.Delete("FRESH.DAT").error(), DosError::kAccessDenied);

  ASSERT_TRUE(files_.Delete("old.txt").ok());
  EXPECT_FALSE(std::filesystem::exists(Host("old.txt")));
  EXPECT_EQ(files_.Delete("OLD.TXT").error(), DosError::kFileNotFound);
}

TEST_F(FilesHandles, AReadOnlyDriveIsReadAndNeverChanged) {
  WriteHostFile("q/PROG.EXE", "program");
  WriteHostFile("C.TXT", "user");
  // Q: is a subdirectory of what C: shows, so its host files can be prepared and checked with the
  // same helpers.
  files_.Mount('Q', Host("q"), Privacy::kShared, DriveAccess::kReadOnly);
  const uint16_t read = OpenOk("Q:\\PROG.EXE", 0);
  EXPECT_EQ(ReadText(read, 7), "program");
  ASSERT_TRUE(files_.Close(kParent, read).ok());

  // The calls return different result types, so this turns each into an optional error. A call
  // that wrongly succeeds gives an empty value, which never equals kAccessDenied, so it is
  // reported as a failure.
  const auto code = [](const auto& result) {
    return result.ok() ? std::optional<DosError>() : std::optional<DosError>(result.error());
  };
  // The calls run while the array is being built, so every attempt has been made before the first
  // check. Renames are tried in both directions, since either end on the read-only drive must be
  // enough to refuse.
  const std::pair<std::string, std::optional<DosError>> refused[] = {
      {"open for writing", code(files_.Open(kParent, "Q:\\PROG.EXE", 1))},
      {"open for reading and writing", code(files_.Open(kParent, "Q:PROG.EXE", 2))},
      {"create over", code(files_.Create(kParent, "Q:\\PROG.EXE", 0))},
      {"create", code(files_.Create(kParent, "Q:\\NEW.QVX", 0))},
      {"create new", code(files_.CreateNew(kParent, "q:new.qvx", 0))},
      {"delete", code(files_.Delete("Q:\\PROG.EXE"))},
      {"rename within", code(files_.Rename("Q:\\PROG.EXE", "Q:\\OTHER.EXE"))},
      {"rename away", code(files_.Rename("Q:\\PROG.EXE", "C:\\PROG.EXE"))},
      {"rename onto", code(files_.Rename("C:\\C.TXT", "Q:\\C.TXT"))},
  };
  for (const auto& [what, error] : refused) EXPECT_EQ(error, DosError::kAccessDenied) << what;
  EXPECT_EQ(ReadHostFile(Host("q/PROG.EXE")), "program");
  // One entry left means that neither the creates nor the renames added or removed a name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("q")), {}), 1);
  EXPECT_EQ(ReadHostFile(Host("C.TXT")), "user");
  // The devices are everywhere, the read-only drive included.
  EXPECT_TRUE(files_.Open(kParent, "Q:\\NUL", 1).ok());
}

TEST_F(FilesHandles, ChildrenInheritHandlesAndEndingClosesOnlyTheirs) {
  // Taken before any file is opened, to be compared with the count after the last close.
  const size_t descriptors = OpenHostDescriptors();
  const uint16_t shared = CreateOk("SHARED.TXT");
  auto kept = files_.Open(kParent, "SHARED.TXT", 0x80);  // no inheritance
  ASSERT_TRUE(kept.ok());

  files_.SetUpHandles(kChild, kParent);
  ProgramSegmentPrefix& child = Prefix(kChild);
  EXPECT_EQ(child.handle_count, 20);
  EXPECT_EQ(child.handle_pointer, MakeFar(kChild, 0x18));
  // Equal table bytes mean that both processes refer to the same system entry, not to two opens of
  // one file.
  EXPECT_EQ(child.handle_table[shared], Prefix(kParent).handle_table[shared]);
  EXPECT_EQ(child.handle_table[kept.value()], kUnusedHandle);
  EXPECT_EQ(files_.Read(kChild, kept.value(), kBuffer, 1).error(), DosError::kInvalidHandle);

  // One system file table entry: the position is shared.
  WriteText(shared, "child,", kChild);
  // The child's write left the shared position at 6, so the parent continues there. Separate
  // positions would have put "parent" over "child,".
  WriteText(shared, "parent", kParent);
  WriteText(2, "from the child\r\n", kChild);

  // This drops the child's references alone. The parent's handles, the standard error device
  // included, have to keep working in the writes that follow.
  files_.CloseAllHandles(kChild);
  for (uint8_t entry : child.handle_table) EXPECT_EQ(entry, kUnusedHandle);
  EXPECT_EQ(files_.Write(kChild, 1, kBuffer, 1).error(), DosError::kInvalidHandle);
  WriteText(shared, ".", kParent);
  WriteText(2, "from the parent\r\n", kParent);
  EXPECT_EQ(error_, "from the child\r\nfrom the parent\r\n");

  ASSERT_TRUE(files_.Close(kParent, shared).ok());
  ASSERT_TRUE(files_.Close(kParent, kept.value()).ok());
  EXPECT_EQ(ReadHostFile(Host("SHARED.TXT")), "child,parent.");
  EXPECT_EQ(OpenHostDescriptors(), descriptors);  // the last close released the host file
}

TEST_F(FilesHandles, StandardDevicesReachTheConsoleAndThePrinterSpool) {
  WriteText(1, "out");
  WriteText(2, "err");
  EXPECT_EQ(output_, "out");
  EXPECT_EQ(error_, "err");
  input_ = "typed";
  EXPECT_EQ(ReadText(0, 3), "typ");
  // A character device has no position, so a seek succeeds and reports 0 whatever offset is asked
  // for.
  EXPECT_EQ(files_.Seek(kParent, 1, 0, 100).value(), 0u);

  Put("page");
  // Until a spool file is set, the printer handle refuses writes.
  EXPECT_EQ(files_.Write(kParent, 4, kBuffer, 4).error(), DosError::kAccessDenied);
  files_.SetPrinterSpool(Host("spool.prn"));
  WriteText(4, "page one\f");
  WriteText(4, "page two\f");
  EXPECT_EQ(ReadHostFile(Host("spool.prn")), "page one\fpage two\f");
  // WriteText requires the full count, so handle 3 has to report every byte as written although
  // nothing receives them.
  WriteText(3, "to nowhere");

  // Device names work in any directory and with any extension.
  WriteHostFile("SUB/X", "");
  // The directory must exist even for a device name, which is why SUB was made first. The device
  // then stands in front of any file, so no NUL.DAT appears on the host.
  const uint16_t null = OpenOk("SUB\\NUL.DAT", 2);
  WriteText(null, "discarded");
  EXPECT_EQ(files_.Read(kParent, null, kBuffer, 10).value(), 0);
  const uint16_t console = OpenOk("con", 1);
  WriteText(console, "!");
  EXPECT_EQ(output_, "out!");
  EXPECT_FALSE(std::filesystem::exists(Host("SUB/NUL.DAT")));
  EXPECT_EQ(files_.Delete("CON").error(), DosError::kAccessDenied);
}

TEST(VisibleControlsTest, TextFromFilesCannotDriveATerminal) {
  // A control byte is shown as a caret and the byte with bit 0x40 flipped: 0x1B becomes ^[ and
  // 0x7F becomes ^?. Tab, CR and LF pass, 0x9B and 0x85 are spelled as hex, and 0xE9 stays as it
  // is. The "\x9b" literal is split because the digits of "31m" would otherwise join the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text\tand tab\r\n", "plain text\tand tab\r\n"},
      {"\x1b[2J\x1b]0;title\x07", "^[[2J^[]0;title^G"},
      {std::string("a\0b\x08\x7f", 5), "a^@b^H^?"},
      {"\x9b"
       "31m \x85 \xe9",
       "\\x9b31m \\x85 \xe9"},
  };
  for (const auto& [bytes, shown] : cases)
    EXPECT_EQ(devices::VisibleControls(bytes), shown) << shown;
}

TEST_F(FilesHandles, AConsoleThatTakesNothingIsAShortWrite) {
  files_.SetConsole(
      devices::ConsoleSink{.write = [](devices::ConsoleStream, std::string_view) { return false; },
                           .read = [](std::span<uint8_t>) { return size_t{0}; }});
  // The size of 5 leaves room for the four characters and the NUL.
  machine_.memory().SetString(kBuffer, "data", 5);
  // The call itself succeeds with a count of 0. A DOS program learns of the shortage from the
  // count and not from an error.
  EXPECT_EQ(files_.Write(kParent, 1, kBuffer, 4).value(), 0);
}

}  // namespace
}  // namespace platform::dos::testing
