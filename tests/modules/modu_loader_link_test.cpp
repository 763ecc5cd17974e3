// The link steps a program takes with a library it loads or finds resident.
#include <vector>

#include "modules/library_link.h"
#include "modules/modu_loader_fixture.h"

namespace qv::modules::testing {
namespace {

class LibraryLinkTest : public ModuleFixture {};

// WriteDataSegment makes the set-up call only while word two of the image holds kSetUpRequest,
// with the library's data segment in DS. It then puts the program's data segment in that word, so
// the second link finds no request and calls nothing.
TEST_F(LibraryLinkTest, WordTwoOfABCDGetsOneSetUpCallOnTheFirstLink) {
  std::vector<uint16_t> set_up_calls;  // DS of each call
  DefineCaller("CALLER.EXE", [&](Caller& c) {
    LibraryLink link(c.space, c.loader, c.core.console, c.core.termination, "TestLib");
    ASSERT_TRUE(link.Load());
    const FarPtr image = link.entry();
    const uint16_t data_segment = memory().Word(image);
    const FarPtr answer = memory().Pointer(interfaces::SlotAddress(image, kAnswerSlot));
    // The link also writes the word at 0xFE, directly below the image at offset 0x100. The word at
    // 0xFC is kept to show later that the write reaches no lower.
    const uint16_t below = memory().Word(MakeFar(image.segment, 0xFC));
    // A library asking for its set-up call, with a set-up procedure that
    // tells the test which data segment it was called with (bound in this
    // program, so the library's own goes back before it ends, for the
    // termination program's unloading).
    const FarPtr release = memory().Pointer(MakeFar(image.segment, interfaces::kReleaseOffset));
    memory().SetWord(image.Plus(2), kSetUpRequest);
    memory().SetPointer(MakeFar(image.segment, interfaces::kReleaseOffset),
                        c.space.BindProcedure<interfaces::ReleaseProcedure>(
                            [&](platform::Registers& r) { set_up_calls.push_back(r.ds); }));
    link.WriteDataSegment(true);
    link.WriteDataSegment(true);
    // The prefix takes 256 bytes, or 0x10 paragraphs: with the prefix at segment 0x2000 this gives
    // 0x2010.
    const uint16_t program_data = static_cast<uint16_t>(c.space.psp() + 0x10);
    EXPECT_EQ(memory().Word(image.Plus(2)), program_data);
    EXPECT_EQ(memory().Word(MakeFar(image.segment, 0xFE)), program_data);
    EXPECT_EQ(set_up_calls, std::vector<uint16_t>{data_segment});
    // Nothing around the two words changed.
    EXPECT_EQ(memory().Word(image), data_segment);
    EXPECT_EQ(memory().Pointer(interfaces::SlotAddress(image, kAnswerSlot)), answer);
    EXPECT_EQ(memory().Word(MakeFar(image.segment, 0xFC)), below);
    EXPECT_EQ(library_.releases, 0);
    memory().SetPointer(MakeFar(image.segment, interfaces::kReleaseOffset), release);
  });
  RunDriver([&] { EXPECT_EQ(Run("CALLER.EXE"), 0); });
}

TEST_F(LibraryLinkTest, WordBeforeTheImageIsLeftAloneUnlessAsked) {
  DefineCaller("CALLER.EXE", [&](Caller& c) {
    LibraryLink link(c.space, c.loader, c.core.console, c.core.termination, "TestLib");
    link.Load();
    // A known value, set after the load. Finding it unchanged proves that the false argument skips
    // this word, while word two is written either way.
    memory().SetWord(MakeFar(link.entry().segment, 0xFE), 0x1234);
    link.WriteDataSegment(false);
    EXPECT_EQ(memory().Word(MakeFar(link.entry().segment, 0xFE)), 0x1234);
    EXPECT_EQ(memory().Word(link.entry().Plus(2)), c.space.psp() + 0x10);
  });
  RunDriver([&] { EXPECT_EQ(Run("CALLER.EXE"), 0); });
}

TEST_F(LibraryLinkTest, ResidentLibraryMustHoldThisRunsRecord) {
  const FarPtr record = MakeFar(0x5000, 0x10);
  DefineCaller("FIRST.EXE", [&](Caller& c) {
    LibraryLink link(c.space, c.loader, c.core.console, c.core.termination, "TestLib");
    ASSERT_TRUE(link.Load());
    // The cell lies in the library, which stays resident when this program ends, so the next
    // program can compare the value.
    link.SetCellValue(kCellSlot, record);
  });
  bool passed = false, returned = false;
  DefineCaller("SECOND.EXE", [&](Caller& c) {
    LibraryLink link(c.space, c.loader, c.core.console, c.core.termination, "TestLib");
    ASSERT_FALSE(link.Load());
    link.RequireRecord(kCellSlot, record, "Illegal GRP. execute sweepRLM");
    passed = true;
    // One byte further, 5000:0011 against the stored 5000:0010, is a mismatch: RequireRecord
    // writes the text and ends the program, so the next line must not run.
    link.RequireRecord(kCellSlot, record.Plus(1), "Illegal GRP. execute sweepRLM");
    returned = true;
  });
  RunDriver([&] {
    EXPECT_EQ(Run("FIRST.EXE"), 0);
    // Drops the first program's loading line, so that the last check sees the error text alone.
    TakeErrors();
    EXPECT_EQ(Run("SECOND.EXE"), kIllegalLibraryExitCode);
    EXPECT_TRUE(passed);
    EXPECT_FALSE(returned);
    EXPECT_EQ(TakeErrors(), "Illegal GRP. execute sweepRLM\r\n");
  });
}

}  // namespace
}  // namespace qv::modules::testing
