/*
 * Creates the work area on the program's heap and resolves the kept pointer to it. Get faults
 * until a pointer has been set or created.
 */
#include "workarea/qv_definition.h"

namespace qv::workarea {

QvDefinition::QvDefinition(platform::Machine& machine, runtime::StorageSelector& storage)
    : machine_(machine), storage_(storage) {}

records::WorkArea& QvDefinition::Get() {
  if (work_area_.IsNil()) platform::Machine::Fault("work area used before it exists", work_area_);
  return machine_.memory().At<records::WorkArea>(work_area_);
}

platform::FarPtr QvDefinition::CreateWorkArea(std::string_view identification) {
  platform::FarPtr created;
  storage_.Allocate(created, sizeof(records::WorkArea));
  if (created.IsNil()) return created;
  machine_.memory().Fill(created, sizeof(records::WorkArea), 0);
  records::WorkArea& area = machine_.memory().At<records::WorkArea>(created);
  // This must follow the fill, which would overwrite it. The pointer is kept last, once the area
  // is complete.
  area.reserved = platform::kNil;
  records::SetFieldText(area.TitleText, identification);
  work_area_ = created;
  return created;
}

}  // namespace qv::workarea
