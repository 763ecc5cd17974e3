// The overlay loader under the root loader: children called, re-entered,
// chained past and freed; and each failure with its text and exit code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "overlay_fixture.h"
#include "records/record_text.h"

namespace qv::modules::testing {
namespace {

// The first program writes this value into the heap record and the chained one compares it, which
// shows that the contents survived and not just the pointer.
constexpr uint32_t kPattern = 0x5A17C3E1;

// DOS keeps the tail's length in the byte at 0x80 of the program segment prefix and its text from
// 0x81. The length does not count the closing carriage return, so the result has none.
std::string TailOf(platform::Memory& memory, uint16_t psp) {
  const uint8_t length = memory.Byte(platform::MakeFar(psp, 0x80));
  return memory.String(platform::MakeFar(psp, 0x81), length);
}

// The length leaves out the carriage return, as DOS does. The text must be short enough for
// CommandTail to hold one more byte after it.
void SetCommandTail(records::LoaderBlock& block, const std::string& text) {
  block.command_tail_length = static_cast<uint8_t>(text.size());
  std::memcpy(block.CommandTail, text.data(), text.size());
  block.CommandTail[text.size()] = '\r';
}

class DeceiverRunTest : public OverlayFixture {};

// A result is the termination type times 256 plus the exit code: 0x300 is type 3, stayed resident,
// with code 0. One image made and two entries show that the second Call entered the resident child
// again instead of loading it.
TEST_F(DeceiverRunTest, ResidentChildCalledTwiceThenChainedProgramFindsTheHeapRecord) {
  std::vector<int16_t> results;
  uint16_t current_after_allocation = 0;
  platform::FarPtr child_entry;
  bool second_found_record = false;
  // Starts at -1, so that the 0 expected later can come only from a count made in the second
  // program.
  int child_blocks_in_second = -1;

  AddProgram("Start", "QVINITIA.EXE", std::function<void(OverlayProgram&)>([&](OverlayProgram& p) {
               results.push_back(p.deceiver.Call("RESCHILD"));
               results.push_back(p.deceiver.Call("RESCHILD"));
               platform::FarPtr record;
               p.storage.Allocate(record, 16);
               ASSERT_FALSE(record.IsNil());
               // Read right after the allocation: the heap record has made the root the current
               // program, and so the record outlives this program.
               current_after_allocation = p.undoc.GetCurrentProgram();
               p.memory().SetDoubleWord(record, kPattern);
               // The loader block is shared by the programs of the run, so the next program can
               // find the record through it.
               p.block().work_area = record;
               p.deceiver.ChainProgram("SECOND");
             }));
  AddProgram(
      "ResidentChild", "RESCHILD.EXE", std::function<void(OverlayProgram&)>([&](OverlayProgram& p) {
        // A block of its own besides its program block.
        platform::Registers r;
        // DOS function 48h allocates BX paragraphs, here 4 or 64 bytes, and sets carry on failure.
        r.ax.set_hi(0x48);
        r.bx.x = 4;
        p.space.machine().Interrupt(0x21, r);
        ASSERT_FALSE(r.carry());
        // A heap record makes the root the current process, which staying
        // resident must undo.
        platform::FarPtr kept;
        p.storage.Allocate(kept, 8);
        // Kept so that the test can check after the run that the child's entry point is no longer
        // bound.
        child_entry = platform::MakeFar(p.space.psp(), platform::dos::Processes::kEntryOffset);
        p.deceiver.StayResident(0);
      }));
  AddProgram("Second", "SECOND.EXE", std::function<void(OverlayProgram&)>([&](OverlayProgram& p) {
               const platform::FarPtr record = p.block().work_area;
               second_found_record = !record.IsNil() && p.memory().DoubleWord(record) == kPattern;
               // Counted while the second program runs, so the child's blocks must be gone by the
               // chain and not only by the end of the run.
               child_blocks_in_second = BlocksOwnedBy(logs_["ResidentChild"].psp);
             }));

  EXPECT_EQ(RunRoot(), 0);
  EXPECT_EQ(results, (std::vector<int16_t>{0x300, 0x300}));
  EXPECT_EQ(logs_["ResidentChild"].made, 1);
  EXPECT_EQ(logs_["ResidentChild"].entered, 2);
  EXPECT_EQ(current_after_allocation, loader_block().root_segment);
  EXPECT_TRUE(second_found_record);
  EXPECT_EQ(child_blocks_in_second, 0);
  EXPECT_FALSE(machine().IsBound(child_entry));
  EXPECT_EQ(logs_["Second"].entered, 1);
  EXPECT_EQ(logs_["Terminate"].entered, 1);
  EXPECT_EQ(console_, "");
  EXPECT_EQ(result_.report, "");
}

// A normal end has type 0, so the results are the plain exit codes 5, 5 and 9. Two images made for
// two calls show that nothing of the first call stayed loaded. COMONLY exists only as a .COM file
// and is called without an extension.
TEST_F(DeceiverRunTest, NormalChildIsLoadedAfreshAndAComOnlyNameIsFound) {
  std::vector<int16_t> results;
  AddProgram("Start", "QVINITIA.EXE", std::function<void(OverlayProgram&)>([&](OverlayProgram& p) {
               results.push_back(p.deceiver.Call("NORMAL"));
               results.push_back(p.deceiver.Call("NORMAL"));
               results.push_back(p.deceiver.Call("COMONLY"));
             }));
  AddProgram("Normal", "NORMAL.EXE", std::function<void(OverlayProgram&)>([](OverlayProgram& p) {
               p.termination.Halt(5);
             }));
  AddProgram("ComOnly", "COMONLY.COM", std::function<void(OverlayProgram&)>([](OverlayProgram& p) {
               p.termination.Halt(9);
             }));

  EXPECT_EQ(RunRoot(), 0);
  EXPECT_EQ(results, (std::vector<int16_t>{5, 5, 9}));
  EXPECT_EQ(logs_["Normal"].made, 2);
  EXPECT_EQ(logs_["ComOnly"].made, 1);
  EXPECT_EQ(console_, "");
}

// The second tail is shorter than the first, 6 characters against 13, so leftovers of the first
// stay in the block behind it. The child must see only the new length.
TEST_F(DeceiverRunTest, ChildSeesTheCommandTailAsItStandsAtTheCall) {
  std::vector<std::string> seen;
  AddProgram("Start", "QVINITIA.EXE", std::function<void(OverlayProgram&)>([&](OverlayProgram& p) {
               SetCommandTail(p.block(), " C:\\FIRST.DIF");
               EXPECT_EQ(p.deceiver.Call("COMMAND"), 0);
               SetCommandTail(p.block(), "/c dir");
               EXPECT_EQ(p.deceiver.Call("COMMAND"), 0);
             }));
  AddProgram("Shell", "COMMAND.COM", std::function<void(OverlayProgram&)>([&](OverlayProgram& p) {
               seen.push_back(TailOf(p.memory(), p.space.psp()));
             }));

  EXPECT_EQ(RunRoot(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{" C:\\FIRST.DIF", "/c dir"}));
}

// Here the parent ends by Halt instead of chaining, and that too must free its resident child.
// 0x307 is type 3, stayed resident, with exit code 7.
TEST_F(DeceiverRunTest, EndingProgramFreesEveryBlockOfItsResidentChildren) {
  uint16_t blocks_while_resident = 0;
  AddProgram("Start", "QVINITIA.EXE", std::function<void(OverlayProgram&)>([&](OverlayProgram& p) {
               EXPECT_EQ(p.deceiver.Call("KEEPER"), 0x307);
               // Counted before Halt, while the child is still resident; the same count after the
               // run must be 0.
               blocks_while_resident = static_cast<uint16_t>(BlocksOwnedBy(logs_["Keeper"].psp));
               p.termination.Halt(0);
             }));
  AddProgram("Keeper", "KEEPER.EXE", std::function<void(OverlayProgram&)>([](OverlayProgram& p) {
               // Two separate DOS blocks of 2 and 3 paragraphs, so that freeing only the program
               // block and the environment would leave something behind.
               for (uint16_t paragraphs : {2, 3}) {
                 platform::Registers r;
                 r.ax.set_hi(0x48);
                 r.bx.x = paragraphs;
                 p.space.machine().Interrupt(0x21, r);
               }
               p.deceiver.StayResident(7);
             }));

  EXPECT_EQ(RunRoot(), 0);
  // Program block, environment and the two blocks of its own.
  EXPECT_EQ(blocks_while_resident, 4);
  EXPECT_EQ(BlocksOwnedBy(logs_["Keeper"].psp), 0);
  // The child record went back to the root heap too.
  EXPECT_EQ(root_loader().heap().FreeBytes(),
            platform::rootloader::RunEnvironment{}.heap_paragraphs * 16u);
}

}  // namespace
}  // namespace qv::modules::testing
