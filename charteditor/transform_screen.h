// TransformScreen: the screen on which the user writes the rows of the
// transform table, one row per grid line in four columns (result name,
// operand 1, operation, operand 2). The rows are edited in a copy of 30
// slots; on the exit key the rows that can be computed go back into the
// work area's table, which is compiled and computed again. The table can
// also be saved as a transform file (".VAR") that a data set's "$Variables"
// line reads back.
//
// From opening until the exit key the work area's table is empty and the
// copy is the only one: the quit keys end the program in that state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "charteditor/data_set_output.h"
#include "charteditor/panels.h"
#include "charteditor/variable_transforms.h"
#include "modules/ansm.h"
#include "records/transform_row.h"
#include "runtime/termination.h"
#include "storage/chaine.h"
#include "storage/stream.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"

namespace qv::charteditor {

inline constexpr uint16_t kEditSlots = 30;
// Rows the screen edits: a table of more does not fit the copy's use.
inline constexpr uint16_t kEditableRows = kEditSlots - 1;
inline constexpr uint16_t kFirstHeadingMessage = 57;  // 57 to 60
inline constexpr uint16_t kTransformTitleMessage = 47;
inline constexpr uint16_t kTableTooLong = 61;
inline constexpr uint16_t kTableTooLongStyle = 12;
inline constexpr uint16_t kTableNotReset = 7;
inline constexpr std::string_view kTableName = "Varibale Transform Table ";
inline constexpr uint8_t kTableNotResetExitCode = 1;
inline constexpr uint16_t kNoCommandMessage = 25;
inline constexpr uint16_t kOperationMenu = 46;
inline constexpr uint16_t kOperationMenuRow = 3, kOperationMenuColumn = 60;
inline constexpr uint16_t kOtherCodeHelp = 64;
inline constexpr uint16_t kFirstColumnHelp = 62;  // 62 + column, 0 to 3
inline constexpr uint16_t kHelpStyle = 4;
inline constexpr uint16_t kTitleHelp = 18;
inline constexpr uint16_t kTitleHelpStyle = 3;
inline constexpr uint16_t kOutputNotWritten = 93;
inline constexpr uint16_t kOutputNotWrittenStyle = 12;
inline constexpr std::string_view kTransformExtension = "VAR";
inline constexpr std::string_view kTransformKeys = "2:Save 3:Exit";

// Edit exit keys the screen acts on.
inline constexpr uint16_t kSaveKey = 2, kExitKey = 3, kQuitKey = 13, kBreakKey = 23;

class TransformScreen {
 public:
  TransformScreen(platform::Memory& memory, storage::CHAINE& chaine, storage::Stream& stream,
                  runtime::Termination& termination, text::ConverToken& conver, modules::ANSM& ansm,
                  Panels& panels, workarea::QvDefinition& definition,
                  VariableTransforms& transforms, DataSetOutput& output);

  // Opens the screen and edits until the exit key (rows stored, variables
  // compiled and computed) or until the table is found too long to edit.
  void Run();

 private:
  // The text of a row's cell, column 1 to 4, as the screen shows it.
  std::string CellText(const records::TransformRow& row, uint16_t column);
  // Copies the work area's rows; false (after message 61) when there are
  // more than the screen edits.
  bool Load();
  // The work area's table made empty, or the program ends with message 7.
  void ResetTable();
  uint16_t VisibleRows() const;
  void ShowRows();
  void TakeChangedFields(uint16_t first);
  void TakeField(uint16_t field, const std::string& text);
  void TakeResult(records::TransformRow& row, const text::Token& token);
  void TakeOperand(records::Operand& operand, const text::Token& token);
  uint16_t OperationCode(const std::string& text);
  // A row the table keeps: named, with a code, no "?" marker.
  static bool Storable(const records::TransformRow& row);
  std::string SavedText(const records::Operand& operand);
  void Save();
  void Store();
  void Hook(uint8_t& key);

  platform::Memory& memory_;
  storage::CHAINE& chaine_;
  storage::Stream& stream_;
  runtime::Termination& termination_;
  text::ConverToken& conver_;
  modules::ANSM& ansm_;
  Panels& panels_;
  workarea::QvDefinition& definition_;
  VariableTransforms& transforms_;
  // Asks for the file, writes it beside an existing one and renames it.
  DataSetOutput& output_;
  // The edit copy: slot k - 1 holds row k.
  std::array<records::TransformRow, kEditSlots> rows_{};
  uint16_t row_count_ = 0;
};

}  // namespace qv::charteditor
