// QvData: the program's far pointer to the import record of the current
// start-up, NIL until the record is created or taken from the LoaderBlock;
// and the field filter that the data set reader and the converters apply to
// each observation of a field that carries a relation.
#pragma once

#include <span>

#include "platform/machine/machine.h"
#include "records/import_record.h"
#include "runtime/storage_selector.h"

namespace qv::workarea {

// An all-zero cell: the number 0.0, and also the empty label "".
bool IsEmptyCell(const records::DataCell& cell);

// The cell suits the field's kind as decided: a number for a numeric field,
// a text for a label field, which also takes the empty cell as the empty
// label.
bool FitsKind(const records::ColumnNode& node, const records::DataCell& cell);

// Gives a column its kind from its cell of the first row: a label (numbered
// after the `labels` so far) or a number (after the `numbers` so far). An
// empty cell in a column declared for labels is the empty label. A cell that
// contradicts the declared kind assigns nothing and is told to the caller.
enum class KindConflict : uint8_t { kNone, kTextInNumeric, kNumberInLabel };
KindConflict AssignKind(records::ColumnNode& node, const records::DataCell& cell, uint16_t& labels,
                        uint16_t& numbers);

// The field filter's verdict on one observation; the first three values are
// the codes a converter rejects a row with.
enum class FilterResult : uint16_t {
  kKept = 0,
  kWrongKind = 1,   // the value, or a column it is compared with, is of the other kind
  kNotMet = 2,      // the relation does not hold: the observation is dropped
  kBadOperand = 3,  // a numeric field compared with a text that names no field
};

// Checks `value`, the cell of the field of `node`, against the node's
// relation. Column references read the other cells of the same observation
// (`cells`, cell k - 1 for column k). On kBadOperand the offending operand
// is copied to `bad_operand`, for the message that names it.
FilterResult CheckRelation(const records::ColumnNode& node, const records::DataCell& value,
                           std::span<const records::DataCell> cells,
                           records::DataCell& bad_operand);

class QvData {
 public:
  QvData(platform::Machine& machine, runtime::StorageSelector& storage);

  platform::FarPtr import_record() const { return import_record_; }
  void set_import_record(platform::FarPtr pointer) { import_record_ = pointer; }
  // The record in place; a machine fault while the pointer is NIL.
  records::ImportRecord& Get();

  // Allocates an import record filled with zero bytes and keeps the pointer;
  // NIL, with the pointer unchanged, when the heap has no room.
  platform::FarPtr CreateImportRecord();
  // One DEALLOCATE of the record's size; the pointer becomes NIL. Nothing
  // happens while it is NIL.
  void FreeImportRecord();

 private:
  platform::Machine& machine_;
  runtime::StorageSelector& storage_;
  platform::FarPtr import_record_;
};

}  // namespace qv::workarea
