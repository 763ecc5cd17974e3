// A machine for the regression kernels: DOS with a fixed clock, an XMS driver,
// a root process whose image holds the storage modules, a heap for
// ALLOCATE, and column stores opened on it the way the estimation opens them
// (one slot, one item of m REALs per column, the dependent column last).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "platform/rootloader/root_heap.h"
#include "platform/xms/xms_driver.h"
#include "regression/least_squares.h"
#include "regression/matrice.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/dxmanager.h"
#include "storage/escalier.h"
#include "storage/exmanager.h"
#include "storage/undoc.h"
#include "storage/xmanager.h"

namespace qv::regression::fixtures {

class RegressionMachine {
 public:
  static constexpr uint16_t kImageParagraphs = 0x0400;
  static constexpr uint16_t kHeapParagraphs = 0x4000;  // 256 KiB

  explicit RegressionMachine(uint16_t xms_kb = 4096)
      : dos_(machine_, catalog_, Config()),
        xms_(machine_, xms_kb),
        space_(machine_, CreateRoot(dos_), kImageParagraphs),
        console_(space_),
        termination_(space_, console_),
        selector_(space_, console_, termination_),
        heap_(AllocateBlock(kHeapParagraphs), kHeapParagraphs),
        undoc_(machine_),
        xmanager_(space_),
        exmanager_(space_),
        dxmanager_(space_, undoc_),
        escalier_(space_, xmanager_, exmanager_, dxmanager_, selector_, console_, termination_) {
    selector_.Install([this](platform::FarPtr& at, uint16_t size) { at = heap_.Allocate(size); },
                      [this](platform::FarPtr& at, uint16_t size) { heap_.Deallocate(at, size); });
  }

  platform::Machine& machine() { return machine_; }
  platform::Memory& memory() { return machine_.memory(); }
  platform::dos::Dos& dos() { return dos_; }
  platform::ImageSpace& space() { return space_; }
  storage::ESCALIER& escalier() { return escalier_; }

  platform::FarPtr Allocate(uint32_t reals) {
    platform::FarPtr at;
    selector_.Allocate(at, static_cast<uint16_t>(reals * sizeof(float)));
    if (at.IsNil()) throw std::runtime_error("test heap exhausted");
    return at;
  }

  // The objects of one solve: a column store holding `regressors` and then
  // `dependent` as items 1..n+1, its window, the basis buffer, the triangle
  // and the coefficient vector.
  LeastSquaresWork OpenProblem(const std::vector<std::vector<float>>& regressors,
                               const std::vector<float>& dependent) {
    const auto n = static_cast<uint16_t>(regressors.size());
    const auto m = static_cast<uint16_t>(dependent.size());
    LeastSquaresWork work{
        platform::kNil, Allocate(m), Allocate(m), Allocate(n * (n + 1u) / 2u), Allocate(n), n, m};
    if (escalier_.OpenEscalier(work.columns, static_cast<uint16_t>(m * sizeof(float)),
                               static_cast<uint16_t>(n + 1), work.window, 1))
      throw std::runtime_error("column store not opened");
    for (uint16_t item = 1; item <= n + 1; ++item) {
      const auto& column = item <= n ? regressors[item - 1u] : dependent;
      escalier_.FetchItem(work.columns, item);
      const RealArray window = RealArray::In(memory(), work.window, m);
      for (uint16_t k = 0; k < m; ++k) window.Set(k, column[k]);
    }
    escalier_.FetchItem(work.columns, 0);
    return work;
  }

  // Item `item` of the store as it stands after writing every page back.
  std::vector<float> Column(const LeastSquaresWork& work, uint16_t item) {
    escalier_.FetchItem(work.columns, 0);
    escalier_.FetchItem(work.columns, item);
    const RealArray window = RealArray::In(memory(), work.window, work.observations);
    std::vector<float> column(work.observations);
    for (uint16_t k = 0; k < work.observations; ++k) column[k] = window.Get(k);
    return column;
  }

 private:
  static platform::dos::DosConfig Config() {
    platform::dos::DosConfig config;
    config.fixed_clock = platform::dos::TimeOfDay{12, 0, 0, 0};
    return config;
  }
  static uint16_t CreateRoot(platform::dos::Dos& dos) {
    platform::dos::RootProcessSetup setup;
    setup.paragraphs = kImageParagraphs;
    const auto psp = dos.CreateRootProcess(setup);
    if (!psp) throw std::runtime_error("root process not created");
    return psp.value();
  }
  uint16_t AllocateBlock(uint16_t paragraphs) {
    platform::Registers r;
    r.ax.set_hi(0x48);
    r.bx.x = paragraphs;
    machine_.Interrupt(0x21, r);
    if (r.carry()) throw std::runtime_error("no DOS block for the test heap");
    return r.ax.x;
  }

  platform::Machine machine_;
  platform::ImageCatalog catalog_;
  platform::dos::Dos dos_;
  platform::xms::XmsDriver xms_;
  platform::ImageSpace space_;
  runtime::Console console_;
  runtime::Termination termination_;
  runtime::StorageSelector selector_;
  platform::rootloader::RootHeap heap_;
  storage::UnDoc undoc_;
  storage::XManager xmanager_;
  storage::EXManager exmanager_;
  storage::DXManager dxmanager_;
  storage::ESCALIER escalier_;
};

}  // namespace qv::regression::fixtures
