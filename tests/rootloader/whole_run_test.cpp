/*
 * Runs the root loader from start-up to termination with small test images and checks what the
 * images see and what the host gets back. A RunHarness holds the catalog of images, and an image's
 * body is a lambda that works through INT 21h, the PSP and the loader block. The bodies run inside
 * harness.Run, so images are added before it, and what they store in locals captured by reference
 * is checked after it. Two tests go other ways: one calls the loader's path search directly, the
 * other starts the built program through the shell.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/dos/psp.h"
#include "platform/rootloader/loader_block.h"
#include "support/run_harness.h"
#include "support/test_image.h"

namespace platform::rootloader {
namespace {

using test_support::ImageProbe;
using test_support::MakeTestImage;
using test_support::RunHarness;

// DOS calls of the test images, through INT 21h as a program makes them.
Registers Dos21(ImageSpace& space, Registers r) {
  // The registers come in by value and the interrupt changes this copy, so the caller sees results
  // such as AX and carry only in the returned value.
  space.machine().Interrupt(0x21, r);
  return r;
}

void WriteText(ImageSpace& space, uint16_t handle, const std::string& text) {
  FarPtr buffer = space.Reserve(static_cast<uint32_t>(text.size()) + 1);
  space.machine().memory().SetString(buffer, text, static_cast<uint32_t>(text.size()) + 1);
  Registers r;
  // AH = 40h writes CX bytes from DS:DX to the handle in BX; handle 1 is standard output and 2
  // standard error. CX has 16 bits, so a text must stay below 64 KiB.
  r.ax.x = 0x4000;
  r.bx.x = handle;
  r.cx.x = static_cast<uint16_t>(text.size());
  r.ds = buffer.segment;
  r.dx.x = buffer.offset;
  Dos21(space, r);
}

[[noreturn]] void Exit(ImageSpace& space, uint8_t code) {
  Registers r;
  // AH = 4Ch ends the program with AL as its exit code. The interrupt must not come back; if it
  // does, the test is marked failed and abort keeps the promise of [[noreturn]].
  r.ax.x = static_cast<uint16_t>(0x4C00 | code);
  Dos21(space, r);
  ADD_FAILURE() << "4Ch returned";
  std::abort();
}

// The loader block as a program finds it: the far pointer in its second FCB.
LoaderBlock& BlockOf(ImageSpace& space) {
  Memory& memory = space.machine().memory();
  // 0x6C is the offset of the second FCB in the PSP. The four bytes there are read as a far
  // pointer, so this works for a child only when its parent passes the FCB on.
  FarPtr block = memory.Pointer(MakeFar(space.psp(), 0x6C));
  return memory.At<LoaderBlock>(block);
}

// Follows one full sequence: QvInitiate runs QvChild inside itself, names QvSecond as the next
// program, and QvTermination comes last. Each image writes a word, so the collected output also
// proves the order.
TEST(WholeRun, StartUpHandsOverChildRunsInsideAndTerminationEnds) {
  RunHarness harness;
  ImageProbe start, child, second, end;
  std::string seen_tail;
  harness.catalog().Add(
      MakeTestImage("QvInitiate", "QVINITIA.EXE", 16, start, [&](ImageSpace& space, Registers&) {
        Memory& memory = space.machine().memory();
        const auto& psp = memory.At<dos::ProgramSegmentPrefix>(MakeFar(space.psp(), 0));
        seen_tail.assign(psp.tail, psp.tail_length);
        LoaderBlock& block = BlockOf(space);
        uint16_t key;
        // The first two bytes of the first FCB hold the loader's root segment, which must agree
        // with the one in the block.
        std::memcpy(&key, psp.fcb1, 2);
        EXPECT_EQ(key, block.root_segment);

        // A record on the root heap, found again by the next program.
        FarPtr record = kNil;
        space.machine().FarCall<AllocateProcedure>(block.allocate, record, uint16_t{64});
        ASSERT_FALSE(record.IsNil());
        memory.SetString(record, "shared", 8);
        // The pointer travels in the block, and the record itself lies on the root heap, so both
        // outlive this program; QvSecond reads the text back.
        block.work_area = record;

        // The child, found through the loader's path search and run by 4B00h
        // in the memory this program gives back, as every program does first.
        Registers shrink;
        // AH = 4Ah resizes the block at ES to BX paragraphs: 16 for the PSP and 16 for the image,
        // 32 in all or 512 bytes. Without this the program's own block could leave no memory for
        // the child.
        shrink.ax.x = 0x4A00;
        shrink.es = space.psp();
        shrink.bx.x = 0x10 + 16;
        EXPECT_FALSE(Dos21(space, shrink).carry());
        FarPtr name = space.Reserve(16), extension = space.Reserve(8), path = space.Reserve(66);
        memory.SetString(name, "QVCHILD", 16);
        memory.SetString(extension, ".EXE", 8);
        space.machine().FarCall<PathSearchProcedure>(block.path_search, name, extension, path);
        EXPECT_EQ(memory.String(path, 66), "Q:\\QVCHILD.EXE");
        // The parameter block of 4B00h has the environment segment at 0 and far pointers to the
        // command tail at 2, the first FCB at 6 and the second at 10. The child is given this
        // program's own tail and FCBs.
        FarPtr parameters = space.Reserve(14);
        memory.SetPointer(parameters.Plus(2), MakeFar(space.psp(), 0x80));
        memory.SetPointer(parameters.Plus(6), MakeFar(space.psp(), 0x5C));
        memory.SetPointer(parameters.Plus(10), MakeFar(space.psp(), 0x6C));
        Registers r;
        r.ax.x = 0x4B00;
        r.ds = path.segment;
        r.dx.x = path.offset;
        r.es = parameters.segment;
        r.bx.x = parameters.offset;
        EXPECT_FALSE(Dos21(space, r).carry());
        // AH = 4Dh fetches the child's exit code in AL, with AH = 0 for a normal end, so the whole
        // of AX is 5.
        EXPECT_EQ(Dos21(space, Registers{.ax = {0x4D00}}).ax.x, 5);

        // Eight letters are copied with no zero after them, so the loader has to take the name by
        // its length limit.
        std::memcpy(block.next_program, "QVSECOND", 8);
        WriteText(space, 2, "start\r\n");
        Exit(space, 0);
      }));
  harness.catalog().Add(
      MakeTestImage("QvChild", "QVCHILD.EXE", 16, child, [&](ImageSpace& space, Registers&) {
        WriteText(space, 1, "child\r\n");
        Exit(space, 5);
      }));
  harness.catalog().Add(
      MakeTestImage("QvSecond", "QVSECOND.EXE", 16, second, [&](ImageSpace& space, Registers&) {
        LoaderBlock& block = BlockOf(space);
        EXPECT_EQ(space.machine().memory().String(block.work_area, 8), "shared");
        EXPECT_EQ(block.next_program[0], 0);  // cleared before the start
        WriteText(space, 2, "second\r\n");
        Exit(space, 3);
      }));
  harness.catalog().Add(
      MakeTestImage("QvTermination", "QVTERMIN.EXE", 16, end, [&](ImageSpace& space, Registers&) {
        WriteText(space, 2, "end\r\n");
        Exit(space, 0);
      }));
  harness.WriteFile("DATA.QVX", "");

  auto result = harness.Run({"DATA.QVX"});
  EXPECT_EQ(result.status, 3);  // the first non-zero exit code; the child's 5 is its parent's
  EXPECT_EQ(result.errors, "start\r\nsecond\r\nend\r\n");
  EXPECT_EQ(result.output, "child\r\n");
  EXPECT_EQ(result.report, "");
  EXPECT_EQ(seen_tail, " C:\\DATA.QVX");
  EXPECT_EQ(start.entered, 1);
  EXPECT_EQ(child.entered, 1);
  EXPECT_EQ(second.entered, 1);
  EXPECT_EQ(end.entered, 1);
}

// A program that cannot be found sets the status and a report line but does not skip termination.
// The report keeps the name as the program wrote it, QvGraph, while the file looked for is in
// capitals.
TEST(WholeRun, MissingProgramsAreReportedAndTheRunStillEnds) {
  RunHarness harness;
  ImageProbe start, end;
  harness.catalog().Add(
      MakeTestImage("QvInitiate", "QVINITIA.EXE", 16, start, [&](ImageSpace& space, Registers&) {
        std::memcpy(BlockOf(space).next_program, "QvGraph", 7);
        Exit(space, 0);
      }));
  harness.catalog().Add(MakeTestImage("QvTermination", "QVTERMIN.EXE", 16, end,
                                      [&](ImageSpace& space, Registers&) { Exit(space, 0); }));
  auto result = harness.Run({});
  EXPECT_EQ(result.status, kStatusNotFound);
  EXPECT_EQ(result.report, "program QvGraph not found: no QVGRAPH.EXE or .COM in the path\n");
  EXPECT_EQ(end.entered, 1);

  // With an empty catalog both the first and the last program are looked for, and the one report
  // names both.
  RunHarness empty;
  auto nothing = empty.Run({});
  EXPECT_EQ(nothing.status, kStatusNotFound);
  EXPECT_NE(nothing.report.find("program QvInitiate not found: no QVINITIA.EXE"),
            std::string::npos);
  EXPECT_NE(nothing.report.find("program QvTermination not found: no QVTERMIN.EXE"),
            std::string::npos);
}

// A next program whose name begins with a dollar sign ends the sequence without a search: $STOP
// gives status 0 and not kStatusNotFound, and termination still runs.
TEST(WholeRun, DollarNameEndsTheSequenceAndThenOptionFillsTheBlock) {
  RunHarness harness;
  ImageProbe start, end;
  std::string after;
  harness.catalog().Add(
      MakeTestImage("QvInitiate", "QVINITIA.EXE", 16, start, [&](ImageSpace& space, Registers&) {
        LoaderBlock& block = BlockOf(space);
        // QVEXPORT takes up all eight characters and may have no zero after it, so the length is
        // limited to 8.
        after.assign(block.program_after_start_up, strnlen(block.program_after_start_up, 8));
        std::memcpy(block.next_program, "$STOP", 5);
        Exit(space, 0);
      }));
  harness.catalog().Add(MakeTestImage("QvTermination", "QVTERMIN.EXE", 16, end,
                                      [&](ImageSpace& space, Registers&) { Exit(space, 0); }));
  auto result = harness.Run({"--then", "QVEXPORT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(after, "QVEXPORT");
  EXPECT_EQ(end.entered, 1);
}

// Three ways to fail, each with a harness of its own: a crash inside a running image, a file that
// is no program, and an image too big for memory.
TEST(WholeRun, FaultsAndBadProgramFilesGiveOneLineAndAStatus) {
  RunHarness harness;
  ImageProbe start;
  harness.catalog().Add(
      MakeTestImage("QvInitiate", "QVINITIA.EXE", 16, start, [&](ImageSpace& space, Registers&) {
        space.machine().FarCall<void()>(MakeFar(0x9000, 0x1234));  // nothing bound there
      }));
  auto crashed = harness.Run({});
  EXPECT_EQ(crashed.status, kStatusCrashed);
  EXPECT_NE(
      crashed.report.find("Q:\\QVINITIA.EXE crashed: far call of unbound address at 9000:1234"),
      std::string::npos)
      << crashed.report;

  RunHarness bad;
  // This program comes from a real file in the program directory, not from the catalog. Its text
  // starts with the MZ signature, so the signature alone must not be enough to load it.
  std::filesystem::create_directories(bad.program_directory());
  { std::ofstream(bad.program_directory() / "QVINITIA.EXE") << "MZ not a program file\n"; }
  auto invalid = bad.Run({});
  EXPECT_EQ(invalid.status, kStatusNotLoadable);
  EXPECT_NE(invalid.report.find("not a program file"), std::string::npos) << invalid.report;

  RunHarness large;
  ImageProbe huge;
  large.catalog().Add(
      MakeTestImage("QvInitiate", "QVINITIA.EXE", 0xA000, huge, [](ImageSpace&, Registers&) {}));
  auto too_large = large.Run({});
  EXPECT_EQ(too_large.status, kStatusNotLoadable);
  EXPECT_NE(too_large.report.find("not enough conventional memory"), std::string::npos);
  // The size is refused before the image object is made.
  EXPECT_EQ(huge.constructed, 0);
}

TEST(WholeRun, PathSearchLooksInTheCurrentDirectoryThenThePath) {
  RunHarness harness;
  // QVX.MSG is put in both the current directory, drive C:, and the program directory, drive Q:,
  // so a result shows which place was searched first.
  harness.WriteFile("QVX.MSG", "");
  harness.WriteFile("DATA/SALES.QVX", "");
  { std::ofstream(harness.program_directory() / "QVX.MSG") << ""; }
  { std::ofstream(harness.program_directory() / "TOOL.COM") << ""; }
  // No image is catalogued, so this run finds no program and its result is dropped; the searches
  // below use the loader it leaves behind.
  harness.Run({});
  RootLoader& loader = harness.loader();
  struct Case {
    const char* name;
    const char* extension;
    const char* found;
  } cases[] = {
      {"QVX", ".MSG", "C:\\QVX.MSG"},                  // the current directory comes first
      {"qvx.msg", ".EXE", "C:\\QVX.MSG"},              // a name with an extension keeps it
      {"TOOL", ".COM", "Q:\\TOOL.COM"},                // then the PATH
      {"TOOL", "COM", "Q:\\TOOL.COM"},                 // the dot is added
      {"TOOL", ".EXE", ""},                            // not found: empty
      {"DATA\\SALES", ".QVX", "C:\\DATA\\SALES.QVX"},  // a directory: only there
      {"DATA\\QVX", ".MSG", ""},
      {"Q:QVX", ".MSG", "Q:\\QVX.MSG"},
      {"*", ".MSG", ""},  // patterns find nothing
      {"", ".MSG", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(loader.PathSearch(c.name, c.extension), c.found) << c.name;
  // A name of 70 letters gives an empty result, not a shortened path.
  EXPECT_EQ(loader.PathSearch(std::string(70, 'A'), ".MSG"), "");
}

TEST(WholeRun, HostArgumentsBecomeDosNamesWithAliasesAndOwnDrives) {
  // This directory lies outside the run's current directory, so its file cannot be named on C: and
  // gets drive D: instead.
  test_support::TemporaryDirectory elsewhere;
  { std::ofstream(elsewhere.path() / "far away.wks") << ""; }
  struct Case {
    std::string argument;
    std::string tail;
  };
  // A name with blanks gets an alias even if its letters would fit: "far away" loses the blank,
  // keeps six letters and becomes FARAWA~1. A pattern keeps its star behind the translated
  // directory, and a path that does not exist keeps its letter case and only has its slashes
  // turned.
  const std::vector<Case> cases = {
      {"data/ok.qvx", " C:\\DATA\\OK.QVX"},
      {"data/Long Sales Figures.qvx", " C:\\DATA\\LONGSA~1.QVX"},
      {"data/*.QVX", " C:\\DATA\\*.QVX"},
      {"missing/file.qvx", " C:\\missing\\file.qvx"},
      {(elsewhere.path() / "far away.wks").string(), " D:\\FARAWA~1.WKS"},
  };
  for (const auto& c : cases) {
    // A fresh harness for each case keeps the aliases and drives of one argument from affecting
    // the next.
    RunHarness run;
    run.WriteFile("data/Long Sales Figures.qvx", "");
    run.WriteFile("data/ok.qvx", "");
    ImageProbe start;
    std::string seen;
    run.catalog().Add(
        MakeTestImage("QvInitiate", "QVINITIA.EXE", 16, start, [&](ImageSpace& space, Registers&) {
          const auto& psp =
              space.machine().memory().At<dos::ProgramSegmentPrefix>(MakeFar(space.psp(), 0));
          seen.assign(psp.tail, psp.tail_length);
          // The carriage return that ends the tail stands just after the counted characters and is
          // not part of tail_length.
          EXPECT_EQ(psp.tail[psp.tail_length], '\r');
          Exit(space, 0);
        }));
    run.Run({c.argument});
    EXPECT_EQ(seen, c.tail) << c.argument;
  }
}

// quorvex itself with standard input and output that are no terminal.
TEST(WholeRun, RunWithoutATerminalOrKeyScriptSaysItIsHeadless) {
  test_support::TemporaryDirectory directory;
  const std::string notice =
      "quorvex: standard input or output is not a terminal, so the run is headless; without "
      "--keys SCRIPT it quits at its first screen\n";
  std::ofstream(directory.path() / "keys.txt") << "F10";
  // The flag tells whether the notice is expected: asking for a headless run or giving a key
  // script silences it.
  const std::pair<std::string, bool> runs[] = {
      {"", true}, {" --headless", false}, {" --keys keys.txt", false}};
  for (const auto& [options, told] : runs) {
    SCOPED_TRACE(options);
    // The order of the redirections matters: standard error goes to the captured pipe first, and
    // only then is standard output sent to /dev/null. The other way round both would be lost.
    const std::string command = "cd '" + directory.path().string() + "' && " QUORVEX_BINARY +
                                options + " < /dev/null 2>&1 > /dev/null";
    const std::string errors = test_support::CommandOutput(command);
    // One line, first; none where the run asked to be headless or has keys.
    const size_t said = errors.find("not a terminal");
    EXPECT_EQ(said != std::string::npos, told) << errors;
    if (told) {
      EXPECT_EQ(errors.find(notice), 0u) << errors;
      EXPECT_EQ(errors.find("not a terminal", said + 1), std::string::npos) << errors;
    }
  }
}

}  // namespace
}  // namespace platform::rootloader
