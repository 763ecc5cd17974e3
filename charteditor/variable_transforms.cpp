/*
 * Turns the names in the transform table's rows into variable numbers, then evaluates the rows for
 * each observation. CompileVariables comes first: it frees the previous result, collects new
 * result names in a heap list while it walks the rows, and has MakeDescriptors drain that list
 * into VariableStore. ComputeVariables relies on the row numbers, DerivedCount and
 * estimate_listed_ left by that step, and builds the list and the value store before
 * ComputeDerivedValues runs. RecomputeVariables enters at ComputeDerivedValues and keeps both.
 * Descriptors are reached through one window in the work area, so several helpers change which
 * variable is selected.
 */
#include "charteditor/variable_transforms.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "records/record_text.h"
#include "records/work_area.h"
#include "workarea/transform_rows.h"
#include "workarea/variable_statistics.h"

namespace qv::charteditor {

namespace {

// A name of 8 characters needs no terminator; a NUL ends the comparison earlier, so bytes behind
// it do not matter.
bool SameName(const char (&a)[8], const char (&b)[8]) { return std::strncmp(a, b, 8) == 0; }

}  // namespace

// One entry of NewVariableList, on the heap.
struct __attribute__((packed)) VariableTransforms::Node {
  platform::FarPtr next;
  records::VariableDescriptor descriptor;
};

VariableTransforms::VariableTransforms(platform::Memory& memory, storage::ESCALIER& escalier,
                                       storage::CHAINE& chaine, runtime::StorageSelector& storage,
                                       runtime::Console& console, runtime::Termination& termination,
                                       workarea::QvDefinition& definition,
                                       workarea::WorkAreaAccess& access, modules::QvLink& link,
                                       workarea::MessageProcedure show_message)
    : memory_(memory),
      escalier_(escalier),
      chaine_(chaine),
      storage_(storage),
      console_(console),
      termination_(termination),
      definition_(definition),
      access_(access),
      link_(link),
      show_message_(std::move(show_message)) {}

// Callers go on without a check because Halt ends the program; the message therefore has to come
// first.
void VariableTransforms::Fail(uint16_t message, std::string_view what) {
  show_message_(message, what);
  termination_.Halt(kTransformFailureExitCode);
}

uint16_t VariableTransforms::BaseCount() const {
  const records::WorkArea& area = definition_.Get();
  return static_cast<uint16_t>(area.LabelCount + area.NumericCount);
}

// With 3 label and 5 numeric columns BaseCount is 8 and the estimate's entry is 9.
uint16_t VariableTransforms::EstimateEntry() const {
  return static_cast<uint16_t>(BaseCount() + 1);
}

bool VariableTransforms::EstimateListed() {
  const records::WorkArea& area = definition_.Get();
  if (area.VariableList.IsNil()) return false;
  for (uint16_t p = 1; p <= area.VariableCount; ++p)
    if (access_.ListEntry(p) == EstimateEntry()) return true;
  return false;
}

// Relies on the flag, not on the list, which is already freed when the rows are walked. It leaves
// the estimate's descriptor selected.
bool VariableTransforms::NamesListedEstimate(const char (&name)[8]) {
  if (!estimate_listed_) return false;
  access_.SelectVariable(EstimateEntry());
  return SameName(definition_.Get().DescriptorWindow.name, name);
}

// Moves the descriptor window along the base variables and leaves it where the search stopped, so
// a caller that needs another descriptor must select it again.
uint16_t VariableTransforms::FindBaseVariable(const char (&name)[8], bool label) {
  records::WorkArea& area = definition_.Get();
  // RelationStore holds the base variables only, whatever the count says
  // once derived variables are listed.
  const uint16_t last = std::min(area.VariableCount, BaseCount());
  for (uint16_t k = 1; k <= last; ++k) {
    access_.SelectVariable(k);
    const records::VariableDescriptor& d = area.DescriptorWindow;
    // Data numbers lie below 256 and label numbers run from 513 to 767, so the number alone tells
    // the kind. A label of the wanted name is passed over in a search for data, and the reverse.
    const bool of_kind =
        label ? d.number > records::kLabelBase && d.number < records::kReplicationBase
              : d.number < records::kDerivedBase;
    // The result is the variable's number, not its place k in the store; for a label the two
    // differ.
    if (of_kind && SameName(d.name, name)) return d.number;
  }
  return 0;
}

uint16_t VariableTransforms::FindDataVariable(const char (&name)[8]) {
  return FindBaseVariable(name, false);
}

uint16_t VariableTransforms::FindLabelVariable(const char (&name)[8]) {
  return FindBaseVariable(name, true);
}

template <class Visit>
void VariableTransforms::WalkRows(Visit visit) {
  workarea::WalkTransformRows(memory_, chaine_, definition_.Get(), visit);
}

// The second search finds something only while CompileVariables runs, since MakeDescriptors
// empties the list afterwards.
uint16_t VariableTransforms::Lookup(const char (&name)[8]) {
  if (const uint16_t base = FindDataVariable(name)) return base;
  for (platform::FarPtr node = head_; !node.IsNil(); node = memory_.At<Node>(node).next) {
    const records::VariableDescriptor& d = memory_.At<Node>(node).descriptor;
    if (SameName(d.name, name)) return d.number;
  }
  return 0;
}

// Operands that hold a literal are left alone. A bad operand 2 does not stop the loop, so a row
// with two unknown names gives two messages.
void VariableTransforms::ResolveOperands(records::TransformRow& row) {
  for (const bool second : {true, false}) {
    const records::Operand& operand = second ? row.operand2 : row.operand1;
    if (!records::IsVariableName(operand)) continue;
    // Only rows above this one have made their names: a name defined
    // further down is unknown here.
    const uint16_t found = Lookup(operand.bytes);
    if (found == 0) {
      // A label variable is a variable, but holds no numbers to compute with.
      show_message_(FindLabelVariable(operand.bytes) != 0 ? kLabelOperand : kUnknownOperand,
                    records::TextOf(operand));
      // Code 0 keeps the row in the table but out of EnabledRows.
      row.code = 0;
    } else if (second) {
      row.operand2_variable = found;
    } else {
      row.operand1_variable = found;
    }
  }
}

// The number is 256 plus the raised count: the first variable is 257 and the 256th is 512, just
// below the label numbers. One more new name disables its row.
void VariableTransforms::CreateDerived(records::TransformRow& row) {
  records::WorkArea& area = definition_.Get();
  if (area.DerivedCount == kMaxDerived) {
    show_message_(kTooManyDerived, records::FieldText(row.result_name));
    row.code = 0;
    return;
  }
  ++area.DerivedCount;
  platform::FarPtr node;
  storage_.Allocate(node, sizeof(Node));
  if (node.IsNil()) Fail(kNoMemory, "Variables");
  static_assert(sizeof(Node) == 51);
  Node& fresh = memory_.At<Node>(node);
  // Clearing the node makes next nil, which is what ends the walk in Lookup.
  fresh = Node{};
  std::memcpy(fresh.descriptor.name, row.result_name, sizeof row.result_name);
  fresh.descriptor.number = static_cast<uint16_t>(records::kDerivedBase + area.DerivedCount);
  // Appending at the tail keeps the list in number order; MakeDescriptors counts on the k-th node
  // being variable 256 + k.
  if (tail_.IsNil()) {
    head_ = node;
  } else {
    memory_.At<Node>(tail_).next = node;
  }
  tail_ = node;
  row.result_variable = fresh.descriptor.number;
}

// Blocks of the last computation are freed with the counts they were allocated with, so each count
// is reset only after its block is gone.
void VariableTransforms::CompileVariables() {
  records::WorkArea& area = definition_.Get();
  escalier_.FetchItem(area.RelationStore, 0);
  // The size is 4 bytes per derived value, 12 for 3 variables, and still uses the old
  // DerivedCount.
  if (area.DerivedCount > 0 && !area.DerivedValues.IsNil())
    storage_.Deallocate(area.DerivedValues, static_cast<uint16_t>(4 * area.DerivedCount));
  // The store's slot buffer was DerivedValues: it goes with it, or the next
  // observation selection would read into freed memory.
  escalier_.QuitEscalier(area.DerivedStore);
  area.DerivedValues = platform::kNil;
  // Has to be asked before the list is freed and VariableCount falls back to the base variables.
  estimate_listed_ = EstimateListed();
  if (!area.VariableList.IsNil())
    storage_.Deallocate(area.VariableList, static_cast<uint16_t>(2 * area.VariableCount));
  area.VariableCount = BaseCount();

  head_ = tail_ = platform::kNil;
  area.DerivedCount = 0;
  WalkRows([&](records::TransformRow& row, uint16_t) {
    // A row without a result name stays as it is: no message, and its operands are not resolved.
    if (workarea::RowNameIsEmpty(row.result_name)) return;
    if (FindLabelVariable(row.result_name) != 0) {
      // A label cannot be computed into; a derived variable of its name
      // would be mistaken for it.
      show_message_(kLabelVariableAsResult, records::FieldText(row.result_name));
      row.code = 0;
      row.result_variable = 0;
      // The operands are still resolved, so their messages appear in the same compile.
      ResolveOperands(row);
      return;
    }
    // The kept "estimate" is a field of the data set: a derived variable of
    // its name would list the name twice.
    const uint16_t result =
        NamesListedEstimate(row.result_name) ? EstimateEntry() : Lookup(row.result_name);
    // A number above 256 means an earlier row made this name, and both rows then compute into one
    // variable. The estimate's entry, 9 for 8 base columns, falls into the next branch and is
    // refused like a base variable.
    if (result > records::kDerivedBase) {
      row.result_variable = result;
    } else if (result > 0) {
      show_message_(kBaseVariableAsResult, records::FieldText(row.result_name));
      row.code = 0;
      row.result_variable = 0;
    } else {
      // Cleared first because CreateDerived may refuse at the limit, and the row must not keep a
      // number from an earlier compile.
      row.result_variable = 0;
      CreateDerived(row);
    }
    // Runs after CreateDerived, so a row may use its own result as operand: in a first row X = X +
    // 1, X is 257 on both sides.
    ResolveOperands(row);
  });

  escalier_.FetchItem(area.RelationStore, 0);
  console_.WriteLine("Compile variables");
  const platform::FarPtr window =
      definition_.work_area().Plus(offsetof(records::WorkArea, DescriptorWindow));
  if (escalier_.OpenEscalier(area.VariableStore, sizeof(records::VariableDescriptor),
                             area.DerivedCount, window, 1))
    Fail(kNoStore, "Variables");
  MakeDescriptors();
}

// The list holds exactly DerivedCount nodes, since CreateDerived raises the count for each node it
// appends.
void VariableTransforms::MakeDescriptors() {
  records::WorkArea& area = definition_.Get();
  for (uint16_t k = 1; k <= area.DerivedCount; ++k) {
    // The selection has to come first: the assignment below writes to whichever variable the
    // window stands for.
    access_.SelectVariable(static_cast<uint16_t>(records::kDerivedBase + k));
    platform::FarPtr node = head_;
    records::VariableDescriptor& d = area.DescriptorWindow;
    d = memory_.At<Node>(node).descriptor;
    workarea::ClearStatistics(d);
    // The link lies inside the node, so it is read before the node is freed.
    head_ = memory_.At<Node>(node).next;
    storage_.Deallocate(node, sizeof(Node));
  }
  head_ = tail_ = platform::kNil;
  escalier_.FetchItem(area.VariableStore, 0);
}

// The number matters for names only; ResolveOperands does not set it for a literal.
float VariableTransforms::OperandValue(const records::Operand& operand, uint16_t number) {
  return records::IsVariableName(operand) ? access_.ValueOf(number) : records::RealOf(operand);
}

// Rows are copied by value because the walk reuses its window. The upper bound on the target keeps
// target - 257 inside the vectors of DerivedCount elements that ComputeObservation indexes.
std::vector<VariableTransforms::EnabledRow> VariableTransforms::EnabledRows() {
  const uint16_t last_derived =
      static_cast<uint16_t>(records::kDerivedBase + definition_.Get().DerivedCount);
  std::vector<EnabledRow> rows;
  WalkRows([&](const records::TransformRow& row, uint16_t number) {
    const uint16_t target = row.result_variable;
    if (row.code != 0 && target > records::kDerivedBase && target <= last_derived)
      rows.push_back({number, row});
  });
  return rows;
}

void VariableTransforms::ComputeObservation(const std::vector<EnabledRow>& rows,
                                            const std::vector<uint16_t>& defining_rows,
                                            std::vector<runtime::Moments>& moments,
                                            uint16_t& selected) {
  records::WorkArea& area = definition_.Get();
  const platform::FarPtr observation_values =
      definition_.work_area().Plus(offsetof(records::WorkArea, ObservationValues));
  // This is the address of the DerivedValues field itself, not of the block it points to.
  const platform::FarPtr derived_values =
      definition_.work_area().Plus(offsetof(records::WorkArea, DerivedValues));
  for (const auto& [number, row] : rows) {
    const uint16_t target = row.result_variable;
    const float a = OperandValue(row.operand1, row.operand1_variable);
    const float b = OperandValue(row.operand2, row.operand2_variable);
    // Codes without an operation leave the variable's value as it is.
    float result = access_.ValueOf(target);
    link_.Evaluate(result, a, b, row.code, observation_values, area.NumericCount, derived_values,
                   area.DerivedCount);
    // Skipping a repeated selection is right only as long as nothing else in the loop selects a
    // variable. The caller starts with 0, which matches no target, so the first row selects.
    if (target != selected) {
      access_.SelectVariable(target);
      selected = target;
    }
    // Stored before the next row is evaluated, so a later row that names this variable works with
    // the new value.
    access_.StoreValue(result);
    const std::size_t k = target - records::kDerivedBase - 1u;
    // If rows 2 and 5 both compute variable 257, row 5 is the defining one and row 2's result
    // stays out, so an observation counts once. With row 5 disabled the moments stay empty.
    if (defining_rows[k] == number) moments[k].Add(result);
  }
}

// Needs a finished CompileVariables. With 8 base variables, 2 derived ones and the estimate, the
// list becomes 1 to 8, 257, 258, 9: 11 entries in 22 bytes.
void VariableTransforms::ComputeVariables() {
  if (!link_.linked()) link_.Link();
  records::WorkArea& area = definition_.Get();
  area.ListLength = BaseCount();
  area.VariableCount =
      static_cast<uint16_t>(area.ListLength + area.DerivedCount + (estimate_listed_ ? 1 : 0));
  storage_.Allocate(area.VariableList, static_cast<uint16_t>(2 * area.VariableCount));
  if (area.VariableList.IsNil()) Fail(kNoMemory, "RelationList");
  uint16_t position = 0;
  const auto append = [&](uint16_t entry) {
    memory_.SetWord(area.VariableList.Plus(static_cast<uint16_t>(2 * position++)), entry);
  };
  for (uint16_t i = 1; i <= area.ListLength; ++i) append(i);
  for (uint16_t k = 1; k <= area.DerivedCount; ++k)
    append(static_cast<uint16_t>(records::kDerivedBase + k));
  if (estimate_listed_) append(EstimateEntry());
  // Every observation in use, in its own order, whatever a selection left.
  for (uint16_t n = 1; n <= area.ObservationCount; ++n)
    memory_.SetWord(area.ObservationMap.Plus(static_cast<uint16_t>(2 * (n - 1))), n);
  area.order_variable = 0;

  if (area.DerivedCount > 0) {
    const auto size = static_cast<uint16_t>(4 * area.DerivedCount);
    // The block holds one observation's derived values and becomes the store's slot buffer, so it
    // must exist before OpenEscalier receives it.
    storage_.Allocate(area.DerivedValues, size);
    if (area.DerivedValues.IsNil()) Fail(kNoMemory, "Variables");
    for (uint16_t i = 0; i < area.DerivedCount; ++i)
      memory_.SetDoubleWord(area.DerivedValues.Plus(static_cast<uint16_t>(4 * i)), 0);
    if (escalier_.OpenEscalier(area.DerivedStore, size, area.ObservationCount, area.DerivedValues,
                               1))
      Fail(kNoStore, "Variables");
    ComputeDerivedValues();
  }
  // ListLength counted the base variables alone while the list was filled; now it takes in the
  // whole list.
  area.ListLength = area.VariableCount;
  area.UsedObservations = area.ObservationCount;
}

// Returns quietly when nothing is derived or no store is open, as there is nowhere to put values.
void VariableTransforms::RecomputeVariables() {
  if (definition_.Get().DerivedCount == 0 || definition_.Get().DerivedStore.IsNil()) return;
  if (!link_.linked()) link_.Link();
  ComputeDerivedValues();
}

void VariableTransforms::ComputeDerivedValues() {
  records::WorkArea& area = definition_.Get();
  // A variable takes its statistics from the last row that names it as its
  // result, enabled or not. The table tells it: the descriptor's coefficient
  // field, where it was kept, takes F8's mean and the regression's
  // coefficient, which left a later computation without statistics.
  const uint16_t last_derived = static_cast<uint16_t>(records::kDerivedBase + area.DerivedCount);
  // Each entry starts at 0, and a later row overwrites an earlier one, so the last row's number
  // stays.
  std::vector<uint16_t> defining_rows(area.DerivedCount);
  WalkRows([&](const records::TransformRow& row, uint16_t number) {
    const uint16_t target = row.result_variable;
    if (!workarea::RowNameIsEmpty(row.result_name) && target > records::kDerivedBase &&
        target <= last_derived)
      defining_rows[target - records::kDerivedBase - 1u] = number;
  });
  // Computing changes no row, so the rows are read from the table once.
  const std::vector<EnabledRow> rows = EnabledRows();
  // Fresh moments make a repeated call replace the statistics instead of adding to them.
  std::vector<runtime::Moments> moments(area.DerivedCount);
  uint16_t selected = 0;
  for (uint16_t n = 1; n <= area.ObservationCount; ++n) {
    access_.SelectObservation(n);
    ComputeObservation(rows, defining_rows, moments, selected);
  }
  for (uint16_t k = 1; k <= area.DerivedCount; ++k) {
    access_.SelectVariable(static_cast<uint16_t>(records::kDerivedBase + k));
    workarea::SetStatistics(area.DescriptorWindow, moments[k - 1]);
  }
}

}  // namespace qv::charteditor
