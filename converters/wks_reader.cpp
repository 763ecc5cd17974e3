/*
 * Walks a binary file from record to record and gives each one a class that the callers act on.
 * The next record is found from the offset and body length of the current one, so the step is made
 * before either is overwritten. Open resets this state. ReadHeader fills the column map and moves
 * one record past the header's last cell, so that ReadRows starts on whatever follows it.
 */
#include "converters/wks_reader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "text/real_text.h"

namespace qv::converters {

namespace {

constexpr uint16_t kEofRecord = 1;
constexpr uint16_t kRangeRecord = 6;
constexpr uint16_t kIntegerRecord = 13;
constexpr uint16_t kNumberRecord = 14;
constexpr uint16_t kLabelRecord = 15;
constexpr uint16_t kFirstFormulaRecord = 16;

constexpr uint16_t kRecordHeader = 4;
constexpr uint16_t kRangeBody = 8;  // last column at 4, last row at 6
constexpr uint16_t kCellPlace = 5;  // format byte, column, row
constexpr uint16_t kLabelText = 6;  // after the alignment prefix

// The smallest body a cell record may have: 5 + 2 = 7 bytes for an integer and 5 + 8 = 13 for a
// number. A label needs 6, which leaves its text empty.
uint16_t BodyNeeded(uint16_t opcode) {
  switch (opcode) {
    case kIntegerRecord:
      return kCellPlace + 2;
    case kNumberRecord:
      return kCellPlace + 8;
    default:
      return kLabelText;
  }
}

}  // namespace

WksReader::WksReader(ConverterFrame& frame, const ReaderLinks& links)
    : frame_(frame), conver_(links.conver), window_(links.space, links.files) {}

bool WksReader::Open(std::string_view path) {
  offset_ = 0;
  body_length_ = 0;
  started_ = false;
  class_ = RecordClass::kEnd;
  range_columns_ = 0;
  header_row_ = 0;
  cell_ = SheetCell{};
  return window_.Open(path);
}

void WksReader::Close() { window_.Close(); }

void WksReader::ReadRecord() {
  // The end is final: the offset stays put and further calls change nothing until Open.
  if (started_ && class_ == RecordClass::kEnd) return;
  if (started_) offset_ += kRecordHeader + body_length_;
  started_ = true;
  cell_ = SheetCell{};
  // Set before anything is checked, so that each early return below (no header bytes, EOF, a short
  // body) reads as the end, with no cell.
  class_ = RecordClass::kEnd;
  platform::Memory& memory = frame_.memory();
  const platform::FarPtr head = window_.Bytes(offset_, kRecordHeader);
  if (head.IsNil()) return;
  const uint16_t opcode = memory.Word(head);
  body_length_ = memory.Word(head.Plus(2));
  const uint32_t body_offset = offset_ + kRecordHeader;

  if (opcode == kEofRecord) return;
  if (opcode >= kFirstFormulaRecord) {
    class_ = RecordClass::kFormula;
  } else if (opcode == kRangeRecord) {
    const platform::FarPtr body = window_.Bytes(body_offset, kRangeBody);
    if (body_length_ < kRangeBody || body.IsNil()) return;
    // Stored from 0, so a stored 7 gives 8, which is also the number of the last column counted
    // from 1, as ReadHeader compares it.
    range_columns_ = memory.Word(body.Plus(4)) + 1u;
    class_ = RecordClass::kBounds;
  } else if (opcode >= kIntegerRecord && opcode <= kLabelRecord) {
    const uint16_t needed = BodyNeeded(opcode);
    const platform::FarPtr body = window_.Bytes(body_offset, needed);
    if (body_length_ < needed || body.IsNil()) return;
    ReadCell(opcode, body, body_length_);
    class_ = RecordClass::kCell;
  } else {
    class_ = RecordClass::kOther;
  }
}

void WksReader::ReadCell(uint16_t opcode, platform::FarPtr body, uint16_t body_length) {
  platform::Memory& memory = frame_.memory();
  cell_.is_cell = true;
  cell_.has_value = true;
  // Column and row are stored from 0 and kept from 1: the stored pair 0, 0 is column 1, row 1.
  cell_.column = memory.Word(body.Plus(1)) + 1u;
  cell_.row = memory.Word(body.Plus(3)) + 1u;
  const platform::FarPtr value = body.Plus(kCellPlace);
  if (opcode == kIntegerRecord) {
    // The word is signed: 0xFFFF is -1, not 65535.
    cell_.value = records::NumberCell(static_cast<int16_t>(memory.Word(value)));
  } else if (opcode == kNumberRecord) {
    double number;
    std::memcpy(&number, memory.Bytes(value, 8).data(), 8);
    const double magnitude = std::fabs(number);
    // Too large (or not a number) for a REAL, or beyond the decimal
    // exponents of the package's numbers: the row is refused. Too small for
    // a normal REAL: 0.0.
    const float real = magnitude < FLT_MIN ? 0.0f : static_cast<float>(number);
    // The negated comparison also catches a NaN, for which every ordered comparison is false.
    if (!(magnitude <= FLT_MAX) || !text::InPackageRange(real)) {
      cell_.bad_value = true;
    } else {
      cell_.value = records::NumberCell(real);
    }
  } else {
    // The label after its prefix character, up to its NUL, the record's end
    // or what the window holds of it.
    const uint32_t text_offset = offset_ + kRecordHeader + kLabelText;
    // The subtraction cannot wrap, because ReadRecord has turned away label bodies under 6 bytes.
    // A body of 10 bytes leaves at most 4 characters.
    const uint16_t length = std::min<uint16_t>(static_cast<uint16_t>(body_length - kLabelText),
                                               window_.Available(text_offset));
    const platform::FarPtr text = length == 0 ? platform::kNil : window_.Bytes(text_offset, length);
    std::span<const char> label;
    if (!text.IsNil()) {
      const auto bytes = memory.Bytes(text, length);
      label = {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
    // A label without a token still has a value, the empty cell, so ReadSheetRows writes it
    // instead of passing it over.
    if (conver_.ScanTokens(label, std::span(&cell_.value, 1)) == 0) {
      cell_.value = records::DataCell{};
      cell_.empty_text = true;
    }
    cell_.bad_value = conver_.out_of_range();
  }
}

bool WksReader::ReadHeader() {
  ColumnMap<SourceColumn>& map = frame_.column_map();
  for (;;) {
    ReadRecord();
    // The records ran out before a cell in the range's last column closed the header row.
    if (class_ == RecordClass::kEnd) frame_.RefuseHeader();
    if (class_ == RecordClass::kBounds) {
      frame_.AllocateMap(map, range_columns_);
      continue;
    }
    // Cells before the RANGE record, or beyond its columns, name nothing.
    if (class_ != RecordClass::kCell || !map.Contains(cell_.column)) continue;
    // An empty label sets no map entry, yet it may still be the cell that closes the header row
    // below.
    if (!cell_.empty_text) {
      if (records::IsNumber(cell_.value)) frame_.RefuseHeader();
      const std::optional<uint16_t> column = frame_.DeclareColumn(cell_.value.bytes);
      if (!column) return true;
      map.Set(cell_.column, {*column});
    }
    // Only the last column closes the row; the row numbers of earlier cells are not compared.
    if (cell_.column == range_columns_) {
      header_row_ = cell_.row;
      ReadRecord();
      return false;
    }
  }
}

void WksReader::ReadRows() { ReadSheetRows(frame_, *this, header_row_); }

void WksReader::EchoRejected(uint32_t current_row, uint16_t rejected_rows) {
  runtime::Console& console = frame_.console();
  console.Write("?? ");
  // The first two numbers belong to the current record, which has already moved past the row when
  // FinishRow made the rejection.
  for (const uint32_t number : {cell_.row, cell_.column, current_row, uint32_t{rejected_rows}})
    console.WriteCardinal(number, 4);
  console.Write("  ");
  if (records::IsNumber(cell_.value)) {
    const float value = records::RealOf(cell_.value);
    char field[11];
    if (conver_.FormatReals(std::span(&value, 1), 10, 4, field) == 1) console.Write(field);
  } else {
    console.Write(records::TextOf(cell_.value));
  }
  console.WriteLn();
}

}  // namespace qv::converters
