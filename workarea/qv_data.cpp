/*
 * Filters observations by a field's relation, numbers the columns of a first row, and owns the
 * pointer to the import record. CheckRelation leans on FitsKind for the value and for the columns
 * it is compared with, so the kind and number that AssignKind writes into a node must be settled
 * before the filter runs on it. QvData keeps one far pointer, which creation sets, Get requires
 * and freeing clears.
 */
#include "workarea/qv_data.h"

#include <algorithm>
#include <cstring>

namespace qv::workarea {

bool IsEmptyCell(const records::DataCell& cell) {
  return std::all_of(std::begin(cell.bytes), std::end(cell.bytes), [](char c) { return c == 0; });
}

bool FitsKind(const records::ColumnNode& node, const records::DataCell& cell) {
  if (node.descriptor.label) return !records::IsNumber(cell) || IsEmptyCell(cell);
  return records::IsNumber(cell);
}

FilterResult CheckRelation(const records::ColumnNode& node, const records::DataCell& value,
                           std::span<const records::DataCell> cells,
                           records::DataCell& bad_operand) {
  // This test comes before the relation is looked at, so a value of the wrong kind is reported
  // even when the node's code selects no comparison.
  if (!FitsKind(node, value)) return FilterResult::kWrongKind;
  // The value an operand stands for in this observation.
  const auto resolve = [&](const records::DataCell& operand, records::DataCell& resolved) {
    if (records::IsColumnReference(operand)) {
      const uint16_t column = records::ReferencedColumn(operand);
      // Columns count from 1: with three cells, column 3 reads cells[2], while columns 0 and 4
      // give kWrongKind instead of reading outside the span.
      if (column == 0 || column > cells.size()) return FilterResult::kWrongKind;
      resolved = cells[column - 1];
      return FitsKind(node, resolved) ? FilterResult::kKept : FilterResult::kWrongKind;
    }
    // Only a numeric field refuses a constant of the other kind. For a label field the operand
    // passes unchecked, and its bytes are compared as they stand.
    if (!node.descriptor.label && !records::IsNumber(operand)) {
      bad_operand = operand;
      return FilterResult::kBadOperand;
    }
    resolved = operand;
    return FilterResult::kKept;
  };
  // Negative below, 0 equal, positive above: REALs for a numeric field,
  // 8-character texts for a label field.
  const auto compare = [&](const records::DataCell& a, const records::DataCell& b) {
    if (node.descriptor.label) return std::memcmp(a.bytes, b.bytes, sizeof a.bytes);
    const float x = records::RealOf(a), y = records::RealOf(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  };

  records::DataCell low{}, bound{};
  // kBetween alone uses operand1, as its lower bound. operand2 is the upper bound there and the
  // single bound of the other relations.
  if (node.RelationCode == records::kBetween) {
    if (const FilterResult r = resolve(node.operand1, low); r != FilterResult::kKept) return r;
  }
  // The test relies on the relation codes from kBetween to kEqual being consecutive. A code
  // outside them resolves no operand, falls to the default of the switch and keeps the
  // observation.
  if (node.RelationCode >= records::kBetween && node.RelationCode <= records::kEqual) {
    if (const FilterResult r = resolve(node.operand2, bound); r != FilterResult::kKept) return r;
  }
  bool kept = true;
  switch (node.RelationCode) {
    case records::kBetween:
      kept = compare(low, value) <= 0 && compare(value, bound) <= 0;
      break;
    case records::kNotAbove:
      kept = compare(value, bound) <= 0;
      break;
    case records::kNotBelow:
      kept = compare(value, bound) >= 0;
      break;
    case records::kUnequal:
      kept = compare(value, bound) != 0;
      break;
    case records::kEqual:
      kept = compare(value, bound) == 0;
      break;
    default:
      break;
  }
  return kept ? FilterResult::kKept : FilterResult::kNotMet;
}

QvData::QvData(platform::Machine& machine, runtime::StorageSelector& storage)
    : machine_(machine), storage_(storage) {}

records::ImportRecord& QvData::Get() {
  if (import_record_.IsNil())
    platform::Machine::Fault("import record used before it exists", import_record_);
  return machine_.memory().At<records::ImportRecord>(import_record_);
}

platform::FarPtr QvData::CreateImportRecord() {
  platform::FarPtr created;
  storage_.Allocate(created, sizeof(records::ImportRecord));
  if (created.IsNil()) return created;
  // The record is cleared before its pointer is published, so Get cannot hand out the heap's old
  // bytes.
  machine_.memory().Fill(created, sizeof(records::ImportRecord), 0);
  import_record_ = created;
  return created;
}

void QvData::FreeImportRecord() {
  if (import_record_.IsNil()) return;
  storage_.Deallocate(import_record_, sizeof(records::ImportRecord));
  import_record_ = platform::kNil;
}

KindConflict AssignKind(records::ColumnNode& node, const records::DataCell& cell, uint16_t& labels,
                        uint16_t& numbers) {
  // IsNumber also holds for an all-zero cell, so a column declared '@' needs the second test to
  // take it as a label. Both conflict returns come before the counters move: a refused cell uses
  // up no number. With labels at 2, an accepted label gets kLabelBase + 3 and labels becomes 3.
  if (!records::IsNumber(cell) || (node.kind == '@' && IsEmptyCell(cell))) {
    if (node.kind == '#') return KindConflict::kTextInNumeric;
    node.descriptor.label = 1;
    node.descriptor.number = static_cast<uint16_t>(records::kLabelBase + ++labels);
  } else {
    if (node.kind == '@') return KindConflict::kNumberInLabel;
    node.descriptor.label = 0;
    node.descriptor.number = ++numbers;
  }
  return KindConflict::kNone;
}

}  // namespace qv::workarea
