// The termination program at the end of a run. A test start-up program
// plays the part of the programs before it: it builds a work area with the
// stores the test asks for, loads the transform library, and ends without
// naming a successor, so the root loader runs QvTermination.
#include "programs/qv_termination/qv_termination.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/link_module.h"
#include "modules/block_stores.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "programs/qv_transf/qv_transf.h"
#include "records/work_area.h"
#include "support/machine_probes.h"
#include "support/run_harness.h"
#include "support/test_image.h"
#include "workarea/qv_definition.h"

namespace qv::programs {
namespace {

using platform::FarPtr;
using Store = FarPtr records::WorkArea::*;

// Expected error output is compared as one exact string, so these texts also fix the order: the
// start-up program loads the library first, and the termination program announces itself after
// that.
constexpr const char* kLoading = "Loading            Q:\\QVXLIB.RLM\r\n";
constexpr const char* kTerminating = "\r\n Terminating Quorvex\r\n";

// The modules of the test start-up program, in import order.
struct StartUp {
  explicit StartUp(platform::ImageSpace& space)
      : core(space),
        stores(space, core),
        loader(space, core.console, core.termination),
        definition(space.machine(), core.storage) {}

  // Has to stay the first member: the other three are constructed from its parts, and members are
  // built in declaration order and destroyed in reverse.
  modules::ProgramCore core;
  modules::BlockStores stores;
  modules::ModuLoader loader;
  workarea::QvDefinition definition;
};

// With work_area false, StartUpBody skips stores, transform_table and broken altogether. A broken
// store must also be listed in stores, because breaking it reads the header that opening it
// created.
struct RunPlan {
  bool work_area = true;
  std::vector<Store> stores;
  bool transform_table = false;
  // A store whose extended-memory block is freed behind its back, so that
  // releasing it fails.
  Store broken = nullptr;
};

// What the start-up program left, for checks after the run.
struct Left {
  // Copies of the pointers taken during the run, so that the heap can still be probed for these
  // blocks once the run is over.
  FarPtr work_area;
  std::vector<FarPtr> headers;  // escalier and chain headers in the heap
};

class QvTerminationTest : public ::testing::Test {
 protected:
  // The || in the message text is where the store's name appears: for the data store the output
  // reads "Store data not released".
  QvTerminationTest() {
    harness_.catalog().Add(QvTransfImage());
    harness_.catalog().Add(QvTerminationImage());
    harness_.WriteFile("TEST.MSG", "TO 5\r\nME 5 \"Store || not released\"\r\n");
  }

  // Registers the start-up image and then runs it. The plan is captured by value, so the image's
  // body keeps its own copy and does not depend on the caller's object.
  test_support::RunResult RunWith(const RunPlan& plan) {
    harness_.catalog().Add(test_support::MakeTestImage(
        "QvInitiate", "QVINITIA.EXE", 0x800, probe_,
        [this, plan](platform::ImageSpace& space, platform::Registers&) {
          StartUpBody(space, plan);
        }));
    return harness_.Run({});
  }

  // Runs inside the simulated program, not in the test body. A failed ASSERT here returns from
  // this function only, before Halt is reached, and RunWith still hands its result to the test.
  void StartUpBody(platform::ImageSpace& space, const RunPlan& plan) {
    StartUp s(space);
    platform::Memory& memory = space.machine().memory();
    auto& block = s.core.deceiver.Block();
    block.message_table = s.core.message.LoadMessages("C:\\TEST.MSG");
    ASSERT_FALSE(block.message_table.IsNil());
    if (plan.work_area) {
      left_.work_area = s.definition.CreateWorkArea("test run");
      ASSERT_FALSE(left_.work_area.IsNil());
      // The LoaderBlock carries the work area over to the next program. Without this line the run
      // looks like one that has no work area.
      block.work_area = left_.work_area;
      records::WorkArea& wa = s.definition.Get();
      for (Store store : plan.stores) {
        // Each store gets a 64-byte window of its own. OpenEscalier reports failure as true, and
        // it fills in the work area's pointer, so the header can be recorded only after the call.
        FarPtr window;
        s.core.storage.Allocate(window, 64);
        ASSERT_FALSE(s.stores.escalier.OpenEscalier(wa.*store, 64, 10, window, 1));
        left_.headers.push_back(wa.*store);
      }
      // Once every store has its block, so that no later store gets the handle.
      if (plan.broken != nullptr) {
        // The first slot lies directly behind the Escalier header, and its handle is used only
        // once the kind shows an extended-memory store. Freeing that handle leaves the header in
        // place, so the termination program still finds a store to release and fails on it.
        const FarPtr broken = wa.*plan.broken;
        ASSERT_EQ(memory.At<storage::Escalier>(broken).kind, storage::kExtendedStore);
        const auto& slot = memory.At<storage::EscalierSlot>(broken.Plus(sizeof(storage::Escalier)));
        ASSERT_FALSE(s.stores.xmanager.Free(slot.store_place.handle));
      }
      // The transform table is a chain, not an escalier, so it is opened through another module
      // and has its own flag in the plan. Its header goes into the same list as the others.
      if (plan.transform_table) {
        FarPtr buffer;
        s.core.storage.Allocate(buffer, sizeof(records::TransformRow));
        s.stores.chaine.OpenChain(wa.TransformTable, sizeof(records::TransformRow), buffer);
        ASSERT_FALSE(wa.TransformTable.IsNil());
        s.stores.chaine.NextRecord(wa.TransformTable);
        left_.headers.push_back(wa.TransformTable);
      }
    }
    // The search function must be set before LoadModule, which needs it to find the library.
    // Capturing s by reference works because the loader that keeps the function is itself a member
    // of s.
    s.loader.SetGetPath([&s](std::string_view name, std::string_view extension) {
      return s.core.deceiver.PathSearch(name, extension);
    });
    FarPtr entry;
    // LoadModule returns true on success, the reverse of the open and free calls above. The entry
    // is not used afterwards; the load is there to leave a resident module for the termination
    // program to remove, and it produces the loading line.
    ASSERT_TRUE(s.loader.LoadModule("QVXLib", entry));
    s.core.termination.Halt(0);
  }

  int ResidentModules() { return test_support::ResidentLinkModules(harness_.loader()); }
  uint32_t ExtendedMemoryInUse() {
    return test_support::ExtendedMemoryInUse(harness_.loader(), 15360);
  }

  // A heap block that the run still holds can be given back; one that the
  // termination program released cannot.
  bool StillAllocated(FarPtr block) {
    // The probe changes the heap: a true answer means the block has just been given back, so ask
    // only once for each block.
    try {
      harness_.loader().heap().Deallocate(block, 1);
      return true;
    } catch (const platform::MachineFault&) {
      return false;
    }
  }

  test_support::RunHarness harness_;
  test_support::ImageProbe probe_;
  Left left_;
};

// Pointers to members, so one loop can open whichever fields a test selects. TransformTable is
// left out because it is not opened as an escalier.
const std::vector<Store> kAllStores = {
    &records::WorkArea::LabelStore,    &records::WorkArea::DataStore,
    &records::WorkArea::DerivedStore,  &records::WorkArea::BootstrapStore,
    &records::WorkArea::RelationStore, &records::WorkArea::VariableStore};

TEST_F(QvTerminationTest, ReleasesEveryStoreTheWorkAreaAndTheModules) {
  RunPlan plan;
  plan.stores = kAllStores;
  plan.transform_table = true;
  const auto result = RunWith(plan);
  EXPECT_EQ(result.status, 0) << result.report;
  // The exact match also shows that no store was reported as not released.
  EXPECT_EQ(result.errors, std::string(kLoading) + kTerminating);
  EXPECT_EQ(ResidentModules(), 0);
  EXPECT_EQ(ExtendedMemoryInUse(), 0);
  EXPECT_FALSE(StillAllocated(left_.work_area));
  // Six escaliers and one chain. The count proves that the start-up program opened them all; with
  // an empty list the loop below would pass without checking anything.
  ASSERT_EQ(left_.headers.size(), 7u);
  for (FarPtr header : left_.headers) EXPECT_FALSE(StillAllocated(header));
}

// The name becomes part of the generated test name, so it may hold only letters, digits and
// underscores.
struct AbsentStoresCase {
  const char* name;
  std::vector<Store> stores;
};

class QvTerminationAbsentStoresTest : public QvTerminationTest,
                                      public ::testing::WithParamInterface<AbsentStoresCase> {};

// Stores that are not opened stay out of the header list, and the exact output comparison shows
// that passing over them prints nothing.
TEST_P(QvTerminationAbsentStoresTest, SkipsNilStoresSilently) {
  RunPlan plan;
  plan.stores = GetParam().stores;
  const auto result = RunWith(plan);
  EXPECT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(result.errors, std::string(kLoading) + kTerminating);
  EXPECT_EQ(ExtendedMemoryInUse(), 0);
  EXPECT_FALSE(StillAllocated(left_.work_area));
  for (FarPtr header : left_.headers) EXPECT_FALSE(StillAllocated(header));
  EXPECT_EQ(ResidentModules(), 0);
}

// The first case lacks only BootstrapStore; the second has just two of the six stores. Neither
// opens the transform table, so that pointer is absent in both.
INSTANTIATE_TEST_SUITE_P(
    Runs, QvTerminationAbsentStoresTest,
    ::testing::Values(
        AbsentStoresCase{"never_reached_regression",
                         {&records::WorkArea::LabelStore, &records::WorkArea::DataStore,
                          &records::WorkArea::DerivedStore, &records::WorkArea::RelationStore,
                          &records::WorkArea::VariableStore}},
        AbsentStoresCase{"no_labels",
                         {&records::WorkArea::DataStore, &records::WorkArea::RelationStore}}),
    [](const ::testing::TestParamInfo<AbsentStoresCase>& info) { return info.param.name; });

TEST_F(QvTerminationTest, StoreThatCannotBeReleasedIsNamedAndTheRestReleased) {
  RunPlan plan;
  // One store is opened before the broken one and one after it, so the checks below show that a
  // failure does not keep the others from being released.
  plan.stores = {&records::WorkArea::LabelStore, &records::WorkArea::DataStore,
                 &records::WorkArea::RelationStore};
  plan.broken = &records::WorkArea::DataStore;
  const auto result = RunWith(plan);
  EXPECT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(result.errors, std::string(kLoading) + kTerminating + "Store data not released\r\n");
  // Zero even though one release failed, because the start-up program had already freed that
  // store's block itself.
  EXPECT_EQ(ExtendedMemoryInUse(), 0);
  EXPECT_FALSE(StillAllocated(left_.work_area));
  // The list includes the broken store's header, which must go back to the heap although its
  // extended memory could not be released.
  for (FarPtr header : left_.headers) EXPECT_FALSE(StillAllocated(header));
  EXPECT_EQ(ResidentModules(), 0);
}

// The LoaderBlock gets no work area here, but the library is still loaded, so both lines of output
// are expected and a module is there to be removed.
TEST_F(QvTerminationTest, RunWithoutAWorkAreaStillUnloadsTheModules) {
  RunPlan plan;
  plan.work_area = false;
  const auto result = RunWith(plan);
  EXPECT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(result.errors, std::string(kLoading) + kTerminating);
  EXPECT_EQ(ResidentModules(), 0);
}

}  // namespace
}  // namespace qv::programs
