#include "converters/sylk_reader.h"

#include <cstring>

#include "converters/quoted_text.h"

namespace qv::converters {

namespace {

// Row and column numbers beyond what a sheet can hold stay beyond it.
constexpr uint32_t kNumberCeiling = 0x100000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

SylkReader::SylkReader(ConverterFrame& frame, const ReaderLinks& links)
    : frame_(frame), stream_(links.stream), conver_(links.conver) {}

bool SylkReader::Open(std::string_view path) {
  ended_ = false;
  type_ = 0;
  row_ = 0;
  column_ = 0;
  header_row_ = 0;
  cell_ = SheetCell{};
  return stream_.OpenInput(path);
}

void SylkReader::Close() { stream_.CloseInput(); }

void SylkReader::ReadRecord() {
  cell_ = SheetCell{};
  type_ = 0;
  const std::span<char> buffer = frame_.Line();
  if (row_records_.size() < records::kImportLineLength) {
    if (!row_records_.empty()) row_records_ += ' ';
    row_records_.append(buffer.data(), strnlen(buffer.data(), buffer.size()));
  }
  if (ended_) return;
  stream_.ReadLine(frame_.LineAddress(), records::kImportLineLength);
  if (stream_.input_error() != 0) frame_.SkipFile(kCannotOpenMessage);
  ended_ = stream_.line_terminator() == storage::kEndOfFile;
  const std::string_view line(buffer.data(), strnlen(buffer.data(), buffer.size()));
  if (line.empty()) return;
  type_ = line[0];
  if (type_ != 'B' && type_ != 'C') return;
  ReadFields(line.substr(std::min<std::size_t>(2, line.size())));
  if (type_ == 'C') {
    cell_.is_cell = true;
    cell_.row = row_;
    cell_.column = column_;
  }
}

// K takes the rest of the line, so X and Y count only before it. "Y3;X12;K5" gives row 3, column
// 12 and the value text "5".
void SylkReader::ReadFields(std::string_view fields) {
  for (std::size_t i = 0; i < fields.size();) {
    const char field = fields[i++];
    if (field == 'K') {
      ReadValue(fields.substr(i));
      return;
    }
    if (field != 'X' && field != 'Y') continue;
    uint32_t number = 0;
    // Clamping at each digit keeps the product within 32 bits: from the ceiling of 1048576, one
    // more digit gives at most 10485769.
    for (; i < fields.size() && IsDigit(fields[i]); ++i)
      number = std::min(number * 10 + static_cast<uint32_t>(fields[i] - '0'), kNumberCeiling);
    if (i < fields.size()) ++i;  // the character that ended the number
    (field == 'X' ? column_ : row_) = number;
  }
}

void SylkReader::ReadValue(std::string_view text) {
  if (const auto quoted = QuotedString(text, true)) {
    cell_.value = records::TextCell(*quoted);
    cell_.has_value = true;
    cell_.empty_text = quoted->empty();
  } else {
    const std::string field = SylkFieldText(text);
    cell_.has_value = conver_.ScanTokens(field, std::span(&cell_.value, 1)) == 1;
    // A number out of range is no value of any kind: its row is refused.
    cell_.bad_value = conver_.out_of_range();
  }
  // Numbers leave here, since a byte of their encoding may equal a blank. Text such as "AB CD"
  // becomes "AB" followed by zero bytes.
  if (!cell_.has_value || records::IsNumber(cell_.value)) return;
  // A word ends at its first blank.
  char* const blank =
      static_cast<char*>(std::memchr(cell_.value.bytes, ' ', sizeof cell_.value.bytes));
  if (blank != nullptr) std::memset(blank, 0, cell_.value.bytes + sizeof cell_.value.bytes - blank);
}

bool SylkReader::ReadHeader() {
  ColumnMap<SourceColumn>& map = frame_.column_map();
  for (;;) {
    ReadRecord();
    // A blank line also has type 0, so only both conditions together mean the end.
    if (type_ == 0 && ended_) return false;  // the text ended within the header row
    if (type_ == 'B') {
      // The first B record with a column number sizes the map; later ones leave it alone.
      if (!map.allocated() && column_ > 0) frame_.AllocateMap(map, column_);
      continue;
    }
    if (type_ != 'C') continue;
    if (!map.allocated()) frame_.AllocateMap(map, kSylkColumnsWithoutBounds);
    if (header_row_ == 0) header_row_ = cell_.row;
    if (cell_.row != header_row_) return false;
    if (!cell_.has_value || cell_.empty_text) continue;
    if (records::IsNumber(cell_.value)) frame_.RefuseHeader();
    if (!map.Contains(cell_.column)) continue;
    const std::optional<uint16_t> column = frame_.DeclareColumn(cell_.value.bytes);
    if (!column) return true;
    map.Set(cell_.column, {*column});
  }
}

void SylkReader::ReadRows() { ReadSheetRows(frame_, *this, header_row_); }

// A row is rejected once the record after its last one has been read, so
// the records kept are the rejected row's, not the one now current.
void SylkReader::EchoRejected(uint32_t, uint16_t) {
  frame_.console().Write("?? ");
  frame_.console().WriteLine(row_records_);
}

}  // namespace qv::converters
