// Access to the data of the work area: making an observation current in the
// observation stores, bringing a variable's descriptor into the descriptor
// window, and reading a variable's value of the current observation. Store
// failures are fatal: their message goes through the message procedure the
// program chose (the console, or a screen window), then the program ends with
// exit status 1.
//
// A variable has two numbers. Its list entry is the item of its descriptor:
// 1 to 255 in RelationStore, 256 + k for item k of VariableStore. Its value
// number (the descriptor's number) says where its values are:
//   1 to 255     REAL in ObservationValues, slot (number mod 256) - 1
//   256 to 511   REAL in DerivedValues, slot (number mod 256) - 1
//   512 to 767   8-byte cell in LabelValues, slot (number mod 256) - 1
//   above 768    REAL of the replication window (Coefficients), slot number - 769
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/machine/memory.h"
#include "runtime/termination.h"
#include "storage/escalier.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"

namespace qv::workarea {

// Shows message `number` with `text` inserted.
using MessageProcedure = std::function<void(uint16_t number, std::string_view text)>;

inline constexpr uint8_t kStoreFailureExitCode = 1;

class WorkAreaAccess {
 public:
  WorkAreaAccess(platform::Memory& memory, storage::ESCALIER& escalier,
                 workarea::QvDefinition& definition, runtime::Termination& termination,
                 MessageProcedure show_message);

  // Fetches item n of LabelStore (when present), DataStore (required) and
  // DerivedStore (when present) into their windows. Nothing happens when n
  // is above the observation count.
  void SelectObservation(uint16_t n);
  // Brings the descriptor of list entry e into DescriptorWindow, writing the
  // other descriptor store back first when the window held one of its items.
  // Entries from 512 on select nothing.
  void SelectVariable(uint16_t entry);
  // A label variable's cell; any other variable's REAL as a number token.
  text::Token CellOf(uint16_t value_number);
  // The REAL of a variable: a replication column above 768, else the REAL
  // part of CellOf.
  float ValueOf(uint16_t value_number);

 private:
  [[noreturn]] void Fail(uint16_t message, std::string_view store);
  // The REAL at `slot` of a window; 0.0 for a NIL window.
  float RealAt(platform::FarPtr window, uint16_t slot);

  platform::Memory& memory_;
  storage::ESCALIER& escalier_;
  workarea::QvDefinition& definition_;
  runtime::Termination& termination_;
  MessageProcedure show_message_;
};

}  // namespace qv::workarea
