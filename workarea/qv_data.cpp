#include "workarea/qv_data.h"

namespace qv::workarea {

QvData::QvData(platform::Machine& machine, modules::StorageSelector& storage)
    : machine_(machine), storage_(storage) {}

ImportRecord& QvData::Get() {
  if (import_record_.IsNil())
    platform::Machine::Fault("import record used before it exists", import_record_);
  return machine_.memory().At<ImportRecord>(import_record_);
}

platform::FarPtr QvData::CreateImportRecord() {
  platform::FarPtr created;
  storage_.Allocate(created, sizeof(ImportRecord));
  if (created.IsNil()) return created;
  machine_.memory().Fill(created, sizeof(ImportRecord), 0);
  import_record_ = created;
  return created;
}

void QvData::FreeImportRecord() {
  if (import_record_.IsNil()) return;
  storage_.Deallocate(import_record_, sizeof(ImportRecord));
  import_record_ = platform::kNil;
}

}  // namespace qv::workarea
