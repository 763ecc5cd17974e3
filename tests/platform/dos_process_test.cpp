/*
 * Runs small programs written as lambdas on an emulated DOS and checks how they are loaded, ended,
 * kept resident and cleaned up. DefineImage puts a lambda behind a program file, RunProgram loads
 * and enters it, and the lambda talks to DOS through interrupt 21h. What it sees is copied into
 * locals captured by reference, since its prefix and blocks may be freed by the time RunProgram
 * returns. A parent uses the helpers in a fixed order: ShrinkToImage makes room, LoadChild makes
 * the child current, and StartChild enters it and collects its exit code.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>

#include "platform/dos/psp.h"
#include "tests/platform/dos_fixture.h"

namespace platform::dos::testing {
namespace {

using Prefix = ProgramSegmentPrefix;

class DosProcessTest : public DosFixture {
 protected:
  // The reference points straight into machine memory, so it follows later changes; copy the
  // prefix if its values must outlive the block.
  Prefix& PrefixOf(uint16_t psp) { return memory().At<Prefix>(MakeFar(psp, 0)); }

  // What the package's child loader does: 4B01h with a parameter block in the
  // caller's own space (between guard bytes), then a far call of the entry.
  struct Child {
    uint16_t psp = 0;
    ExecParameterBlock block{};
    // The registers as 4B01h left them. Callers test the carry flag here before they use the other
    // two fields.
    Registers load;
  };
  Child LoadChild(ImageSpace& space, const std::string& path, const std::string& tail) {
    const FarPtr guarded = space.Reserve(4 + sizeof(ExecParameterBlock) + 4);
    memory().Fill(guarded, 4 + sizeof(ExecParameterBlock) + 4, 0xA5);
    const FarPtr block = guarded.Plus(4);
    const FarPtr name = space.Reserve(static_cast<uint32_t>(path.size() + 1));
    memory().SetString(name, path, static_cast<uint32_t>(path.size() + 1));
    const FarPtr tail_at = space.Reserve(128);
    // The length byte leaves out the carriage return: "abc" gives 3, the text at offsets 1 to 3
    // and the return at 4. With 128 bytes reserved, a tail may have at most 126 characters.
    memory().SetByte(tail_at, static_cast<uint8_t>(tail.size()));
    memory().SetString(tail_at.Plus(1), tail, 127);
    memory().SetByte(tail_at.Plus(static_cast<uint16_t>(1 + tail.size())), '\r');
    // Environment segment 0 asks DOS to copy the caller's own environment. The two FCB pointers
    // aim at the caller's prefix, so whatever the caller was given there is handed on to the
    // child. The nil pair is where DOS puts the initial stack and the entry.
    memory().At<ExecParameterBlock>(block) = ExecParameterBlock{
        0, tail_at, MakeFar(space.psp(), 0x5C), MakeFar(space.psp(), 0x6C), kNil, kNil};
    Child child;
    child.load = Ax(0x4B01);
    child.load.ds = name.segment;
    child.load.dx.x = name.offset;
    child.load.es = block.segment;
    child.load.bx.x = block.offset;
    child.load = Call(child.load);
    child.block = memory().At<ExecParameterBlock>(block);
    // Function 62h names the current process, which after a successful load is the child, so this
    // is how the caller learns its prefix.
    child.psp = Call(Ax(0x6200)).bx.x;
    for (uint16_t i : {0, 1, 2, 3})
      EXPECT_EQ(memory().Byte(guarded.Plus(i)), 0xA5) << "guard before " << i;
    for (uint16_t i : {0, 1, 2, 3})
      EXPECT_EQ(memory().Byte(block.Plus(sizeof(ExecParameterBlock) + i)), 0xA5)
          << "guard after " << i;
    return child;
  }
  // StartChild: DS = ES = the child's prefix, far call of its entry, 4Dh.
  uint16_t StartChild(const Child& child) {
    // The child must already be the current process, as its own 4Ch or 31h ends whichever process
    // is current. The far call comes back here once the child has ended. 4Dh then gives the exit
    // code in the low byte and the kind of ending in the high byte: 0005h is a normal end with
    // code 5, 0300h a resident one with code 0.
    Registers registers;
    registers.ds = registers.es = child.psp;
    machine().FarCall<RegisterProcedure>(child.block.entry, registers);
    return Call(Ax(0x4D00)).ax.x;
  }
  // What every program does at its start: give back what DOS gave it beyond
  // its image, so that there is room for children.
  void ShrinkToImage(ImageSpace& space) {
    Registers shrink = Ax(0x4A00);
    shrink.es = space.psp();
    // The new size is counted from the prefix, since that is where the block starts. A failed
    // ASSERT leaves only this helper, and the calling program goes on.
    shrink.bx.x = static_cast<uint16_t>(space.ImageEndSegment() - space.psp());
    ASSERT_FALSE(Call(shrink).carry());
  }
  // Control leaves the program inside the call, so nothing after it runs unless 4Ch is broken. The
  // code goes into AL: 7 makes AX 4C07h.
  void EndWith(uint8_t code) {
    Call(Ax(static_cast<uint16_t>(0x4C00 | code)));
    ADD_FAILURE() << "4Ch returned";
  }
};

TEST_F(DosProcessTest, ExecRunsTheProgramInItsOwnPrefixAndEndsIt) {
  struct {
    uint16_t psp = 0, current = 0, block_paragraphs = 0;
    Prefix prefix;
  } seen;
  ImageProbe& probe =
      DefineImage("Probe", "PROBE.EXE", 0x100, [&](ImageSpace& space, Registers& r) {
        seen.psp = r.ds;
        EXPECT_EQ(r.es, r.ds);
        EXPECT_EQ(space.psp(), r.ds);
        seen.current = Call(Ax(0x6200)).bx.x;
        seen.block_paragraphs = dos().arena().Find(r.ds).value().paragraphs;
        // A full copy, because the checks below run after the program's memory has been freed.
        seen.prefix = PrefixOf(r.ds);
        EndWith(7);
      });
  ProgramArguments arguments;
  arguments.tail = " DATA.QVX";
  // Distinct bytes in both FCB areas, up to the last one at index 15, show that all 16 bytes of
  // each arrive and that the two are not swapped.
  std::memcpy(arguments.fcb1.data(), &root_, 2);
  const FarPtr loader_block = MakeFar(0x1234, 0x5678);
  std::memcpy(arguments.fcb2.data(), &loader_block, 4);
  arguments.fcb2[15] = 0x99;

  // Taken before the run, as both the size of the program's block and the complete return of its
  // memory are measured against it.
  const auto largest = dos().arena().LargestFree().value();
  auto result = dos().RunProgram("probe.exe", arguments);
  ASSERT_TRUE(result.ok());
  // RunProgram has already collected the code, which is why 4Dh on the next line finds 0.
  EXPECT_EQ(result.value(), 0x0007);
  EXPECT_EQ(Call(Ax(0x4D00)).ax.x, 0) << "4Dh hands the code out once";

  const Prefix& p = seen.prefix;
  EXPECT_EQ(seen.current, seen.psp);
  EXPECT_EQ(p.int20[0], 0xCD);
  EXPECT_EQ(p.int20[1], 0x20);
  EXPECT_EQ(p.parent_psp, root_);
  // Like an .EXE, the program got the largest block (less its environment).
  EXPECT_GT(seen.block_paragraphs, largest - 0x20);
  // The top is the first segment past the block: a prefix at 1000h with 200h paragraphs gives
  // 1200h.
  EXPECT_EQ(p.memory_top, seen.psp + seen.block_paragraphs);
  EXPECT_EQ(p.terminate_address, machine().Vector(0x22));
  EXPECT_EQ(std::memcmp(p.fcb1, arguments.fcb1.data(), 16), 0);
  EXPECT_EQ(std::memcmp(p.fcb2, arguments.fcb2.data(), 16), 0);
  // The nine characters include the leading space; the carriage return follows them uncounted, so
  // ten are compared below.
  EXPECT_EQ(p.tail_length, 9);
  EXPECT_EQ(std::string(p.tail, 10), " DATA.QVX\r");
  EXPECT_EQ(p.handle_count, 20);
  EXPECT_EQ(p.handle_pointer, MakeFar(seen.psp, 0x18));
  // Handles 0 to 4 are the standard devices that a DOS program starts with; the other 15 entries
  // of the table must be free.
  for (int handle = 0; handle < 5; ++handle) EXPECT_NE(p.handle_table[handle], kUnusedHandle);
  for (int handle = 5; handle < 20; ++handle) EXPECT_EQ(p.handle_table[handle], kUnusedHandle);

  // Its end freed its prefix, its environment and its code.
  EXPECT_EQ(dos().processes().current(), root_);
  EXPECT_TRUE(OwnedBy(seen.psp).empty());
  EXPECT_FALSE(machine().IsBound(MakeFar(seen.psp, Processes::kEntryOffset)));
  EXPECT_EQ(dos().arena().LargestFree().value(), largest);
  EXPECT_EQ(probe.constructed, 1);
  EXPECT_EQ(probe.entered, 1);
  EXPECT_EQ(probe.destroyed, 1);
}

TEST_F(DosProcessTest, AProgramThatReturnsEndsWithCodeZero) {
  uint16_t psp = 0;
  // The body returns without calling 4Ch or 31h, so the end of the process is left to DOS.
  DefineImage("Quiet", "QUIET.COM", 0x20,
              [&](ImageSpace& space, Registers&) { psp = space.psp(); });
  auto result = dos().RunProgram("C:\\QUIET.COM", {});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), 0);
  EXPECT_TRUE(OwnedBy(psp).empty());
  EXPECT_EQ(dos().processes().current(), root_);
}

TEST_F(DosProcessTest, LoadOnlyLeavesTheChildCurrentForTheParentToStart) {
  uint16_t parent = 0, child_current = 0, child_parent = 0;
  std::array<uint8_t, 16> child_fcb1{};
  std::string child_tail;
  DefineImage("Child", "CHILD.EXE", 0x80, [&](ImageSpace& space, Registers& r) {
    EXPECT_EQ(r.ds, space.psp());
    child_current = Call(Ax(0x6200)).bx.x;
    child_parent = PrefixOf(space.psp()).parent_psp;
    std::memcpy(child_fcb1.data(), PrefixOf(space.psp()).fcb1, 16);
    child_tail.assign(PrefixOf(space.psp()).tail, PrefixOf(space.psp()).tail_length);
    EndWith(5);
  });
  Child child;
  ImageProbe& parent_probe =
      DefineImage("Parent", "PARENT.EXE", 0x200, [&](ImageSpace& space, Registers&) {
        parent = space.psp();
        ShrinkToImage(space);
        child = LoadChild(space, "CHILD.EXE", "abc");
        ASSERT_FALSE(child.load.carry());
        EXPECT_NE(child.psp, parent) << "4B01h leaves the child current";
        EXPECT_EQ(PrefixOf(child.psp).parent_psp, parent);
        // The stack starts at the top of the image; the entry is the child's.
        EXPECT_EQ(child.block.initial_stack.Linear().value, (child.psp + 0x10u + 0x80u) * 16u);
        EXPECT_EQ(child.block.entry.segment, child.psp);
        EXPECT_TRUE(machine().IsBound(child.block.entry));

        EXPECT_EQ(StartChild(child), 0x0005);
        EXPECT_EQ(Call(Ax(0x6200)).bx.x, parent);
        EndWith(0);
      });
  uint8_t key[16] = {};
  std::memcpy(key, &root_, 2);
  ProgramArguments arguments;
  // The key goes into the parent's first FCB, LoadChild points the parameter block at that FCB,
  // and the child reads the key from its own prefix.
  std::memcpy(arguments.fcb1.data(), key, 16);
  auto result = dos().RunProgram("PARENT.EXE", arguments);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), 0);
  EXPECT_EQ(parent_probe.entered, 1);
  EXPECT_EQ(child_current, child.psp);
  EXPECT_EQ(child_parent, parent);
  EXPECT_EQ(std::memcmp(child_fcb1.data(), key, 16), 0) << "the key travels down";
  EXPECT_EQ(child_tail, "abc");
  EXPECT_TRUE(OwnedBy(child.psp).empty());
}

TEST_F(DosProcessTest, AResidentProgramIsEnteredAgainWithItsStateAndFreedByItsParent) {
  FarPtr counter = kNil;
  uint16_t kept = 0;
  ImageProbe& resident =
      DefineImage("Resident", "RESIDENT.EXE", 0x100, [&](ImageSpace& space, Registers&) {
        // The nil test tells the first entry from the second. The word lives in the program's own
        // memory, so reaching 2 proves that this memory was kept between the entries. The word
        // must start as zero, since nothing here clears it.
        if (counter.IsNil()) counter = space.Reserve(2);
        memory().SetWord(counter, static_cast<uint16_t>(memory().Word(counter) + 1));
        Registers keep = Ax(0x3100);
        // DX is the number of paragraphs to keep, counted from the prefix. It is worked out after
        // Reserve, once the counter has its place.
        keep.dx.x = kept = static_cast<uint16_t>(space.EndSegment() - space.psp());
        Call(keep);
        ADD_FAILURE() << "31h returned";
      });
  DefineImage("Parent", "PARENT.EXE", 0x200, [&](ImageSpace& space, Registers&) {
    const uint16_t parent = space.psp();
    ShrinkToImage(space);
    Child child = LoadChild(space, "RESIDENT.EXE", "");
    ASSERT_FALSE(child.load.carry());
    EXPECT_EQ(StartChild(child), 0x0300);
    EXPECT_EQ(Call(Ax(0x6200)).bx.x, parent);
    // It kept its prefix block, cut to what it asked for, and its environment.
    const auto owned = OwnedBy(child.psp);
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(dos().arena().Find(child.psp).value().paragraphs, kept);
    EXPECT_EQ(dos().arena().Find(PrefixOf(child.psp).environment).value().owner, child.psp);

    // Entered again at the same address, as the package's Call does.
    Registers current = Ax(0x5000);
    // Staying resident made the parent current again. Without function 50h the second 31h would
    // apply to the parent instead of the child.
    current.bx.x = child.psp;
    Call(current);
    EXPECT_EQ(StartChild(child), 0x0300);
    EXPECT_EQ(memory().Word(counter), 2);
    EXPECT_EQ(resident.constructed, 1);
    EXPECT_EQ(resident.entered, 2);
    EXPECT_EQ(resident.destroyed, 0);

    // FreeAll: walk the chain from the list of lists and free the child's blocks.
    Registers lists = Call(Ax(0x5200));
    // Function 52h returns ES:BX, and the word just before that address holds the segment of the
    // first memory block header.
    uint16_t header = memory().Word(MakeFar(lists.es, static_cast<uint16_t>(lists.bx.x - 2)));
    for (;;) {
      const auto& block = memory().At<MemoryControlBlock>(MakeFar(header, 0));
      ASSERT_TRUE(block.type == 'M' || block.type == 'Z');
      const bool last = block.type == 'Z';
      // A header takes one paragraph: from 100h with size 100h the next header is at 201h. Both
      // this and the last flag are read before the block is freed.
      const uint16_t next = static_cast<uint16_t>(header + 1 + block.size);
      if (block.owner == child.psp) {
        Registers free = Ax(0x4900);
        free.es = static_cast<uint16_t>(header + 1);
        EXPECT_FALSE(Call(free).carry());
      }
      if (last) break;
      header = next;
    }
    EXPECT_TRUE(OwnedBy(child.psp).empty());
    EXPECT_FALSE(machine().IsBound(child.block.entry));
    // Freeing the memory that holds the entry also destroys the image object, which had survived
    // both endings.
    EXPECT_EQ(resident.destroyed, 1);
  });
  auto result = dos().RunProgram("PARENT.EXE", {});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(resident.entered, 2);
}

TEST_F(DosProcessTest, TheEnvironmentIsCopiedWithTheProgramPath) {
  Environment seen;
  uint16_t psp = 0, environment = 0;
  DefineImage("Probe", "PROBE.EXE", 0x20, [&](ImageSpace& space, Registers&) {
    psp = space.psp();
    environment = PrefixOf(psp).environment;
    const auto block = dos().arena().Find(environment);
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(block.value().owner, psp);
    auto read = ReadEnvironment(memory(), environment, block.value().paragraphs * 16u);
    ASSERT_TRUE(read.ok());
    seen = read.value();
  });
  ASSERT_TRUE(dos().RunProgram("probe.exe", {}).ok());
  EXPECT_EQ(seen.strings, (std::vector<std::string>{"PATH=C:\\", "TEMP=C:\\TMP"}));
  EXPECT_EQ(seen.program_path, "C:\\PROBE.EXE");
  EXPECT_NE(environment, PrefixOf(root_).environment);

  // An environment given in the parameter block is copied instead.
  const auto bytes = EnvironmentBytes(Environment{{"ONLY=1"}, ""});
  // One paragraph is 16 bytes, and the memcpy below checks no bound, so the encoded environment
  // must fit in it; ONLY=1 with its NUL takes 7.
  auto own = dos().arena().Allocate(1, root_);
  ASSERT_TRUE(own.ok());
  std::memcpy(memory().Bytes(MakeFar(own.value(), 0), 16).data(), bytes.data(), bytes.size());
  ProgramArguments arguments;
  arguments.environment = own.value();
  ASSERT_TRUE(dos().RunProgram("PROBE.EXE", arguments).ok());
  EXPECT_EQ(seen.strings, (std::vector<std::string>{"ONLY=1"}));
  EXPECT_EQ(seen.program_path, "C:\\PROBE.EXE");
}

TEST_F(DosProcessTest, AProgramPathIsFullFromTheCurrentDirectory) {
  std::string path;
  DefineImage("Probe", "PROBE.EXE", 0x20, [&](ImageSpace& space, Registers&) {
    const uint16_t environment = PrefixOf(space.psp()).environment;
    path = ReadEnvironment(memory(), environment, 0x100).value().program_path;
  });
  std::filesystem::create_directory(directory_ / "BIN");
  // With the file moved out of the root directory, a bare name can be found only through the
  // current directory.
  std::filesystem::rename(directory_ / "PROBE.EXE", directory_ / "BIN" / "PROBE.EXE");
  const FarPtr name = PutString(0x100, "\\bin");
  Registers change = Ax(0x3B00);
  change.ds = name.segment;
  change.dx.x = name.offset;
  ASSERT_FALSE(Call(change).carry());
  Registers current = Ax(0x4700);
  current.ds = Scratch(0x200).segment;
  current.si = Scratch(0x200).offset;
  ASSERT_FALSE(Call(current).carry());
  EXPECT_EQ(memory().String(Scratch(0x200), 64), "BIN");

  ASSERT_TRUE(dos().RunProgram("probe.exe", {}).ok());
  EXPECT_EQ(path, "C:\\BIN\\PROBE.EXE");
  ASSERT_TRUE(dos().RunProgram("c:probe.exe", {}).ok());
  EXPECT_EQ(path, "C:\\BIN\\PROBE.EXE");
  ASSERT_TRUE(dos().RunProgram("C:\\BIN\\PROBE.EXE", {}).ok());
  EXPECT_EQ(path, "C:\\BIN\\PROBE.EXE");
}

TEST_F(DosProcessTest, LoadFailuresLeaveMemoryAsItWas) {
  // A000h paragraphs are the whole 640K, more than can ever be free beside the root.
  DefineImage("Huge", "HUGE.EXE", 0xA000, [](ImageSpace&, Registers&) {});
  std::ofstream(directory_ / "NOTPROG.EXE") << "MZ this is not a program file\n";
  // A well-formed program file whose image name is not in the catalog.
  std::ofstream(directory_ / "NOIMAGE.EXE") << ProgramFileText(ProgramFile{"Nowhere", 16});
  struct Case {
    const char* path;
    DosError error;
  };
  const Case cases[] = {
      {"MISSING.EXE", DosError::kFileNotFound},
      {"NOTPROG.EXE", DosError::kInvalidFormat},
      {"NOIMAGE.EXE", DosError::kInvalidFormat},
      {"HUGE.EXE", DosError::kInsufficientMemory},
  };
  const auto before = dos().arena().Blocks().value().size();
  const auto largest = dos().arena().LargestFree().value();
  for (const Case& c : cases) {
    auto result = dos().RunProgram(c.path, {});
    ASSERT_FALSE(result.ok()) << c.path;
    EXPECT_EQ(result.error(), c.error) << c.path;
    // The search comes before the count because LargestFree merges neighbouring free blocks, and
    // pieces left split would change the count.
    EXPECT_EQ(dos().arena().LargestFree().value(), largest) << c.path;
    EXPECT_EQ(dos().arena().Blocks().value().size(), before) << c.path;
    EXPECT_EQ(dos().processes().current(), root_);
  }
}

TEST_F(DosProcessTest, EndingAProcessThatIsNotRunningIsAFault) {
  // Only the root is current here and no program has been entered, so there is nothing to return
  // to.
  EXPECT_THROW(Call(Ax(0x4C00)), MachineFault);
  EXPECT_THROW(Call(Ax(0x3100)), MachineFault);
  EXPECT_EQ(dos().processes().current(), root_);
}

TEST_F(DosProcessTest, HandlesCloseWhenAProcessEndsButNotWhenItStaysResident) {
  struct Opened {
    uint16_t psp = 0, own = 0, roots = 0;
  };
  Opened ended, resident;
  const auto open_files = [&](ImageSpace& space, Opened& opened, const std::string& stem) {
    opened.psp = space.psp();
    const FarPtr name = space.Reserve(16);
    memory().SetString(name, stem + ".OWN", 16);
    Registers create = Ax(0x3C00);
    create.ds = name.segment;
    create.dx.x = name.offset;
    Registers own = Call(create);
    ASSERT_FALSE(own.carry());
    opened.own = own.ax.x;
    // A file opened while the root is the current process is the root's.
    Registers to_root = Ax(0x5000);
    to_root.bx.x = root_;
    Call(to_root);
    // The buffer is reused for the second name, so the registers in create still point at the
    // right place.
    memory().SetString(name, stem + ".ROT", 16);
    Registers roots = Call(create);
    ASSERT_FALSE(roots.carry());
    opened.roots = roots.ax.x;
    Registers back = Ax(0x5000);
    // The program must be current again before it ends, or its 4Ch or 31h would be taken as the
    // root's.
    back.bx.x = space.psp();
    Call(back);
  };
  DefineImage("Ends", "ENDS.EXE", 0x40, [&](ImageSpace& space, Registers&) {
    open_files(space, ended, "ENDS");
    Call(Ax(0x4C00));
  });
  DefineImage("Stays", "STAYS.EXE", 0x40, [&](ImageSpace& space, Registers&) {
    open_files(space, resident, "STAYS");
    Registers keep = Ax(0x3100);
    // 20h paragraphs cover the 10h of the prefix, whose handle table the later write still needs.
    keep.dx.x = 0x20;
    Call(keep);
  });
  const FarPtr byte = Scratch(0);
  memory().SetByte(byte, 'x');
  // Bytes written, or the DOS error as a negative number.
  const auto written = [&](uint16_t psp, uint16_t handle) {
    auto result = dos().files().Write(psp, handle, byte, 1);
    return result.ok() ? int{result.value()} : -static_cast<int>(result.error());
  };
  // Each is looked at before the next program takes the same memory.
  ASSERT_TRUE(dos().RunProgram("ENDS.EXE", {}).ok());
  EXPECT_EQ(written(ended.psp, ended.own), -static_cast<int>(DosError::kInvalidHandle));
  EXPECT_EQ(written(root_, ended.roots), 1);
  ASSERT_TRUE(dos().RunProgram("STAYS.EXE", {}).ok());
  EXPECT_EQ(written(resident.psp, resident.own), 1);
  EXPECT_EQ(written(root_, resident.roots), 1);
}

}  // namespace
}  // namespace platform::dos::testing
