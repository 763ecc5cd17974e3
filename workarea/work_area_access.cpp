#include "workarea/work_area_access.h"

#include <bit>

namespace qv::workarea {

namespace {

constexpr uint16_t kFetchFailed = 3;
constexpr uint16_t kStoreMissing = 8;
constexpr uint16_t kReplicationFirst = records::kReplicationBase + 1;

}  // namespace

WorkAreaAccess::WorkAreaAccess(platform::Memory& memory, storage::ESCALIER& escalier,
                               workarea::QvDefinition& definition,
                               runtime::Termination& termination, MessageProcedure show_message)
    : memory_(memory),
      escalier_(escalier),
      definition_(definition),
      termination_(termination),
      show_message_(std::move(show_message)) {}

void WorkAreaAccess::Fail(uint16_t message, std::string_view store) {
  show_message_(message, store);
  termination_.Halt(kStoreFailureExitCode);
}

void WorkAreaAccess::SelectObservation(uint16_t n) {
  records::WorkArea& area = definition_.Get();
  if (n > area.ObservationCount) return;
  if (!area.LabelStore.IsNil() && escalier_.FetchItem(area.LabelStore, n) == 0)
    Fail(kFetchFailed, "item");
  if (area.DataStore.IsNil()) Fail(kStoreMissing, " Escalier data ");
  if (escalier_.FetchItem(area.DataStore, n) == 0) Fail(kFetchFailed, "data");
  if (!area.DerivedStore.IsNil() && escalier_.FetchItem(area.DerivedStore, n) == 0)
    Fail(kFetchFailed, "variable");
}

void WorkAreaAccess::SelectVariable(uint16_t entry) {
  records::WorkArea& area = definition_.Get();
  if (entry >= records::kLabelBase) return;
  const bool derived = entry >= records::kDerivedBase;
  platform::FarPtr store = derived ? area.VariableStore : area.RelationStore;
  if (store.IsNil()) Fail(kStoreMissing, derived ? " escalier variables " : " escalier relation ");
  // The window is shared: the store that held it last writes its slot back
  // and forgets it before the other one fills the window.
  if (area.DescriptorIsDerived != derived) {
    const platform::FarPtr other = derived ? area.RelationStore : area.VariableStore;
    escalier_.FetchItem(other, 0);
    area.DescriptorIsDerived = derived;
  }
  const uint16_t item = derived ? static_cast<uint16_t>(entry % 256) : entry;
  if (escalier_.FetchItem(store, item) == 0) Fail(kFetchFailed, derived ? "variable" : "relation");
}

float WorkAreaAccess::RealAt(platform::FarPtr window, uint16_t slot) {
  if (window.IsNil()) return 0.0f;
  return std::bit_cast<float>(memory_.DoubleWord(window.Plus(static_cast<uint16_t>(4 * slot))));
}

text::Token WorkAreaAccess::CellOf(uint16_t value_number) {
  records::WorkArea& area = definition_.Get();
  if (value_number > records::kReplicationBase) return records::NumberCell(ValueOf(value_number));
  const uint16_t index = value_number % 256;
  // Numbers 0, 256, 512 and 768 name no slot.
  if (index == 0) return records::NumberCell(0.0f);
  const uint16_t slot = static_cast<uint16_t>(index - 1);
  if (value_number >= records::kLabelBase) {
    if (area.LabelValues.IsNil()) return text::Token{};
    return memory_.At<text::Token>(area.LabelValues.Plus(static_cast<uint16_t>(8 * slot)));
  }
  const platform::FarPtr window =
      value_number >= records::kDerivedBase ? area.DerivedValues : area.ObservationValues;
  return records::NumberCell(RealAt(window, slot));
}

float WorkAreaAccess::ValueOf(uint16_t value_number) {
  if (value_number >= kReplicationFirst)
    return RealAt(definition_.Get().Coefficients,
                  static_cast<uint16_t>(value_number - kReplicationFirst));
  return records::RealOf(CellOf(value_number));
}

}  // namespace qv::workarea
