// The escalier and chain stores on each medium: FetchItem hits (no bytes
// move) and misses (one 1 KiB page written back and one read) with one
// slot, and 100,000 records of 32 bytes appended and read back through
// chains. A chain numbers its records in 16 bits, so the 100,000 records go
// into two chains of 50,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/ems/ems_driver.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "platform/rootloader/root_heap.h"
#include "platform/xms/xms_driver.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/chaine.h"
#include "storage/dxmanager.h"
#include "storage/escalier.h"
#include "storage/exmanager.h"
#include "storage/undoc.h"
#include "storage/xmanager.h"
#include "support/temporary_directory.h"

namespace {

using platform::FarPtr;
using platform::kNil;

enum class Medium { kXms, kEms, kDisk };

constexpr uint16_t kPageSize = 1024;
constexpr uint16_t kItems = 64;
constexpr uint16_t kRecordSize = 32;
constexpr uint16_t kRecordsPerChain = 50000;
constexpr int kChains = 2;

// A machine with DOS, the medium's driver, a root process whose block holds
// the heap, a temporary directory as drive C: (where swap files go), and the
// storage modules on the root's own space.
class StoreMachine {
 public:
  static constexpr uint16_t kRootParagraphs = 0x2000;
  static constexpr uint16_t kSpaceParagraphs = 0x400;

  explicit StoreMachine(Medium medium) {
    dos_.emplace(machine_, catalog_);
    dos_->files().Mount('C', directory_.path());
    if (!dos_->files().SetCurrentDrive('C').ok()) return;
    xms_.emplace(machine_, medium == Medium::kXms ? 8192 : 0);
    ems_.emplace(machine_, medium == Medium::kEms ? 8192 : 0, 0x40);
    auto root = dos_->CreateRootProcess(
        platform::dos::RootProcessSetup{{}, "C:\\BENCH.EXE", kRootParagraphs});
    if (!root.ok()) return;
    heap_.emplace(static_cast<uint16_t>(root.value() + 0x10 + kSpaceParagraphs),
                  static_cast<uint16_t>(kRootParagraphs - kSpaceParagraphs));
    space_.emplace(machine_, root.value(), kSpaceParagraphs);
    modules_ = std::make_unique<Modules>(*space_);
    modules_->storage.Install(
        [this](FarPtr& address, uint16_t size) { address = heap_->Allocate(size); },
        [this](FarPtr& address, uint16_t size) { heap_->Deallocate(address, size); });
  }
  ~StoreMachine() {
    modules_.reset();
    ems_.reset();
    xms_.reset();
    dos_.reset();
  }
  StoreMachine(const StoreMachine&) = delete;
  StoreMachine& operator=(const StoreMachine&) = delete;

  bool ready() const { return modules_ != nullptr; }
  platform::Memory& memory() { return machine_.memory(); }
  platform::ImageSpace& space() { return *space_; }
  qv::storage::ESCALIER& escalier() { return modules_->escalier; }
  qv::storage::CHAINE& chaine() { return modules_->chaine; }
  // Swap files stay on disk when closed; a benchmark that makes new ones
  // each round removes the old ones between rounds.
  void RemoveSwapFiles() {
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }

 private:
  struct Modules {
    explicit Modules(platform::ImageSpace& space)
        : console(space),
          termination(space, console),
          storage(space, console, termination),
          undoc(space.machine()),
          xmanager(space),
          exmanager(space),
          dxmanager(space, undoc, termination),
          escalier(space, xmanager, exmanager, dxmanager, storage, console, termination),
          chaine(space, xmanager, exmanager, dxmanager, storage, termination) {}
    qv::runtime::Console console;
    qv::runtime::Termination termination;
    qv::runtime::StorageSelector storage;
    qv::storage::UnDoc undoc;
    qv::storage::XManager xmanager;
    qv::storage::EXManager exmanager;
    qv::storage::DXManager dxmanager;
    qv::storage::ESCALIER escalier;
    qv::storage::CHAINE chaine;
  };

  test_support::TemporaryDirectory directory_{"quorvex-bench"};
  platform::Machine machine_;
  platform::ImageCatalog catalog_;
  std::optional<platform::dos::Dos> dos_;
  std::optional<platform::xms::XmsDriver> xms_;
  std::optional<platform::ems::EmsDriver> ems_;
  std::optional<platform::rootloader::RootHeap> heap_;
  std::optional<platform::ImageSpace> space_;
  std::unique_ptr<Modules> modules_;
};

// An escalier of 64 pages of 1 KiB with one slot; `hit` fetches one item
// over and over, otherwise every fetch takes another item.
void FetchItem(benchmark::State& state, Medium medium, bool hit) {
  StoreMachine m(medium);
  if (!m.ready()) {
    state.SkipWithError("machine not set up");
    return;
  }
  const FarPtr buffer = m.space().Reserve(kPageSize);
  FarPtr esc = kNil;
  if (m.escalier().OpenEscalier(esc, kPageSize, kItems, buffer, 1)) {
    state.SkipWithError("escalier not opened");
    return;
  }
  uint16_t item = 1;
  m.escalier().FetchItem(esc, item);
  for (auto _ : state) {
    if (!hit) item = static_cast<uint16_t>(item % kItems + 1);
    benchmark::DoNotOptimize(m.escalier().FetchItem(esc, item));
  }
  state.SetItemsProcessed(state.iterations());
  m.escalier().QuitEscalier(esc);
}
BENCHMARK_CAPTURE(FetchItem, HitXms, Medium::kXms, true);
BENCHMARK_CAPTURE(FetchItem, HitEms, Medium::kEms, true);
BENCHMARK_CAPTURE(FetchItem, HitDisk, Medium::kDisk, true);
BENCHMARK_CAPTURE(FetchItem, MissXms, Medium::kXms, false);
BENCHMARK_CAPTURE(FetchItem, MissEms, Medium::kEms, false);
BENCHMARK_CAPTURE(FetchItem, MissDisk, Medium::kDisk, false);

// Appends kRecordsPerChain records to a new chain; the last is stored by
// going back to the first record.
void FillChain(StoreMachine& m, FarPtr& chain, FarPtr buffer) {
  m.chaine().OpenChain(chain, kRecordSize, buffer);
  for (uint16_t n = 1; n <= kRecordsPerChain; ++n) {
    m.chaine().NextRecord(chain);
    m.memory().SetWord(buffer, n);
  }
  m.chaine().FirstRecord(chain);
}

// Appending: new chains each round, so the memory block grows (or the swap
// file is written) from nothing.
void ChainAppend(benchmark::State& state, Medium medium) {
  StoreMachine m(medium);
  if (!m.ready()) {
    state.SkipWithError("machine not set up");
    return;
  }
  const FarPtr buffer = m.space().Reserve(kRecordSize);
  for (auto _ : state) {
    FarPtr chains[kChains] = {kNil, kNil};
    for (FarPtr& chain : chains) FillChain(m, chain, buffer);
    state.PauseTiming();
    for (FarPtr& chain : chains) m.chaine().CloseChain(chain);
    m.RemoveSwapFiles();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kChains * kRecordsPerChain);
}
BENCHMARK_CAPTURE(ChainAppend, Xms, Medium::kXms)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChainAppend, Ems, Medium::kEms)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChainAppend, Disk, Medium::kDisk)->Unit(benchmark::kMillisecond);

// Reading back: the chains are filled once, then read from their first
// record to their last each round.
void ChainReadBack(benchmark::State& state, Medium medium) {
  StoreMachine m(medium);
  if (!m.ready()) {
    state.SkipWithError("machine not set up");
    return;
  }
  const FarPtr buffer = m.space().Reserve(kRecordSize);
  FarPtr chains[kChains] = {kNil, kNil};
  for (FarPtr& chain : chains) FillChain(m, chain, buffer);
  for (auto _ : state) {
    for (FarPtr& chain : chains) {
      m.chaine().FirstRecord(chain);
      for (uint16_t n = 2; n <= kRecordsPerChain; ++n) m.chaine().NextRecord(chain);
      if (m.memory().Word(buffer) != kRecordsPerChain) {
        state.SkipWithError("the last record read back is not the last written");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kChains * kRecordsPerChain);
  for (FarPtr& chain : chains) m.chaine().CloseChain(chain);
}
BENCHMARK_CAPTURE(ChainReadBack, Xms, Medium::kXms)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChainReadBack, Ems, Medium::kEms)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChainReadBack, Disk, Medium::kDisk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
