/*
 * Drives the DOS services the way a real-mode program does: load registers, issue the interrupt,
 * then look at the carry flag, the registers, emulated memory and the host's directory. A refused
 * call sets carry and leaves the DOS error code in AX. Tests that depend on a version, clock or
 * disk limit call Start with their own DosConfig before the first interrupt. Within a test the
 * calls build on each other, since handles, allocated blocks, the transfer address and files stay
 * as the previous call left them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/platform/dos_fixture.h"

namespace platform::dos::testing {
namespace {

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists. Binary mode keeps line ends as they are on disk.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The helpers put their strings at fixed scratch offsets: 100h for data to write, 400h for a name
// and 500h for a rename's target. A later call overwrites an earlier one's string, and a name of
// 100h bytes or more would run from 400h into the target.
class DosServicesTest : public DosFixture {
 protected:
  // INT 21h with DS:DX at a scratch string.
  Registers WithName(uint16_t ax, const std::string& name, uint16_t cx = 0) {
    const FarPtr at = PutString(0x400, name);
    Registers registers = Ax(ax);
    registers.ds = at.segment;
    registers.dx.x = at.offset;
    registers.cx.x = cx;
    return Call(registers);
  }
  // The old name at DS:DX and the new one at ES:DI, as 56h takes them.
  Registers WithNames(uint16_t ax, const std::string& from, const std::string& to) {
    const FarPtr target = PutString(0x500, to);
    const FarPtr at = PutString(0x400, from);
    Registers registers = Ax(ax);
    registers.ds = at.segment;
    registers.dx.x = at.offset;
    registers.es = target.segment;
    registers.di = target.offset;
    return Call(registers);
  }
  // Writes the text through the handle (40h).
  Registers WriteText(uint16_t handle, const std::string& text) {
    const FarPtr at = PutString(0x100, text);
    Registers write = Ax(0x4000);
    write.bx.x = handle;
    // CX is the length without the terminating NUL, so only the text itself reaches the file. The
    // count is 16 bits wide, which limits one call to 65535 bytes.
    write.cx.x = static_cast<uint16_t>(text.size());
    write.ds = at.segment;
    write.dx.x = at.offset;
    return Call(write);
  }
};

// Function 34h returns the busy flag in ES:BX, and the critical error flag is its direct
// neighbour: one byte after it in the 2.11 case, one byte before it in the 3.x and 5.0 cases. A
// program that picks the wrong side would write into unrelated DOS data.
TEST_F(DosServicesTest, TheCriticalErrorFlagSitsWhereEachVersionKeptIt) {
  struct Case {
    DosVersion version;
    int offset_from_busy;
    bool has_5d06;
  };
  const Case cases[] = {
      {{2, 11}, +1, false},
      {{3, 0}, -1, false},
      {{3, 10}, -1, true},
      {{5, 0}, -1, true},
  };
  for (const Case& c : cases) {
    DosConfig config;
    config.version = c.version;
    Start(config);
    const std::string label =
        std::to_string(c.version.major) + "." + std::to_string(c.version.minor);

    // The major version comes back in AL and the minor in AH, so 3.10 reads as AL = 3 and AH = 10,
    // that is AX = 0A03h.
    const Registers version = Call(Ax(0x3000));
    EXPECT_EQ(version.ax.lo(), c.version.major) << label;
    EXPECT_EQ(version.ax.hi(), c.version.minor) << label;

    const Registers busy = Call(Ax(0x3400));
    const FarPtr busy_flag = MakeFar(busy.es, busy.bx.x);
    const FarPtr error_flag =
        MakeFar(busy.es, static_cast<uint16_t>(busy.bx.x + c.offset_from_busy));
    EXPECT_EQ(dos().CriticalErrorFlag(), error_flag) << label;

    // 5D06h returns the start of the swappable area in DS:SI. Its first byte is the critical error
    // flag and the next one the busy flag, which matches the offset of -1 in the table. The
    // versions without it answer with error 1, invalid function.
    const Registers swappable = Call(Ax(0x5D06));
    EXPECT_EQ(swappable.carry(), !c.has_5d06) << label;
    if (c.has_5d06) {
      EXPECT_EQ(MakeFar(swappable.ds, swappable.si), error_flag) << label;
      EXPECT_EQ(MakeFar(swappable.ds, static_cast<uint16_t>(swappable.si + 1)), busy_flag) << label;
    } else {
      EXPECT_EQ(swappable.ax.x, 1) << label;
    }

    // What the package does around 50h: the flag goes to FFh and back; the
    // busy flag and the other neighbour stay as they were.
    const FarPtr other = MakeFar(busy.es, static_cast<uint16_t>(busy.bx.x - c.offset_from_busy));
    memory().SetByte(error_flag, 0xFF);
    Registers set = Ax(0x5000);
    set.bx.x = root_;
    Call(set);
    memory().SetByte(error_flag, 0);
    EXPECT_EQ(memory().Byte(busy_flag), 0) << label;
    EXPECT_EQ(memory().Byte(other), 0) << label;
    EXPECT_EQ(Call(Ax(0x5100)).bx.x, root_) << label;
    // 62h also returns the current PSP but exists only from DOS 3.0 on, so the 2.11 case must
    // refuse it.
    EXPECT_EQ(Call(Ax(0x6200)).carry(), c.version.major < 3) << label;
  }
}

TEST_F(DosServicesTest, FunctionsNotProvidedFailLoudly) {
  struct Case {
    DosVersion version;
    uint16_t ax;
  };
  const Case cases[] = {
      {{5, 0}, 0x0E03},  // select disk
      {{5, 0}, 0x4B03},  // load overlay
      {{5, 0}, 0x5802},  // upper memory link
      {{2, 11}, 0x5800}, {{2, 11}, 0x5B00}, {{2, 11}, 0x6200},
  };
  // Each case gets a DOS of its own version, because the same number may be valid in one and
  // unknown in another: 5800h works under the default configuration but is refused under 2.11. The
  // marker B0B0h in BX shows that the log line carries the caller's registers.
  for (const Case& c : cases) {
    DosConfig config;
    config.version = c.version;
    Start(config);
    Registers registers = Ax(c.ax);
    registers.bx.x = 0xB0B0;
    const Registers after = Call(registers);
    EXPECT_TRUE(after.carry()) << std::hex << c.ax;
    EXPECT_EQ(after.ax.x, 1) << std::hex << c.ax;
    char expected[32];
    std::snprintf(expected, sizeof expected, "AX=%04X BX=B0B0", c.ax);
    EXPECT_NE(log_.find(expected), std::string::npos) << log_;
  }
}

TEST_F(DosServicesTest, MemoryFunctionsReportThroughTheRegisters) {
  // The word before the list of lists leads to the chain, which ends at the top.
  const Registers lists = Call(Ax(0x5200));
  uint16_t header = memory().Word(MakeFar(lists.es, static_cast<uint16_t>(lists.bx.x - 2)));
  EXPECT_EQ(header, layout::kFirstMemoryBlock);
  // A header takes one paragraph and its size word at offset 3 counts the paragraphs after it, so
  // the next header is at header + 1 + size. With all memory free, 100h + 1 + 9EFFh gives A000h,
  // the top. 'M' means another block follows and 'Z' marks the last.
  while (memory().Byte(MakeFar(header, 0)) == 'M')
    header = static_cast<uint16_t>(header + 1 + memory().Word(MakeFar(header, 3)));
  EXPECT_EQ(memory().Byte(MakeFar(header, 0)), 'Z');
  EXPECT_EQ(header + 1 + memory().Word(MakeFar(header, 3)), layout::kConventionalTop);

  Registers allocate = Ax(0x4800);
  allocate.bx.x = 0x100;
  const Registers got = Call(allocate);
  ASSERT_FALSE(got.carry());
  EXPECT_EQ(dos().arena().Find(got.ax.x).value().owner, root_);

  // FFFFh paragraphs is more than conventional memory holds, so the request has to fail. This is
  // how DOS programs ask for the largest free block, which comes back in BX beside error 8.
  allocate.bx.x = 0xFFFF;
  const Registers refused = Call(allocate);
  EXPECT_TRUE(refused.carry());
  EXPECT_EQ(refused.ax.x, 8);
  EXPECT_EQ(refused.bx.x, dos().arena().LargestFree().value());

  Registers resize = Ax(0x4A00);
  resize.es = root_;
  resize.bx.x = 0xFFFF;
  const Registers too_big = Call(resize);
  EXPECT_TRUE(too_big.carry());
  EXPECT_EQ(too_big.ax.x, 8);
  EXPECT_EQ(too_big.bx.x, 0x10 + kRootParagraphs) << "the root's block has an owned block after it";

  // Strategy 2 is last fit: the block is cut from the top end of free memory. Its 10h paragraphs
  // therefore start at A000h - 10h = 9FF0h, right below the top.
  Registers strategy = Ax(0x5801);
  strategy.bx.x = 2;
  EXPECT_FALSE(Call(strategy).carry());
  EXPECT_EQ(Call(Ax(0x5800)).ax.x, 2);
  allocate.bx.x = 0x10;
  EXPECT_EQ(Call(allocate).ax.x, layout::kConventionalTop - 0x10);

  Registers free = Ax(0x4900);
  free.es = got.ax.x;
  EXPECT_FALSE(Call(free).carry());
  // The block is already free, so the second call finds no owned block at that segment and reports
  // error 9, invalid block.
  const Registers again = Call(free);
  EXPECT_TRUE(again.carry());
  EXPECT_EQ(again.ax.x, 9);
}

TEST_F(DosServicesTest, ConsoleStringsEndAtTheDollarOrTheSegment) {
  const FarPtr text = PutString(0x100, "Loading$ not this");
  Registers registers = Ax(0x0900);
  registers.ds = text.segment;
  registers.dx.x = text.offset;
  EXPECT_EQ(Call(registers).ax.lo(), '$');
  EXPECT_EQ(console_, "Loading");

  console_.clear();
  // Eight bytes from offset FFF8h fill the segment exactly to FFFFh, with no dollar among them.
  // Output has to stop there: a Q would mean it ran on into the next segment, a W that the offset
  // wrapped to 0.
  const FarPtr near_end = MakeFar(0x3000, 0xFFF8);
  memory().Fill(near_end, 8, 'z');
  memory().SetByte(MakeFar(0x4000, 0), 'Q');  // the next byte in linear memory
  memory().SetByte(MakeFar(0x3000, 0), 'W');  // where an offset wrap would go on
  registers.ds = near_end.segment;
  registers.dx.x = near_end.offset;
  Call(registers);
  EXPECT_EQ(console_, "zzzzzzzz");

  // Without a sink of its own, 09h writes to the process's standard output.
  Start(DosConfig{}, false);
  std::string output;
  dos().files().SetConsole(
      devices::ConsoleSink{[&](devices::ConsoleStream stream, std::string_view bytes) {
                             // Only the output stream is collected, so text sent to another stream
                             // would leave the string empty.
                             if (stream == devices::ConsoleStream::kOutput) output.append(bytes);
                             return true;
                           },
                           [](std::span<uint8_t>) -> size_t { return 0; }});
  const FarPtr line = PutString(0x100, "Done\r\n$");
  registers.ds = line.segment;
  registers.dx.x = line.offset;
  Call(registers);
  EXPECT_EQ(output, "Done\r\n");
}

TEST_F(DosServicesTest, VectorsAndTheTransferAddress) {
  Registers set = Ax(0x2560);
  set.ds = 0x1234;
  set.dx.x = 0x5678;
  Call(set);
  const Registers get = Call(Ax(0x3560));
  EXPECT_EQ(MakeFar(get.es, get.bx.x), MakeFar(0x1234, 0x5678));

  // Each process starts with PSP:80h; a parent's own address survives a child.
  const Registers initial = Call(Ax(0x2F00));
  EXPECT_EQ(MakeFar(initial.es, initial.bx.x), MakeFar(root_, 0x80));
  Registers own = Ax(0x1A00);
  own.ds = root_ + 0x10;
  own.dx.x = 0x200;
  Call(own);
  FarPtr child_dta = kNil;
  uint16_t child = 0;
  // The lambda is the body of the program and runs while the child is the current process, so 2Fh
  // inside it reports the child's transfer address and not the parent's.
  DefineImage("Probe", "PROBE.EXE", 0x20, [&](ImageSpace& space, Registers&) {
    child = space.psp();
    const Registers dta = Call(Ax(0x2F00));
    child_dta = MakeFar(dta.es, dta.bx.x);
  });
  // This one sets an address of its own and stays resident; its parent then
  // frees it, so the next program is loaded at the same segment.
  DefineImage("Keeper", "KEEPER.EXE", 0x20, [&](ImageSpace& space, Registers&) {
    child = space.psp();
    Registers set = Ax(0x1A00);
    set.ds = space.psp();
    set.dx.x = 0x100;
    Call(set);
    // 31h ends the program but keeps DX = 10h paragraphs of it in memory, with AL = 0 as the exit
    // code.
    Registers keep = Ax(0x3100);
    keep.dx.x = 0x10;
    Call(keep);
  });
  ASSERT_TRUE(dos().RunProgram("PROBE.EXE", {}).ok());
  EXPECT_EQ(child_dta, MakeFar(child, 0x80));
  const Registers after = Call(Ax(0x2F00));
  EXPECT_EQ(MakeFar(after.es, after.bx.x), MakeFar(root_ + 0x10, 0x200));

  // The high byte of the result tells how the program ended, 3 for staying resident, and the low
  // byte is its exit code, here 0.
  ASSERT_EQ(dos().RunProgram("KEEPER.EXE", {}).value(), 0x300);
  const uint16_t kept = child;
  ASSERT_TRUE(dos().arena().FreeOwnedBy(kept).ok());
  ASSERT_TRUE(dos().RunProgram("PROBE.EXE", {}).ok());
  // The comparison below proves something only if the new process has the old PSP segment. An
  // address remembered for that segment would then show up as offset 100h instead of 80h.
  ASSERT_EQ(child, kept);
  EXPECT_EQ(child_dta, MakeFar(child, 0x80));
}

TEST_F(DosServicesTest, TimeOfDayFromAFixedClock) {
  DosConfig config;
  config.fixed_clock = TimeOfDay{23, 59, 59, 95};
  Start(config);
  Registers time = Call(Ax(0x2C00));
  EXPECT_EQ(time.cx.hi(), 23);
  EXPECT_EQ(time.cx.lo(), 59);
  EXPECT_EQ(time.dx.hi(), 59);
  EXPECT_EQ(time.dx.lo(), 95);
  EXPECT_EQ(Call(Ax(0x2C00)).dx.lo(), 95) << "a fixed clock stands still";
  // The clock counts in hundredths of a second: 23:59:59.95 plus 10 passes midnight and gives
  // 0:00:00.05.
  dos().clock().Advance(10);
  time = Call(Ax(0x2C00));
  EXPECT_EQ(dos().clock().Now(), (TimeOfDay{0, 0, 0, 5}));
  EXPECT_EQ(time.cx.x, 0);
  EXPECT_EQ(time.dx.x, 5);

  // The host's clock, moved on by an hour, reads about an hour later.
  DosClock host;
  const TimeOfDay before = host.Now();
  host.Advance(360000);
  const TimeOfDay later = host.Now();
  // Adding 24 before the remainder keeps the hour difference right across midnight: from 23:40 to
  // 0:40 it is (0 - 23 + 24) % 24 = 1, so 60 minutes. The upper bound of 61 allows for a minute
  // that turns over between the two readings.
  const int moved = ((later.hour - before.hour + 24) % 24) * 60 + later.minute - before.minute;
  EXPECT_GE(moved, 60);
  EXPECT_LE(moved, 61);
}

TEST_F(DosServicesTest, TheDefaultMultiplexHandlerAnswersNotInstalled) {
  for (uint16_t ax : {0x4300, 0x4310, 0x1600, 0xB700}) {
    Registers registers = Ax(ax);
    registers.bx.x = 0x1111;
    // Only AL may change. 4310h shows that a non-zero AL is cleared too, because a program that
    // looks for a driver takes AL = 0 to mean that nobody answered.
    machine().Interrupt(0x2F, registers);
    EXPECT_EQ(registers.ax.lo(), 0) << std::hex << ax;
    EXPECT_EQ(registers.ax.hi(), ax >> 8);
    EXPECT_EQ(registers.bx.x, 0x1111);
  }
}

TEST_F(DosServicesTest, FileFunctionsMapTheirRegisters) {
  const Registers created = WithName(0x3C00, "C:\\DATA.TMP");
  ASSERT_FALSE(created.carry());
  const uint16_t handle = created.ax.x;
  EXPECT_EQ(WriteText(handle, "0123456789").ax.x, 10);

  Registers seek = Ax(0x4200);
  seek.bx.x = handle;
  seek.cx.x = 0;
  seek.dx.x = 4;
  const Registers sought = Call(seek);
  ASSERT_FALSE(sought.carry());
  EXPECT_EQ(sought.dx.x, 0);
  EXPECT_EQ(sought.ax.x, 4);
  // AL = 1 seeks from the current position, so the signed 32-bit offset in CX:DX moves it from 4
  // to 4 - 2 = 2. The read below starts there.
  seek.ax.x = 0x4201;
  seek.cx.x = 0xFFFF;  // CX:DX = -2
  seek.dx.x = 0xFFFE;
  EXPECT_EQ(Call(seek).ax.x, 2);

  const FarPtr text = Scratch(0x100);
  Registers read = Ax(0x3F00);
  read.bx.x = handle;
  read.cx.x = 3;
  read.ds = text.segment;
  read.dx.x = static_cast<uint16_t>(text.offset + 0x20);
  // The dashes show that exactly CX bytes are stored: three digits from position 2 replace the
  // first three and the last two stay.
  memory().Fill(text.Plus(0x20), 5, '-');
  EXPECT_EQ(Call(read).ax.x, 3);
  EXPECT_EQ(memory().String(text.Plus(0x20), 5), "234--");

  Registers close = Ax(0x3E00);
  close.bx.x = handle;
  EXPECT_FALSE(Call(close).carry());
  const Registers twice = Call(close);
  EXPECT_TRUE(twice.carry());
  EXPECT_EQ(twice.ax.x, 6);

  // 5Bh creates a file only if the name is free. Error 50h says that it exists, where 3Ch would
  // have truncated it.
  const Registers exists = WithName(0x5B00, "C:\\DATA.TMP");
  EXPECT_TRUE(exists.carry());
  EXPECT_EQ(exists.ax.x, 0x50);

  const Registers found = WithName(0x4E00, "C:\\*.TMP");
  ASSERT_FALSE(found.carry());
  const Registers dta = Call(Ax(0x2F00));
  // The search writes its result to the transfer address, with the name at offset 1Eh. Its 13
  // bytes hold eight characters, a dot, three more and the NUL. 4Fh continues from the same area,
  // so nothing may overwrite it between the two calls.
  EXPECT_EQ(memory().String(MakeFar(dta.es, static_cast<uint16_t>(dta.bx.x + 0x1E)), 13),
            "DATA.TMP");
  const Registers no_more = Call(Ax(0x4F00));
  EXPECT_TRUE(no_more.carry());
  EXPECT_EQ(no_more.ax.x, 0x12);

  EXPECT_FALSE(WithName(0x4100, "C:\\DATA.TMP").carry());
  const Registers gone = WithName(0x3D00, "C:\\DATA.TMP");
  EXPECT_TRUE(gone.carry());
  EXPECT_EQ(gone.ax.x, 2);

  // A name with no NUL within reach is refused rather than cut short.
  const FarPtr endless = Scratch(0x600);
  memory().Fill(endless, 200, 'A');
  Registers open = Ax(0x3D00);
  open.ds = endless.segment;
  open.dx.x = endless.offset;
  const Registers refused = Call(open);
  EXPECT_TRUE(refused.carry());
  EXPECT_EQ(refused.ax.x, 3);
}

TEST_F(DosServicesTest, RenameMovesAFileWithinItsDriveAndNeverReplacesOne) {
  const auto rename = [&](const std::string& from, const std::string& to) {
    return WithNames(0x5600, from, to);
  };
  std::ofstream(directory_ / "OLD.DAT") << "old";
  std::ofstream(directory_ / "NEW.DAT") << "new";
  const std::filesystem::path other = directory_ / "other";
  std::filesystem::create_directories(other);
  // D: is a directory inside the one behind C:, so the host could move a file between them without
  // trouble. The refusal with 11h, not the same device, has to come from comparing the drives.
  dos_->files().Mount('D', other);

  struct Refused {
    std::string from, to;
    uint16_t error;
  };
  // The codes in order: 5 because the target exists, 2 because the source does not, 11h for two
  // drives, 3 because the target's directory is missing. The source survives each refusal, as the
  // rename after the loop needs it.
  for (const Refused& c :
       {Refused{"C:\\OLD.DAT", "C:\\NEW.DAT", 5}, Refused{"C:\\NONE.DAT", "C:\\FREE.DAT", 2},
        Refused{"C:\\OLD.DAT", "D:\\OLD.DAT", 0x11},
        Refused{"C:\\OLD.DAT", "C:\\NODIR\\OLD.DAT", 3}}) {
    const Registers refused = rename(c.from, c.to);
    EXPECT_TRUE(refused.carry()) << c.from << " " << c.to;
    EXPECT_EQ(refused.ax.x, c.error) << c.from << " " << c.to;
  }
  EXPECT_EQ(ReadFile(directory_ / "NEW.DAT"), "new");

  ASSERT_FALSE(rename("C:\\OLD.DAT", "C:\\FREE.DAT").carry());
  EXPECT_FALSE(std::filesystem::exists(directory_ / "OLD.DAT"));
  EXPECT_EQ(ReadFile(directory_ / "FREE.DAT"), "old");
  // Found under the new name at once, gone under the old one.
  EXPECT_FALSE(WithName(0x3D00, "C:\\FREE.DAT").carry());
  EXPECT_EQ(WithName(0x3D00, "C:\\OLD.DAT").ax.x, 2);
}

TEST_F(DosServicesTest, ATemporaryFileIsCommittedAndReplacesAFileInOneRename) {
  // 5Ah twice in C:\: two new names of eight hexadecimal digits, added to
  // the directory's text.
  const auto temporary = [&](uint16_t at) {
    // DOS appends the name in place, so the buffer needs room beyond the directory: 3 characters,
    // 8 digits and the NUL make 12 bytes. The result is copied into a string, so later calls may
    // reuse the scratch area at 400h.
    const FarPtr directory = PutString(at, "C:\\");
    Registers registers = Ax(0x5A00);
    registers.cx.x = 0;
    registers.ds = directory.segment;
    registers.dx.x = directory.offset;
    const Registers created = Call(registers);
    EXPECT_FALSE(created.carry());
    return std::pair{created.ax.x, memory().String(directory, 66)};
  };
  const auto [handle, name] = temporary(0x400);
  const auto [other_handle, other_name] = temporary(0x480);
  ASSERT_THAT(name, ::testing::MatchesRegex("C:\\\\[0-9A-F]{8}"));
  EXPECT_NE(name, other_name);

  EXPECT_EQ(WriteText(handle, "new").ax.x, 3);
  Registers commit = Ax(0x6800);
  commit.bx.x = handle;
  EXPECT_FALSE(Call(commit).carry());
  // 4400h: a file on drive C (2), the console a device.
  Registers information = Ax(0x4400);
  information.bx.x = handle;
  // Bit 7 of DX tells the two apart: clear for a file, set for a character device such as handle
  // 1, the standard output.
  EXPECT_EQ(Call(information).dx.x & 0x80, 0);
  information.bx.x = 1;
  EXPECT_EQ(Call(information).dx.x & 0x80, 0x80);
  Registers close = Ax(0x3E00);
  close.bx.x = handle;
  Call(close);
  close.bx.x = other_handle;
  Call(close);

  std::ofstream(directory_ / "OUT.DAT") << "old";
  // This is mode 0640, which a newly made temporary file need not have. Finding it on OUT.DAT
  // after the replacement shows that the mode was carried over from the old file.
  constexpr auto kShared = std::filesystem::perms::owner_read |
                           std::filesystem::perms::owner_write | std::filesystem::perms::group_read;
  std::filesystem::permissions(directory_ / "OUT.DAT", kShared);
  std::ofstream(directory_ / "LOCKED.DAT") << "locked";
  // On a POSIX host a rename needs write access to the directory and not to the file it replaces,
  // so the host alone would not protect LOCKED.DAT.
  std::filesystem::permissions(directory_ / "LOCKED.DAT", std::filesystem::perms::owner_read);
  std::filesystem::create_directories(directory_ / "SUB");
  // Without AL = 01h DOS replaces nothing; with it never a directory or a
  // read-only file.
  for (const auto& [to, ax] : {std::pair{std::string("C:\\OUT.DAT"), uint16_t{0x5600}},
                               std::pair{std::string("C:\\SUB"), uint16_t{0x5601}},
                               std::pair{std::string("C:\\LOCKED.DAT"), uint16_t{0x5601}}}) {
    const Registers refused = WithNames(ax, name, to);
    EXPECT_TRUE(refused.carry()) << to;
    EXPECT_EQ(refused.ax.x, 5) << to;
  }
  EXPECT_EQ(ReadFile(directory_ / "OUT.DAT"), "old");
  // The temporary file is still there under its name because the three refusals did not touch it.
  ASSERT_FALSE(WithNames(0x5601, name, "C:\\OUT.DAT").carry());
  EXPECT_EQ(ReadFile(directory_ / "OUT.DAT"), "new");
  // With the permissions the replaced file had.
  EXPECT_EQ(std::filesystem::status(directory_ / "OUT.DAT").permissions(), kShared);
  EXPECT_EQ(ReadFile(directory_ / "LOCKED.DAT"), "locked");
  // Dropping the three characters of "C:\" leaves the name inside the host directory. The renamed
  // file is gone from there, while the other temporary file remains: closing its handle does not
  // delete it.
  EXPECT_FALSE(std::filesystem::exists(directory_ / name.substr(3)));
  EXPECT_TRUE(std::filesystem::exists(directory_ / other_name.substr(3)));
}

TEST_F(DosServicesTest, FreeSpaceHonoursTheLimit) {
  DosConfig config;
  config.disk_limit = 1u << 20;
  Start(config);
  Registers space = Ax(0x3600);
  space.dx.set_lo(0);
  const Registers current = Call(space);
  // Sectors per cluster in AX, free clusters in BX and bytes per sector in CX multiply to the free
  // bytes. Widening the first factor keeps the product in unsigned 32-bit arithmetic, as it can
  // far exceed 16 bits: the limit here is 1048576.
  const uint32_t free = uint32_t{current.ax.x} * current.bx.x * current.cx.x;
  EXPECT_GT(free, 0u);
  EXPECT_LE(free, 1u << 20);
  // Drive numbers in DL start at 1 for A:, and 0 stands for the current drive. AX = FFFFh is how
  // 36h reports an invalid drive, so carry is not looked at.
  space.dx.set_lo(26);  // Z: is not mounted
  EXPECT_EQ(Call(space).ax.x, 0xFFFF);
}

}  // namespace
}  // namespace platform::dos::testing
