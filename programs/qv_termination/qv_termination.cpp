#include "programs/qv_termination/qv_termination.h"

#include <memory>

#include "modules/console.h"
#include "modules/deceiver.h"
#include "modules/modu_loader.h"
#include "modules/storage_selector.h"
#include "modules/termination.h"
#include "modules/tromper.h"
#include "storage/chaine.h"
#include "storage/dxmanager.h"
#include "storage/escalier.h"
#include "storage/exmanager.h"
#include "storage/files.h"
#include "storage/stream.h"
#include "storage/undoc.h"
#include "storage/xmanager.h"
#include "text/message.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area.h"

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
      : console_(space),
        termination_(space, console_),
        undoc_(space.machine()),
        tromper_(space),
        storage_(space, console_, termination_),
        deceiver_(space, console_, termination_, undoc_, tromper_, storage_),
        files_(space),
        stream_(space, files_, termination_),
        message_(space, stream_, storage_, console_),
        xmanager_(space),
        exmanager_(space),
        dxmanager_(space, undoc_),
        escalier_(space, xmanager_, exmanager_, dxmanager_, storage_, console_, termination_),
        chaine_(space, xmanager_, exmanager_, dxmanager_, storage_, termination_),
        loader_(space, console_, termination_),
        definition_(space.machine(), storage_) {}

  void Enter(platform::Registers&) override {
    definition_.set_work_area(deceiver_.Block().work_area);
    message_.set_table(deceiver_.Block().message_table);
    // The stores' swap files and blocks belong to the root loader.
    deceiver_.SwitchToRoot();
    console_.WriteLn();
    console_.Write(" Terminating Quorvex");
    console_.WriteChar('\r');
    if (!definition_.work_area().IsNil()) ReleaseWorkArea();
    loader_.UnloadAll();
    termination_.Halt(0);
  }

 private:
  void ReleaseWorkArea() {
    workarea::WorkArea& work_area = definition_.Get();
    for (const StoreField& field : kStores) {
      platform::FarPtr& store = work_area.*field.store;
      if (!store.IsNil() && escalier_.QuitEscalier(store))
        message_.ShowMessageWith(kStoreNotReleasedMessage, field.name);
    }
    if (!work_area.TransformTable.IsNil()) chaine_.CloseChain(work_area.TransformTable);
    platform::FarPtr pointer = definition_.work_area();
    storage_.Deallocate(pointer, sizeof(workarea::WorkArea));
    definition_.set_work_area(platform::kNil);
  }

  modules::Console console_;
  modules::Termination termination_;
  storage::UnDoc undoc_;
  modules::Tromper tromper_;
  modules::StorageSelector storage_;
  modules::Deceiver deceiver_;
  storage::Files files_;
  storage::Stream stream_;
  text::Message message_;
  storage::XManager xmanager_;
  storage::EXManager exmanager_;
  storage::DXManager dxmanager_;
  storage::ESCALIER escalier_;
  storage::CHAINE chaine_;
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
