/*
 * Runs small caller programs under an emulated DOS and checks how the loader brings in a module,
 * finds it again and frees it. Apart from the module started by hand, the programs are defined
 * first and then run by name from the driver body. Caller bodies pass results out through locals
 * of the test, captured by reference. Checks that need a resident module sit inside a caller or
 * the driver body, because the termination program unloads what is left when the run ends.
 */
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "modules/modu_loader_fixture.h"

namespace qv::modules::testing {
namespace {

// The path is in upper case however the caller spells the module, so "QVXLib" and "qvxlib" both
// give this line.
constexpr const char* kLoadingQvx = "Loading            Q:\\QVXLIB.RLM\r\n";

class ModuLoaderTest : public ModuleFixture {};

TEST_F(ModuLoaderTest, LoadingTwiceGivesTheSameEntryAndPrintsOnce) {
  // Both flags start at the opposite of what is expected, so a caller body that never ran fails
  // the test.
  bool first = false, second = true;
  FarPtr first_entry, second_entry;
  DefineCaller("CALLER.EXE", [&](Caller& c) {
    first = c.loader.LoadModule("QVXLib", first_entry);
    second = c.loader.LoadModule("QVXLib", second_entry);
  });
  RunDriver([&] {
    EXPECT_EQ(Run("CALLER.EXE"), 0);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(first_entry, second_entry);
    EXPECT_EQ(TakeErrors(), kLoadingQvx);

    // The module outlives its caller, as the protocol leaves it.
    ASSERT_EQ(ResidentModules().size(), 1u);
    const uint16_t psp = ResidentModules()[0];
    // The prefix fills the first 0x100 bytes of the module's block and the entry follows it, so
    // the entry's segment is also the segment of the prefix.
    EXPECT_EQ(first_entry, MakeFar(psp, 0x100));
    EXPECT_EQ(memory().String(MakeFar(psp, interfaces::kModuleNameOffset), 16), "QVXLib");
    EXPECT_EQ(memory().Word(first_entry.Plus(interfaces::kCallerSegmentOffset)), 0);
    EXPECT_TRUE(machine().IsBound(memory().Pointer(interfaces::SlotAddress(first_entry, 9))));
    EXPECT_TRUE(machine().IsBound(memory().Pointer(MakeFar(psp, interfaces::kReleaseOffset))));
    // Prefix, code and data kept; the environment block given back.
    const auto owned = OwnedBy(psp);
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_EQ(owned[0].paragraphs, programs::kTransfKeepParagraphs);
    const uint16_t environment = memory().Word(MakeFar(psp, 0x2C));
    // The prefix keeps the number of the freed environment block. It must be nonzero here, or the
    // failed lookup below would prove nothing.
    ASSERT_NE(environment, 0);
    EXPECT_FALSE(dos().arena().Find(environment).ok());
  });
}

TEST_F(ModuLoaderTest, TwoProgramsOfOneRunShareOneCopyThatTheRunsEndUnloads) {
  FarPtr entries[2];
  bool loaded[2] = {false, true};
  DefineCaller("FIRST.EXE",
               [&](Caller& c) { loaded[0] = c.loader.LoadModule("QVXLib", entries[0]); });
  DefineCaller("SECOND.EXE",
               [&](Caller& c) { loaded[1] = c.loader.LoadModule("QVXLib", entries[1]); });
  RunDriver([&] {
    EXPECT_EQ(Run("FIRST.EXE"), 0);
    EXPECT_EQ(Run("SECOND.EXE"), 0);
    EXPECT_TRUE(loaded[0]);
    EXPECT_FALSE(loaded[1]);
    EXPECT_EQ(entries[0], entries[1]);
    EXPECT_EQ(TakeErrors(), kLoadingQvx);
    // Counted after both callers have ended but before the run does: the module depends on neither
    // of them.
    EXPECT_EQ(ResidentModules().size(), 1u);
  });
  // The termination program unloads it.
  EXPECT_TRUE(ResidentModules().empty());
}

TEST_F(ModuLoaderTest, ModuleLoadedUnderAnotherNameIsLoadedAgain) {
  // The same file under a name that differs in case only: the name
  // comparison is exact, so each name gets a copy of its own.
  FarPtr upper, lower, lower_again;
  bool again = true;
  DefineCaller("CALLER.EXE", [&](Caller& c) {
    EXPECT_TRUE(c.loader.LoadModule("QVXLib", upper));
    EXPECT_TRUE(c.loader.LoadModule("qvxlib", lower));
    again = c.loader.LoadModule("qvxlib", lower_again);
  });
  RunDriver([&] {
    EXPECT_EQ(Run("CALLER.EXE"), 0);
    EXPECT_NE(upper, lower);
    EXPECT_FALSE(again);
    EXPECT_EQ(lower_again, lower);
    EXPECT_EQ(TakeErrors(), std::string(kLoadingQvx) + kLoadingQvx);
    EXPECT_EQ(ResidentModules().size(), 2u);
  });
}

struct VersionCase {
  const char* name;
  const char* version;
  // In DOS's numbering, 0 is first fit and 2 is last fit.
  uint16_t strategy_during_load;
};

class ModuLoaderVersionTest : public ModuleFixture,
                              public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ModuLoaderVersionTest, LoadsUnderLastFitFromDos3On) {
  const VersionCase version = GetParam();
  std::vector<uint16_t> strategies;
  // Runs while the library starts, inside LoadModule, so it sees the strategy set for the load and
  // not the one put back afterwards.
  library_.on_start = [&] {
    strategies.push_back(static_cast<uint16_t>(dos().arena().strategy()));
  };
  DefineCaller("CALLER.EXE", [&](Caller& c) {
    FarPtr entry;
    EXPECT_TRUE(c.loader.LoadModule("TestLib", entry));
    EXPECT_EQ(machine().FarCall<uint16_t()>(
                  memory().Pointer(interfaces::SlotAddress(entry, kAnswerSlot))),
              42);
    // First fit must be back before LoadModule returns, or the caller's later allocations would be
    // taken from the top of memory.
    EXPECT_EQ(dos().arena().strategy(), platform::dos::AllocationStrategy::kFirstFit);
  });
  const test_support::RunResult run =
      RunDriver([&] { EXPECT_EQ(Run("CALLER.EXE"), 0); }, {"--dos", version.version});
  // Comparing whole vectors also proves that the library started exactly once.
  EXPECT_EQ(strategies, std::vector<uint16_t>{version.strategy_during_load});
  EXPECT_EQ(run.log, "") << "a DOS function this version lacks was called";
}

INSTANTIATE_TEST_SUITE_P(Versions, ModuLoaderVersionTest,
                         ::testing::Values(VersionCase{"dos_2_11", "2.11", 0},
                                           VersionCase{"dos_3_0", "3.0", 2},
                                           VersionCase{"dos_5_0", "5.0", 2}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                           // Test names may hold only letters, digits and underscores, hence
                           // "dos_2_11" beside the version text "2.11".
                           return info.param.name;
                         });

struct FailureCase {
  const char* name;
  // When false, LoadModule ends the caller before any loading line, even for a module that exists.
  bool sets_get_path;
  LibraryStart start;
  std::string module;
  std::string output;
  uint8_t exit_code;
};

class ModuLoaderFailureTest : public ModuleFixture,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ModuLoaderFailureTest, EndsTheCallerWithItsTextAndCode) {
  const FailureCase& failure = GetParam();
  library_.start = failure.start;
  // Written for every case but loaded only by the one that asks for "Broken". The load reports it
  // as error 11, DOS's code for a bad format.
  std::ofstream(harness().program_directory() / "BROKEN.RLM") << "not a program\n";
  bool returned = false;
  DefineCaller(
      "CALLER.EXE",
      [&](Caller& c) {
        FarPtr entry;
        // A failure is not reported to the caller: LoadModule writes the text and ends the
        // program, so the flag below stays false.
        c.loader.LoadModule(failure.module, entry);
        returned = true;
      },
      failure.sets_get_path);
  RunDriver([&] {
    EXPECT_EQ(Run("CALLER.EXE"), failure.exit_code);
    EXPECT_FALSE(returned);
    EXPECT_EQ(TakeErrors(), failure.output);
    // The renamed library did stay in memory. Only the search for the requested name after the
    // load fails, so one module remains.
    EXPECT_EQ(ResidentModules().size(), failure.start == LibraryStart::kRenames ? 1u : 0u);
    // The caller ended inside LoadModule, yet a changed strategy must not carry over to the next
    // program.
    EXPECT_EQ(dos().arena().strategy(), platform::dos::AllocationStrategy::kFirstFit);
  });
}

// A std::string, so that + can join it to the literals in the cases below.
const std::string kLoadingTestLib = "Loading            Q:\\TESTLIB.RLM\r\n";

INSTANTIATE_TEST_SUITE_P(
    Failures, ModuLoaderFailureTest,
    ::testing::Values(FailureCase{"no_get_path", false, LibraryStart::kProtocol, "TestLib",
                                  " Define GetPath to load RLM\r\n", 1},
                      FailureCase{"not_found", true, LibraryStart::kProtocol, "NoSuch",
                                  "Module NoSuch not found\r\n", 8},
                      FailureCase{"ends_normally", true, LibraryStart::kEndsNormally, "TestLib",
                                  kLoadingTestLib + "load error 5\r\n", 8},
                      FailureCase{"not_a_program_file", true, LibraryStart::kProtocol, "Broken",
                                  "Loading            Q:\\BROKEN.RLM\r\nload error 11\r\n", 8},
                      FailureCase{"not_found_after_loading", true, LibraryStart::kRenames,
                                  "TestLib", kLoadingTestLib, 8}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

struct MarkerCase {
  const char* name;
  std::string marker;  // what the second FCB carries
  uint16_t result;     // 4Dh: type x 256 + code
};

class StartedByHandTest : public ModuleFixture, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(StartedByHandTest, ModuleStaysOnlyWithTheMarkerInAnyCase) {
  const MarkerCase& c = GetParam();
  RunDriver([&] {
    const auto before = Owners();
    // Captured output grows over the whole run; only what follows this point comes from the
    // module.
    const size_t output_before = harness().captured().output.size();
    EXPECT_EQ(Run("QVXLIB.RLM", c.marker), c.result);
    const std::string output = harness().captured().output.substr(output_before);
    if (c.result == interfaces::kModuleLoadedCode) {
      EXPECT_EQ(output, "");
      // Its prefix block stays, its own.
      const auto after = Owners();
      // A program's prefix block is owned by its own segment, so a pair of equal numbers stands
      // for one program in memory.
      const auto own = [](const std::pair<uint16_t, uint16_t>& block) {
        return block.first == block.second;
      };
      EXPECT_EQ(std::count_if(after.begin(), after.end(), own),
                std::count_if(before.begin(), before.end(), own) + 1);
    } else {
      EXPECT_EQ(output, "This module is overlay module. Don't execute stand alone.\r\n");
      // Ended like any program: nothing of it is left.
      EXPECT_EQ(Owners(), before);
    }
  });
}

// A result of 7 is type 0, a normal end, with exit code 7 (0 x 256 + 7). The whole marker counts:
// a wrong last letter is refused, and so are the first ten of its twelve letters.
INSTANTIATE_TEST_SUITE_P(
    Markers, StartedByHandTest,
    ::testing::Values(MarkerCase{"exact", "QvResidentLM", interfaces::kModuleLoadedCode},
                      MarkerCase{"lower_case", "qvresidentlm", interfaces::kModuleLoadedCode},
                      MarkerCase{"one_letter_off", "QvResidentLN", 7},
                      MarkerCase{"cut_short", "QvResident", 7}, MarkerCase{"nothing", "", 7}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return info.param.name; });

TEST_F(ModuLoaderTest, UnloadAllInALaterProgramLeavesNoModule) {
  FarPtr transform, test_library;
  DefineCaller("FIRST.EXE", [&](Caller& c) {
    c.loader.LoadModule("QVXLib", transform);
    c.loader.LoadModule("TestLib", test_library);
  });
  DefineCaller("LAST.EXE", [&](Caller& c) {
    c.loader.UnloadAll();
    EXPECT_EQ(library_.releases, 1);
    c.loader.UnloadAll();  // finds nothing to do
  });
  RunDriver([&] {
    const auto before = Owners();
    EXPECT_EQ(Run("FIRST.EXE"), 0);
    ASSERT_EQ(ResidentModules().size(), 2u);
    // Taking the loading lines here empties the buffer, so the check after LAST.EXE shows that
    // unloading writes nothing.
    const std::string loaded = TakeErrors();
    EXPECT_EQ(Run("LAST.EXE"), 0);
    EXPECT_EQ(library_.releases, 1);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_TRUE(ResidentModules().empty());
    EXPECT_TRUE(OwnedBy(transform.segment).empty());
    EXPECT_TRUE(OwnedBy(test_library.segment).empty());
    // Unloading also removes the module's procedures from the machine; right after a load this
    // slot is bound.
    EXPECT_FALSE(machine().IsBound(memory().Pointer(interfaces::SlotAddress(transform, 9))));
    // Memory is as it was before the first caller.
    EXPECT_EQ(Owners(), before);
  });
}

// The first call runs the library's release and puts a bare return in the release slot, so later
// calls through the slot do nothing. UnloadModule takes the segment of the block's header, one
// paragraph below the module: 0x2FFF for a module at 0x3000.
TEST_F(ModuLoaderTest, SecondCallOfTheReleaseProcedureDoesNothing) {
  DefineCaller("CALLER.EXE", [&](Caller& c) {
    FarPtr entry;
    c.loader.LoadModule("TestLib", entry);
    const FarPtr release = MakeFar(entry.segment, interfaces::kReleaseOffset);
    const FarPtr original = memory().Pointer(release);
    platform::Registers r;
    // The first word of the image holds the library's data segment, which the procedure gets in
    // DS.
    r.ds = memory().Word(entry);
    machine().FarCall<interfaces::ReleaseProcedure>(original, r);
    const FarPtr bare_return = memory().Pointer(release);
    EXPECT_NE(bare_return, original);
    machine().FarCall<interfaces::ReleaseProcedure>(bare_return, r);
    EXPECT_EQ(memory().Pointer(release), bare_return);
    EXPECT_EQ(library_.releases, 1);
    // Unloading calls it a third time, harmlessly, and still frees the module.
    c.loader.UnloadModule(static_cast<uint16_t>(entry.segment - 1));
    EXPECT_EQ(library_.releases, 1);
    EXPECT_TRUE(OwnedBy(entry.segment).empty());
  });
  RunDriver([&] { EXPECT_EQ(Run("CALLER.EXE"), 0); });
}

TEST_F(ModuLoaderTest, BrokenChainEndsTheWalk) {
  DefineCaller("CALLER.EXE", [&](Caller& c) {
    FarPtr entry;
    c.loader.LoadModule("TestLib", entry);
    TakeErrors();
    // The caller's own block lies between the first block and the module.
    const FarPtr header = MakeFar(static_cast<uint16_t>(c.space.psp() - 1), 0);
    // The walk goes upward from the first block. Were the module below the caller, it would be
    // unloaded before the break is met, and the release count would not stay at 0.
    ASSERT_LT(c.space.psp(), entry.segment);
    const uint8_t type = memory().Byte(header);
    // A block header starts with 'M', or with 'Z' for the last block. At any other letter the walk
    // stops, writes its message and returns to the caller.
    memory().SetByte(header, 'X');
    c.loader.UnloadAll();
    EXPECT_EQ(TakeErrors(), " Memory chain block error\r\n");
    EXPECT_EQ(library_.releases, 0);
    // The true type must be back before the second walk, which can then reach the module. DOS
    // needs the chain whole as well.
    memory().SetByte(header, type);
    c.loader.UnloadAll();
    EXPECT_EQ(library_.releases, 1);
  });
  RunDriver([&] {
    EXPECT_EQ(Run("CALLER.EXE"), 0);
    EXPECT_TRUE(ResidentModules().empty());
  });
}

}  // namespace
}  // namespace qv::modules::testing
