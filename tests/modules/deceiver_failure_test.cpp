// Each failure of the overlay loader and the run-time pieces: its exact
// text on handle 2 and its result or exit code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "overlay_fixture.h"

namespace qv::modules::testing {
namespace {

using Body = std::function<void(OverlayProgram&)>;

// Compared as a whole, line end included, so nothing else may be written in those runs.
constexpr const char* kStandAlone =
    "This is an overlay module. Do not execute it in stand alone mode.\r\n";

class OverlayFailureTest : public OverlayFixture {};

// The program must stop before its body is entered, first with no arguments at all and then with
// arguments that only look like the root loader's.
TEST_F(OverlayFailureTest, ProgramStartedWithoutTheRootLoaderStops) {
  AddProgram("Alone", "ALONE.EXE", Body([](OverlayProgram&) { ADD_FAILURE() << "body ran"; }));
  EXPECT_EQ(RunAlone("ALONE.EXE"), 131);
  EXPECT_EQ(console_, kStandAlone);

  // A LoaderBlock pointer with the wrong key in the first FCB.
  console_.clear();
  platform::dos::ProgramArguments arguments;
  const uint16_t wrong_key = 0x1234;
  std::memcpy(arguments.fcb1.data(), &wrong_key, 2);
  // The pointer is not NIL, so the wrong key alone has to make the program refuse it.
  const platform::FarPtr somewhere = platform::MakeFar(0x0060, 0);
  std::memcpy(arguments.fcb2.data(), &somewhere, 4);
  EXPECT_EQ(RunAlone("ALONE.EXE", arguments), 131);
  EXPECT_EQ(console_, kStandAlone);
}

// The image has 0x2100 = 8448 paragraphs. The message says 8464, which is 16 paragraphs more, the
// size of the 256-byte program segment prefix. Only the beginning of the text is compared, by
// rfind at position 0.
TEST_F(OverlayFailureTest, ProgramLargerThanTheProgramSizeStopsWithARunTimeError) {
  AddProgram("Big", "QVINITIA.EXE", Body([](OverlayProgram&) { ADD_FAILURE() << "body ran"; }),
             0x2100);
  EXPECT_EQ(RunRoot(), runtime::kRuntimeErrorExitCode);
  EXPECT_EQ(console_.rfind("Process requests 8464 paragraph.\r\n Run-time error: ", 0), 0u)
      << console_;
}

TEST_F(OverlayFailureTest, ResizeRefusedByDos) {
  AddProgram("Start", "QVINITIA.EXE", Body([](OverlayProgram&) { ADD_FAILURE() << "body ran"; }));
  platform::rootloader::RunEnvironment environment;
  // 0x9000 paragraphs of 16 bytes are 576 KB.
  environment.program_size = 0x9000;  // more than conventional memory has left
  EXPECT_EQ(RunRoot(environment), 132);
  // The termination program meets the same refusal.
  EXPECT_EQ(console_, "Resizing error in DOS 3.00-8\r\nResizing error in DOS 3.00-8\r\n");
}

// Both failures come back to the caller as a result instead of ending it: -1 when no file is
// found, and the DOS error code when the load fails. 0x0B is the 11 shown in the message.
TEST_F(OverlayFailureTest, CallOfMissingAndUnloadableChildren) {
  std::vector<int16_t> results;
  AddProgram("Start", "QVINITIA.EXE", Body([&](OverlayProgram& p) {
               results.push_back(p.deceiver.Call("NOSUCH"));
               results.push_back(p.deceiver.Call("BADPROG"));
             }));
  // The file is found on the path but has no program image in the catalogue, so the search
  // succeeds and the load itself fails.
  WriteProgramDirectoryFile("BADPROG.EXE", "MZ not a program file of this machine\n");
  EXPECT_EQ(RunRoot(), 0);
  EXPECT_EQ(results, (std::vector<int16_t>{-1, 0x0B}));
  EXPECT_EQ(console_,
            "NOSUCH ?  Error in loading.\r\n"
            "loading error Q:\\BADPROG.EXE Code=11\r\n");
  // The failed child's record went back to the heap.
  EXPECT_EQ(root_loader().heap().FreeBytes(),
            platform::rootloader::RunEnvironment{}.heap_paragraphs * 16u);
}

// Without room for the child's record Call does not return: it ends the program with 129, before
// the child is loaded, so no image of Normal is made.
TEST_F(OverlayFailureTest, NoMemoryForAChildRecord) {
  AddProgram("Start", "QVINITIA.EXE", Body([](OverlayProgram& p) {
               // Blocks of 0xFFF0 bytes are taken until NIL, then blocks of 16 for the remainder,
               // so that not even a small record fits.
               for (uint16_t size : {0xFFF0, 16}) {
                 platform::FarPtr block;
                 do p.storage.Allocate(block, size);
                 while (!block.IsNil());
               }
               p.deceiver.Call("NORMAL");
               ADD_FAILURE() << "Call returned";
             }));
  AddProgram("Normal", "NORMAL.EXE", Body([](OverlayProgram&) {}));
  EXPECT_EQ(RunRoot(), 129);
  EXPECT_EQ(console_, "no more memory for deceiver\r\n");
  EXPECT_EQ(logs_["Normal"].made, 0);
}

// A program whose heap was never connected to the root loader.
struct UnconnectedProgram {
  // Members are built in the order of their declaration, and each takes the earlier ones by
  // reference, so console must stay before termination and termination before storage.
  explicit UnconnectedProgram(platform::ImageSpace& space)
      : console(space), termination(space, console), storage(space, console, termination) {}
  runtime::Console console;
  runtime::Termination termination;
  runtime::StorageSelector storage;
};

// The program has a heap selector but no overlay loader to give it an allocator. The first
// Allocate therefore ends the program with exit code 8 instead of giving NIL.
TEST_F(OverlayFailureTest, HeapUsedBeforeTheOverlayLoaderIsInstalled) {
  AddProgram<UnconnectedProgram>(
      "Unconnected", "UNCONN.EXE",
      std::function<void(UnconnectedProgram&)>([](UnconnectedProgram& p) {
        platform::FarPtr block;
        p.storage.Allocate(block, 10);
        ADD_FAILURE() << "Allocate returned";
      }));
  EXPECT_EQ(RunAlone("UNCONN.EXE"), 8);
  EXPECT_EQ(console_,
            "StorageSelector\r\n Install ALLOCATE from one of the Cheatlib, deceiver or Storage. ");
}

// Only what Halt needs, without heap or overlay loader, so it can run without the root loader.
struct HaltingProgram {
  explicit HaltingProgram(platform::ImageSpace& space)
      : console(space), termination(space, console) {}
  runtime::Console console;
  runtime::Termination termination;
};

TEST_F(OverlayFailureTest, TerminationProceduresRunNewestFirstAndOnce) {
  AddProgram<HaltingProgram>("Halting", "HALTING.EXE",
                             std::function<void(HaltingProgram&)>([](HaltingProgram& p) {
                               p.termination.Add([&p] { p.console.Write("A"); });
                               // Halting again from a termination procedure
                               // still runs the rest, and only once.
                               p.termination.Add([&p] {
                                 p.console.Write("B");
                                 p.termination.Halt(3);
                               });
                               p.termination.Add([&p] { p.console.Write("C"); });
                               // Halt(1) runs C, then B, whose own Halt(3) goes on with A. The
                               // output is "CBA", and the later code 3 replaces 1 as the exit
                               // code.
                               p.termination.Halt(1);
                             }));
  EXPECT_EQ(RunAlone("HALTING.EXE"), 3);
  EXPECT_EQ(console_, "CBA");
}

}  // namespace
}  // namespace qv::modules::testing
