/*
 * Ends a run by handing back memory that outlives the single programs. Enter takes the addresses
 * of the work area, message table and chart settings from the loader block, frees the work area,
 * then the chart settings, then unloads the link modules and halts with code 0. A nil address
 * skips its release. After a release the address is cleared both in the local definition and in
 * the loader block, the two places that hold it.
 */
#include "programs/qv_termination/qv_termination.h"

#include "definitions/chart_set.h"
#include "definitions/de_fi_loader.h"
#include "interfaces/chart_library.h"
#include "modules/block_stores.h"
#include "modules/chart_links.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/screen_definition.h"
#include "records/work_area.h"
#include "workarea/chart_definition.h"
#include "workarea/qv_definition.h"

namespace qv::programs {
namespace {

constexpr uint16_t kImageParagraphs = 0x0800;
constexpr uint16_t kStoreNotReleasedMessage = 5;

// The work area's stores in field order, with the names its messages give them.
struct StoreField {
  // A pointer to member, so one loop can reach each store in whichever work area it is given: the
  // first entry makes `work_area.*field.store` mean `work_area.LabelStore`.
  platform::FarPtr records::WorkArea::*store;
  const char* name;
};
constexpr StoreField kStores[] = {
    {&records::WorkArea::LabelStore, "item "},
    {&records::WorkArea::DataStore, "data"},
    {&records::WorkArea::DerivedStore, "variable"},
    {&records::WorkArea::BootstrapStore, "boot"},
    {&records::WorkArea::RelationStore, "relation"},
    {&records::WorkArea::VariableStore, "variables"},
};

class QvTermination : public platform::ProgramImage {
 public:
  explicit QvTermination(platform::ImageSpace& space)
      : core_(space),
        stores_(space, core_),
        loader_(space, core_.console, core_.termination),
        definition_(space.machine(), core_.storage),
        links_(space, core_, stores_, loader_, screen_definition_, chart_definition_.pointer()),
        de_fi_loader_(space, core_.console, core_.termination, core_.storage, core_.stream,
                      stores_.escalier, screen_definition_, links_.ansm),
        chart_set_(space, screen_definition_, links_.ansm, links_.graphic_data, links_.link_char,
                   de_fi_loader_, chart_definition_) {}

  void Enter(platform::Registers&) override {
    definition_.set_work_area(core_.deceiver.Block().work_area);
    // Set before the stores are released, because a store that fails to release is reported by
    // message number.
    core_.message.set_table(core_.deceiver.Block().message_table);
    // The stores' swap files and blocks belong to the root loader.
    core_.deceiver.SwitchToRoot();
    core_.console.WriteLn();
    core_.console.Write(" Terminating Quorvex");
    core_.console.WriteLn();
    if (!definition_.work_area().IsNil()) ReleaseWorkArea();
    chart_definition_.set_chart_settings(core_.deceiver.Block().ChartSettingsPointer);
    if (!chart_definition_.chart_settings().IsNil()) ReleaseChartSettings();
    // Comes after the chart settings' release, which still links and uses chart libraries.
    loader_.UnloadAll();
    core_.termination.Halt(0);
  }

 private:
  void ReleaseWorkArea() {
    records::WorkArea& work_area = definition_.Get();
    for (const StoreField& field : kStores) {
      platform::FarPtr& store = work_area.*field.store;
      // A true result means the store was not released; it is reported and the loop goes on, so
      // one failure does not keep the others from being tried.
      if (!store.IsNil() && stores_.escalier.QuitEscalier(store))
        core_.message.ShowMessageWith(kStoreNotReleasedMessage, field.name);
    }
    if (!work_area.TransformTable.IsNil()) stores_.chaine.CloseChain(work_area.TransformTable);
    platform::FarPtr pointer = definition_.work_area();
    // The stores and the transform table are reached through fields of this record, so they have
    // to be dealt with first; `work_area` must not be used past this point.
    core_.storage.Deallocate(pointer, sizeof(records::WorkArea));
    // A second run of this program finds nothing left to free.
    definition_.set_work_area(platform::kNil);
    core_.deceiver.Block().work_area = platform::kNil;
  }

  // The chart settings' screen table is closed (the libraries linked again
  // through the path search), then the record itself goes back to the heap.
  void ReleaseChartSettings() {
    // Runs while `chart_definition_`, which `chart_set_` was built on, still points at the
    // settings.
    chart_set_.EndChart();
    platform::FarPtr pointer = chart_definition_.chart_settings();
    core_.storage.Deallocate(pointer, sizeof(interfaces::ChartSettings));
    chart_definition_.set_chart_settings(platform::kNil);
    core_.deceiver.Block().ChartSettingsPointer = platform::kNil;
  }

  // Members are built in this order, whatever the initializer list says: `links_` takes
  // `screen_definition_` and `chart_definition_`, so both stand above it, and `chart_set_` needs
  // nearly everything before it.
  modules::ProgramCore core_;
  modules::BlockStores stores_;
  modules::ModuLoader loader_;
  workarea::QvDefinition definition_;
  modules::ScreenDefinition screen_definition_;
  workarea::ChartDefinition chart_definition_;
  modules::ChartLinks links_;
  definitions::DeFiLoader de_fi_loader_;
  definitions::ChartSet chart_set_;
};

}  // namespace

platform::ImageDescription QvTerminationImage() {
  return platform::DescribeImage<QvTermination>("QvTermination", "QVTERMIN.EXE", kImageParagraphs);
}

}  // namespace qv::programs
