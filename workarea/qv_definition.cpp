#include "workarea/qv_definition.h"

namespace qv::workarea {

QvDefinition::QvDefinition(platform::Machine& machine, modules::StorageSelector& storage)
    : machine_(machine), storage_(storage) {}

WorkArea& QvDefinition::Get() {
  if (work_area_.IsNil()) platform::Machine::Fault("work area used before it exists", work_area_);
  return machine_.memory().At<WorkArea>(work_area_);
}

platform::FarPtr QvDefinition::CreateWorkArea(std::string_view identification) {
  platform::FarPtr created;
  storage_.Allocate(created, sizeof(WorkArea));
  if (created.IsNil()) return created;
  machine_.memory().Fill(created, sizeof(WorkArea), 0);
  WorkArea& area = machine_.memory().At<WorkArea>(created);
  area.reserved = platform::kNil;
  SetFieldText(area.TitleText, identification);
  work_area_ = created;
  return created;
}

}  // namespace qv::workarea
