// QvData: the program's far pointer to the import record of the current
// start-up, NIL until the record is created or taken from the LoaderBlock.
#pragma once

#include "modules/storage_selector.h"
#include "platform/machine/machine.h"
#include "workarea/import_record.h"

namespace qv::workarea {

class QvData {
 public:
  QvData(platform::Machine& machine, modules::StorageSelector& storage);

  platform::FarPtr import_record() const { return import_record_; }
  void set_import_record(platform::FarPtr pointer) { import_record_ = pointer; }
  // The record in place; a machine fault while the pointer is NIL.
  ImportRecord& Get();

  // Allocates an import record filled with zero bytes and keeps the pointer;
  // NIL, with the pointer unchanged, when the heap has no room.
  platform::FarPtr CreateImportRecord();
  // One DEALLOCATE of the record's size; the pointer becomes NIL. Nothing
  // happens while it is NIL.
  void FreeImportRecord();

 private:
  platform::Machine& machine_;
  modules::StorageSelector& storage_;
  platform::FarPtr import_record_;
};

}  // namespace qv::workarea
