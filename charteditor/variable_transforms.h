// VariableTransforms: the derived variables of the transform table. Compiling
// turns the names of the table's rows into variable numbers and makes one
// descriptor per new result name (numbered 257, 258, ... in order of first
// appearance); computing evaluates the enabled rows in table order for every
// observation through the transform library, stores the derived values and
// their mean, minimum and maximum, and rebuilds the variable list with the
// derived variables after the base variables (and the last regression's
// "estimate" after them, when the list held it). Rows that name what they may
// not (a base or label variable or the kept "estimate" as result, a label or
// unknown operand) are disabled (code 0) with their message and compiling
// goes on; memory and store failures end the program with exit status 1
// after their message.
// A variable's statistics are summed in double precision; one that no row
// gave a value keeps the statistics of no values (variable_statistics.h).
#pragma once

#include <cstdint>
#include <vector>

#include "modules/qv_link.h"
#include "platform/machine/memory.h"
#include "records/transform_row.h"
#include "runtime/console.h"
#include "runtime/moments.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/chaine.h"
#include "storage/escalier.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

inline constexpr uint16_t kNoMemory = 50;
inline constexpr uint16_t kNoStore = 2;
inline constexpr uint16_t kBaseVariableAsResult = 52;
inline constexpr uint16_t kTooManyDerived = 53;
inline constexpr uint16_t kUnknownOperand = 54;
inline constexpr uint16_t kLabelVariableAsResult = 111;
inline constexpr uint16_t kLabelOperand = 150;
inline constexpr uint8_t kTransformFailureExitCode = 1;
inline constexpr uint16_t kMaxDerived = 256;

class VariableTransforms {
 public:
  VariableTransforms(platform::Memory& memory, storage::ESCALIER& escalier, storage::CHAINE& chaine,
                     runtime::StorageSelector& storage, runtime::Console& console,
                     runtime::Termination& termination, workarea::QvDefinition& definition,
                     workarea::WorkAreaAccess& access, modules::QvLink& link,
                     workarea::MessageProcedure show_message);

  // The number (1 to 255) of the first base variable whose name equals the
  // 8 characters (compared up to a NUL); 0 when there is none.
  uint16_t FindDataVariable(const char (&name)[8]);
  // The same for the base label variables: their number (513 to 767) or 0.
  uint16_t FindLabelVariable(const char (&name)[8]);

  // Resolves every row of the transform table, frees the derived values
  // and the variable list of the last computation, and opens VariableStore
  // with the new derived descriptors.
  void CompileVariables();

  // Rebuilds VariableList, the derived values of every observation and the
  // derived descriptors' statistics; all observations are then in use, in
  // their own order.
  void ComputeVariables();
  // Computes the derived values of every observation and their statistics
  // again (after base values changed), keeping the list and the
  // observations in use.
  void RecomputeVariables();

 private:
  struct Node;
  uint16_t FindBaseVariable(const char (&name)[8], bool label);
  // Calls visit(row, row number) for each row of the table in order; the
  // window holds the row and is stored when the walk moves on.
  template <class Visit>
  void WalkRows(Visit visit);
  // The number of a name: a base variable, else a derived variable of the
  // list being compiled, else 0.
  uint16_t Lookup(const char (&name)[8]);
  // Operand 2, then operand 1: a name gets its variable number; a label
  // variable's name disables the row after message 150, an unknown name
  // after message 54.
  void ResolveOperands(records::TransformRow& row);
  void CreateDerived(records::TransformRow& row);
  void MakeDescriptors();
  // A row that computes: enabled, with a derived result; and its number.
  struct EnabledRow {
    uint16_t number;
    records::TransformRow row;
  };
  std::vector<EnabledRow> EnabledRows();
  // Evaluates the rows in table order for the current observation, adding
  // each defining row's result to its variable's moments (`moments[k - 1]`
  // for variable 256 + k, `defining_rows` the same way). `selected` is the
  // derived variable whose descriptor is in the window.
  void ComputeObservation(const std::vector<EnabledRow>& rows,
                          const std::vector<uint16_t>& defining_rows,
                          std::vector<runtime::Moments>& moments, uint16_t& selected);
  // The derived values and statistics of every observation, the
  // statistics starting anew.
  void ComputeDerivedValues();
  float OperandValue(const records::Operand& operand, uint16_t number);
  [[noreturn]] void Fail(uint16_t message, std::string_view what);
  uint16_t BaseCount() const;
  // The entry of the last regression's "estimate", the column after the
  // data set's own, and whether the variable list holds it: it stays in the
  // data set, so a rebuilt list keeps it after the derived variables.
  uint16_t EstimateEntry() const;
  bool EstimateListed();
  // Whether the name is that of the "estimate" the list held.
  bool NamesListedEstimate(const char (&name)[8]);

  platform::Memory& memory_;
  storage::ESCALIER& escalier_;
  storage::CHAINE& chaine_;
  runtime::StorageSelector& storage_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  workarea::QvDefinition& definition_;
  workarea::WorkAreaAccess& access_;
  modules::QvLink& link_;
  workarea::MessageProcedure show_message_;
  // NewVariableList while CompileVariables runs: head and tail node.
  platform::FarPtr head_;
  platform::FarPtr tail_;
  // Whether CompileVariables found "estimate" in the list it freed.
  bool estimate_listed_ = false;
};

}  // namespace qv::charteditor
