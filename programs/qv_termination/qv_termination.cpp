#include "programs/qv_termination/qv_termination.h"

#include <memory>

#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/block_stores.h"
#include "workarea/qv_definition.h"
#include "records/work_area.h"

namespace qv::programs {
namespace {

constexpr uint16_t kImageParagraphs = 0x0800;
constexpr uint16_t kStoreNotReleasedMessage = 5;

// The work area's stores in field order, with the names its messages give them.
struct StoreField {
  platform::FarPtr workarea::WorkArea::*store;
  const char* name;
};
constexpr StoreField kStores[] = {
    {&workarea::WorkArea::LabelStore, "item "},
    {&workarea::WorkArea::DataStore, "data"},
    {&workarea::WorkArea::DerivedStore, "variable"},
    {&workarea::WorkArea::RegressionColumns, "work"},
    {&workarea::WorkArea::BootstrapStore, "boot"},
    {&workarea::WorkArea::RelationStore, "relation"},
    {&workarea::WorkArea::VariableStore, "variables"},
};

class QvTermination : public platform::ProgramImage {
 public:
  explicit QvTermination(platform::ImageSpace& space)
      : core_(space),
        stores_(space, core_),
        loader_(space, core_.console, core_.termination),
        definition_(space.machine(), core_.storage) {}

  void Enter(platform::Registers&) override {
    definition_.set_work_area(core_.deceiver.Block().work_area);
    core_.message.set_table(core_.deceiver.Block().message_table);
    // The stores' swap files and blocks belong to the root loader.
    core_.deceiver.SwitchToRoot();
    core_.console.WriteLn();
    core_.console.Write(" Terminating Quorvex");
    core_.console.WriteChar('\r');
    if (!definition_.work_area().IsNil()) ReleaseWorkArea();
    loader_.UnloadAll();
    core_.termination.Halt(0);
  }

 private:
  void ReleaseWorkArea() {
    workarea::WorkArea& work_area = definition_.Get();
    for (const StoreField& field : kStores) {
      platform::FarPtr& store = work_area.*field.store;
      if (!store.IsNil() && stores_.escalier.QuitEscalier(store))
        core_.message.ShowMessageWith(kStoreNotReleasedMessage, field.name);
    }
    if (!work_area.TransformTable.IsNil()) stores_.chaine.CloseChain(work_area.TransformTable);
    platform::FarPtr pointer = definition_.work_area();
    core_.storage.Deallocate(pointer, sizeof(workarea::WorkArea));
    definition_.set_work_area(platform::kNil);
  }

  modules::ProgramCore core_;
  storage::BlockStores stores_;
  modules::ModuLoader loader_;
  workarea::QvDefinition definition_;
};

}  // namespace

platform::ImageDescription QvTerminationImage() {
  return {"QvTermination", "QVTERMIN.EXE", kImageParagraphs,
          [](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<QvTermination>(space);
          }};
}

}  // namespace qv::programs
