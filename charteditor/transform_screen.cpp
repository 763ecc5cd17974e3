/*
 * Edits the table of transformations on a copy. Run has Load copy the chain's records into rows_,
 * ResetTable then opens the chain anew, and the edit loop changes only rows_ until Store writes
 * the usable rows back and recomputes the variables. Records travel to and from the chain through
 * one shared field, transform_row_window, so the order of walking the chain and touching that
 * field matters. Entries that cannot be accepted are kept as question-mark texts, which the user
 * sees and which Storable later filters out.
 */
#include "charteditor/transform_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dataset/data_set_writer.h"
#include "interfaces/ansm_library.h"
#include "interfaces/key_codes.h"
#include "records/record_text.h"
#include "records/work_area.h"
#include "runtime/ascii_case.h"
#include "text/real_text.h"

namespace qv::charteditor {
namespace {

constexpr uint16_t kColumns = 4;
constexpr uint16_t kResultColumn = 1, kOperand1Column = 2, kOperationColumn = 3,
                   kOperand2Column = 4;
// The menu item that explains the codes above 13, counted from 0.
constexpr uint16_t kOtherCodeChoice = 13;
// Characters of a changed field the screen reads.
constexpr uint16_t kFieldTextRoom = 12;
constexpr uint16_t kConstantWidth = 9, kConstantDecimals = 4;
constexpr uint16_t kShownOnly = 0;
constexpr std::string_view kBadResult = "???";
constexpr std::string_view kBadOperand = "?";

// Tests the first two bytes only; both must be zero for a name to count as empty.
bool NameIsEmpty(const char (&name)[8]) { return name[0] == 0 && name[1] == 0; }

// One leading question mark is enough, so this covers both the result marker and the operand
// marker.
bool Marked(const char (&text)[8]) { return text[0] == '?'; }

// Strips blanks at both ends only: "  AB " gives "AB", and a text of blanks alone gives an empty
// string.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

TransformScreen::TransformScreen(platform::Memory& memory, storage::CHAINE& chaine,
                                 storage::Stream& stream, runtime::Termination& termination,
                                 text::ConverToken& conver, modules::ANSM& ansm, Panels& panels,
                                 workarea::QvDefinition& definition, VariableTransforms& transforms,
                                 DataSetOutput& output)
    : memory_(memory),
      chaine_(chaine),
      stream_(stream),
      termination_(termination),
      conver_(conver),
      ansm_(ansm),
      panels_(panels),
      definition_(definition),
      transforms_(transforms),
      output_(output) {}

// The hook is set for the length of this call and removed at its end, because it holds a pointer
// to this object.
void TransformScreen::Run() {
  panels_.BuildPanel(Layout::kTransformTable);
  ansm_.SetKeyHook([this](uint8_t& key) { Hook(key); });
  const records::WorkArea& area = definition_.Get();
  for (uint16_t column = 1; column <= kColumns; ++column) {
    ansm_.SetFieldText(column, ansm_.MessageText(kFirstHeadingMessage + column - 1, ""));
    ansm_.SetFieldMode(column, kShownOnly);
  }
  // A grid line past the rows the copy edits (the 30th on a tall screen)
  // takes no input.
  for (uint16_t line = kEditableRows + 1; line < area.grid_lines; ++line)
    for (uint16_t column = 1; column <= kColumns; ++column)
      ansm_.SetFieldMode(static_cast<uint16_t>(line * area.fields_per_line + column), kShownOnly);
  // The title field shares the title line: the data set's title is shown
  // over the screen's.
  ansm_.SetLine(ansm_.MessageText(kTransformTitleMessage, ""), 0);
  ansm_.SetFieldText(kTitleField, records::FieldText(area.TitleText));
  ansm_.SetLine(std::string(kMakersNotice) + "  " + std::string(kTransformKeys), 1);

  // When Load refuses the table, the whole loop is passed over, so neither ResetTable nor Store
  // touches the stored rows.
  if (Load()) {
    // Must follow Load, since it reopens the chain and empties the window that Load reads from.
    ResetTable();
    for (;;) {
      // Shown again on every pass, so that marked entries and texts as the program understood them
      // replace what was typed.
      ShowRows();
      uint16_t changed = 0, first = 0, key = 0;
      ansm_.Edit(changed, first, key);
      // Comes before the key is tested, so the exit and save keys include the fields typed last.
      if (changed > 0) TakeChangedFields(first);
      if (key == kExitKey) {
        Store();
        break;
      }
      // These keys go straight to Halt without Store, so the edited rows are not written back.
      if (key == kQuitKey || key == kBreakKey) termination_.Halt(0);
      if (key == kSaveKey)
        Save();
      else if (key != 0)
        panels_.Message(kNoCommandMessage);
    }
  }
  ansm_.SetKeyHook({});
}

// Returns false only when there are more rows than the copy can hold; a nil table counts as an
// empty one.
bool TransformScreen::Load() {
  rows_ = {};
  row_count_ = 0;
  records::WorkArea& area = definition_.Get();
  const platform::FarPtr table = area.TransformTable;
  if (table.IsNil()) return true;
  // A reference to the window and not a copy: each FirstRecord or NextRecord below puts another
  // record behind the same name.
  const records::TransformRow& row = area.transform_row_window;
  chaine_.FirstRecord(table);
  for (uint16_t number = 1;; ++number) {
    // An empty first item is an empty table; an empty later one ends it.
    if (NameIsEmpty(row.result_name)) {
      // An empty item 1 is passed over without being copied and the walk goes on; from item 2 on,
      // an empty one ends it.
      if (number > 1) break;
    } else {
      // Tested before the copy, so a table of exactly kEditableRows rows still loads and one more
      // row is refused.
      if (row_count_ == kEditableRows) {
        ansm_.MessageWindow(kTableTooLong, "", kTableTooLongStyle);
        return false;
      }
      rows_[row_count_++] = row;
    }
    const storage::Chain& header = memory_.At<storage::Chain>(table);
    // Stops at the last record, so NextRecord is not asked to go past the end when no empty item
    // closes the table.
    if (header.position >= header.record_count) break;
    chaine_.NextRecord(table);
  }
  return true;
}

// Opens the chain over the work area's transform_row_window, the field that Load reads and Store
// fills, and leaves it with a first record and an empty window. Store later starts from that
// record.
void TransformScreen::ResetTable() {
  records::WorkArea& area = definition_.Get();
  const platform::FarPtr window =
      definition_.work_area().Plus(offsetof(records::WorkArea, transform_row_window));
  chaine_.OpenChain(area.TransformTable, sizeof(records::TransformRow), window);
  // A pointer still nil after OpenChain means the chain could not be opened, and editing would
  // have nowhere to store its rows.
  if (area.TransformTable.IsNil()) {
    ansm_.MessageWindow(kTableNotReset, kTableName);
    termination_.Halt(kTableNotResetExitCode);
  }
  chaine_.NextRecord(area.TransformTable);
  area.transform_row_window = records::TransformRow{};
}

uint16_t TransformScreen::VisibleRows() const {
  const records::WorkArea& area = definition_.Get();
  return std::min<uint16_t>(static_cast<uint16_t>(area.grid_lines - 1), kEditableRows);
}

std::string TransformScreen::CellText(const records::TransformRow& row, uint16_t column) {
  // The added blank means the cell is not an empty string even for a row without a name, which
  // matches the blank that ShowRows puts in unused cells.
  if (column == kResultColumn) return records::FieldText(row.result_name) + " ";
  if (column == kOperationColumn) {
    // Codes with a text of their own show it; higher ones show as a number at least four wide, so
    // 99 becomes "  99". The largest 16-bit value has five digits and still fits the buffer.
    if (row.code <= records::kLastTransformCode) return records::OperationText(row.code);
    char text[8];
    std::snprintf(text, sizeof text, "%4u", row.code);
    return text;
  }
  const records::Operand& operand = column == kOperand1Column ? row.operand1 : row.operand2;
  if (!records::IsNumber(operand)) return records::TextOf(operand);
  const float value = records::RealOf(operand);
  char text[kConstantWidth + 1] = {};
  // A result of 0 means that the constant was not formatted, and the cell then shows the text used
  // in the saved file.
  if (conver_.FormatReals({&value, 1}, kConstantWidth, kConstantDecimals, text) == 0)
    return SavedText(operand);
  return text;
}

// The table does not scroll: grid line n shows rows_[n - 1]. Rows loaded beyond the screen's
// height are not shown but stay in rows_, so Save and Store still handle them.
void TransformScreen::ShowRows() {
  const records::WorkArea& area = definition_.Get();
  const uint16_t per_line = area.fields_per_line;
  const uint16_t shown = std::min(row_count_, VisibleRows());
  for (uint16_t line = 1; line < area.grid_lines; ++line) {
    for (uint16_t column = 1; column <= kColumns; ++column) {
      const auto field = static_cast<uint16_t>(line * per_line + column);
      ansm_.SetFieldText(field, line <= shown ? CellText(rows_[line - 1], column) : " ");
    }
  }
}

void TransformScreen::TakeChangedFields(uint16_t first) {
  for (uint16_t field = first; field != 0;) {
    // ChangedField moves `field` on to the next changed one, so the current number is kept for
    // TakeField.
    const uint16_t taken = field;
    const std::string text = ansm_.ChangedField(field, kFieldTextRoom);
    // Keeps at most 11 characters, one less than the room asked for.
    TakeField(taken, text.substr(0, kFieldTextRoom - 1));
  }
}

void TransformScreen::TakeField(uint16_t field, const std::string& text) {
  if (field >= kFormatLabelField) return;
  const uint16_t per_line = definition_.Get().fields_per_line;
  const auto line = static_cast<uint16_t>((field - 1) / per_line);
  const auto column = static_cast<uint16_t>(field - line * per_line);
  // Headings and lines below the editable rows are ignored, which also keeps the index into rows_
  // in range.
  if (line == 0 || line > VisibleRows()) return;
  records::TransformRow& row = rows_[line - 1];
  if (column == kOperationColumn) {
    // A blank operation gives code 0 and so disables the row, unlike a blank name or operand,
    // which changes nothing.
    row.code = OperationCode(text);
  } else {
    std::array<text::Token, 1> token{};
    // Without a token the old value stays, and the next ShowRows puts it back on the screen.
    if (conver_.ScanTokens(text, token) == 0) return;
    // A number out of range comes back as a word: it is neither a name nor
    // a constant.
    if (conver_.out_of_range()) token[0] = records::TextCell(kBadOperand);
    if (column == kResultColumn)
      TakeResult(row, token[0]);
    else
      TakeOperand(column == kOperand1Column ? row.operand1 : row.operand2, token[0]);
  }
  row_count_ = std::max(row_count_, line);
}

// A result must be a new name: numbers, marked tokens and names of existing data or label
// variables are refused. The refusal is written into the row itself, so it shows on the screen and
// keeps the row from being stored.
void TransformScreen::TakeResult(records::TransformRow& row, const text::Token& token) {
  const bool refused = records::IsNumber(token) || Marked(token.bytes) ||
                       transforms_.FindDataVariable(token.bytes) != 0 ||
                       transforms_.FindLabelVariable(token.bytes) != 0;
  if (refused)
    records::SetFieldText(row.result_name, kBadResult);
  else
    std::memcpy(row.result_name, token.bytes, sizeof row.result_name);
}

// Accepts any number, a data variable, or a result name found in any row, the operand's own
// included. The check is made when the operand is taken, so the name must already be in rows_ by
// then.
void TransformScreen::TakeOperand(records::Operand& operand, const text::Token& token) {
  if (records::IsNumber(token)) {
    operand = token;
    return;
  }
  bool known = !Marked(token.bytes) && transforms_.FindDataVariable(token.bytes) != 0;
  for (auto row = rows_.rbegin(); !known && row != rows_.rend(); ++row)
    known = !NameIsEmpty(row->result_name) &&
            std::strncmp(row->result_name, token.bytes, sizeof row->result_name) == 0;
  operand = known ? token : records::TextCell(kBadOperand);
}

// Tries the operation texts first, without regard to case, and then a number. The search starts at
// 1 because 0 stands for a disabled row. Thus "12" gives 12 while "-3" and an unknown word give 0;
// a positive number may exceed kLastTransformCode.
uint16_t TransformScreen::OperationCode(const std::string& text) {
  const std::string upper = runtime::AsciiUpper(Trimmed(text).substr(0, 8));
  for (uint16_t code = 1; code <= records::kLastTransformCode; ++code) {
    if (upper == runtime::AsciiUpper(records::kTransformCodeTexts[code])) return code;
  }
  std::array<int16_t, 1> number{};
  // A negative number is no code: the row is disabled.
  if (conver_.ScanIntegers(text, number) == 1 && number[0] > 0)
    return static_cast<uint16_t>(number[0]);
  return 0;
}

// Used by both Save and Store, so the file and the table get the same selection of rows. Empty
// operands are accepted here; only marked ones are refused.
bool TransformScreen::Storable(const records::TransformRow& row) {
  return !NameIsEmpty(row.result_name) && !Marked(row.result_name) && row.code != 0 &&
         !Marked(row.operand1.bytes) && !Marked(row.operand2.bytes);
}

std::string TransformScreen::SavedText(const records::Operand& operand) {
  return dataset::OperandText(operand, conver_.decimal_separator());
}

// Writes from rows_, so the file reflects the current edits even though the chain has not received
// them yet.
void TransformScreen::Save() {
  const OutputOpened opened = output_.OpenOutputFile(kTransformExtension);
  // A cancelled dialogue is the user's choice and gets no message, unlike a failed opening.
  if (opened == OutputOpened::kCancelled) return;
  if (opened == OutputOpened::kFailed) {
    ansm_.MessageWindow(kOutputNotWritten, "", kOutputNotWrittenStyle);
    return;
  }
  // Only rows the table would keep: a marker ("???", "?") read back would be
  // taken for a name.
  for (uint16_t k = 0; k < row_count_; ++k) {
    const records::TransformRow& row = rows_[k];
    if (!Storable(row)) continue;
    stream_.WriteString(dataset::TransformLine(row, conver_.decimal_separator()));
    stream_.WriteString("\r\n");
  }
  // CloseOutputFile returns true on failure, so an error found only on closing is still reported.
  if (output_.CloseOutputFile()) ansm_.MessageWindow(kOutputNotWritten, "", kOutputNotWrittenStyle);
}

void TransformScreen::Store() {
  records::WorkArea& area = definition_.Get();
  chaine_.FirstRecord(area.TransformTable);
  // Rows that cannot be computed, and empty rows between the others, are
  // left out; the rows below them are kept.
  for (uint16_t k = 0; k < row_count_; ++k) {
    if (!Storable(rows_[k])) continue;
    // The window has to hold the row before NextRecord moves on, since moving on is what writes it
    // to the current record.
    area.transform_row_window = rows_[k];
    chaine_.NextRecord(area.TransformTable);
  }
  // The terminating item, written by the next walk.
  area.transform_row_window = records::TransformRow{};
  ansm_.EndScreen();
  // Compiling comes first because the values are computed from the rows just stored.
  transforms_.CompileVariables();
  transforms_.ComputeVariables();
}

// Lets every key but help through unchanged. Help is consumed by setting the key to 0 at once, so
// each early return below leaves it consumed.
void TransformScreen::Hook(uint8_t& key) {
  if (key != qv::interfaces::kHelpCode) return;
  key = 0;
  const uint16_t field = ansm_.CurrentField();
  if (field == kTitleField) {
    ansm_.MessageWindow(kTitleHelp, "", kTitleHelpStyle);
    return;
  }
  if (field == 0 || field >= kFormatLabelField) return;
  // Counted from 0 here, unlike in TakeField: with four fields per line, field 7 gives 6 % 4 = 2,
  // the operation column, hence the - 1 in the test.
  const auto column = static_cast<uint16_t>((field - 1) % definition_.Get().fields_per_line);
  if (column != kOperationColumn - 1) {
    ansm_.MessageWindow(static_cast<uint16_t>(kFirstColumnHelp + column), "", kHelpStyle);
    return;
  }
  uint16_t choice = 0;
  if (!ansm_.Menu(choice, kOperationMenuRow, kOperationMenuColumn,
                  ansm_.MessageText(kOperationMenu, "", modules::kMenuTextRoom)))
    return;
  if (choice == kOtherCodeChoice) {
    ansm_.MessageWindow(kOtherCodeHelp, "", kHelpStyle);
    return;
  }
  // Menu choices count from 0 and operation codes from 1, so the first item writes the text of
  // code 1. TakeField later turns the text back into its code.
  ansm_.SetFieldText(field, records::OperationText(static_cast<uint16_t>(choice + 1)));
  // Hands the editor a blank in place of the help key; OperationCode trims blanks at either end of
  // the text.
  key = ' ';
}

}  // namespace qv::charteditor
