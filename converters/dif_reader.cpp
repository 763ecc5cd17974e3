#include "converters/dif_reader.h"

#include <array>
#include <cstring>

#include "converters/quoted_text.h"

namespace qv::converters {

namespace {

constexpr std::string_view kEndOfTuple = "-1,0";
constexpr std::array<std::string_view, 4> kHeaderItems = {"TABLE", "TUPLES", "VECTORS", "DATA"};

std::string_view TextOf(std::span<char> line) {
  return std::string_view(line.data(), strnlen(line.data(), line.size()));
}

}  // namespace

DifReader::DifReader(ConverterFrame& frame, const ReaderLinks& links)
    : frame_(frame), stream_(links.stream), conver_(links.conver) {}

bool DifReader::Open(std::string_view path) {
  ended_ = false;
  vectors_ = 0;
  return stream_.OpenInput(path);
}

void DifReader::Close() { stream_.CloseInput(); }

bool DifReader::NextLine() {
  if (ended_) return false;
  stream_.ReadLine(frame_.LineAddress(), records::kImportLineLength);
  if (stream_.input_error() != 0) frame_.SkipFile(kCannotOpenMessage);
  ended_ = stream_.line_terminator() == storage::kEndOfFile;
  return !(ended_ && frame_.Line()[0] == '\0');
}

bool DifReader::LineIs(std::string_view keyword) { return TextOf(frame_.Line()) == keyword; }

bool DifReader::SkipToBot() {
  while (!LineIs("BOT"))
    if (!NextLine()) return false;
  return true;
}

DifReader::Value DifReader::ReadValue() {
  Value value;
  std::span<char> line = frame_.Line();
  if (line[0] == '0') {
    line[0] = ' ';
    if (line[1] != '\0') line[1] = ' ';
    if (conver_.ScanTokens(line, std::span(&value.token, 1)) != 1) return value;
    value.valid = NextLine() && LineIs("V");
    return value;
  }
  value.text = true;
  if (!NextLine()) return value;
  if (const auto quoted = QuotedString(TextOf(line), false)) {
    value.token = records::TextCell(*quoted);
    value.valid = true;
  } else {
    value.valid = conver_.ScanTokens(line, std::span(&value.token, 1)) == 1;
  }
  return value;
}

bool DifReader::ReadHeader() {
  ColumnMap<SourceColumn>& map = frame_.column_map();
  for (;;) {
    if (!NextLine()) frame_.RefuseHeader();
    if (LineIs(kEndOfTuple)) break;
    bool item = false;
    for (std::string_view keyword : kHeaderItems) item = item || LineIs(keyword);
    if (!item) continue;
    const bool vectors = LineIs("VECTORS");
    if (!NextLine()) frame_.RefuseHeader();
    std::array<int16_t, 2> counts{};
    if (conver_.ScanIntegers(frame_.Line(), counts) != 2 || counts[0] != 0) frame_.RefuseHeader();
    if (vectors) {
      if (counts[1] < 1) frame_.RefuseHeader();
      vectors_ = static_cast<uint32_t>(counts[1]);
      frame_.AllocateMap(map, vectors_);
    }
  }
  if (vectors_ == 0 || !SkipToBot()) frame_.RefuseHeader();

  uint32_t source = 0;
  for (;;) {
    if (!NextLine()) frame_.RefuseHeader();
    if (LineIs(kEndOfTuple)) return false;
    const Value value = ReadValue();
    if (!value.valid) frame_.RefuseHeader();
    ++source;
    // An empty string names no column: that vector is not imported.
    if (value.text && workarea::IsEmptyCell(value.token)) continue;
    if (records::IsNumber(value.token)) frame_.RefuseHeader();
    if (source > vectors_) continue;
    const std::optional<uint16_t> column = frame_.DeclareColumn(value.token.bytes);
    if (!column) return true;
    map.Set(source, {*column});
  }
}

void DifReader::ReadRows() {
  const ColumnMap<SourceColumn>& map = frame_.column_map();
  while (frame_.RoomForRow()) {
    frame_.NextRecord();
    try {
      if (!SkipToBot()) return;
      uint32_t source = 0;
      for (;;) {
        if (!NextLine()) return;
        if (LineIs(kEndOfTuple)) break;
        const Value value = ReadValue();
        if (!value.valid) continue;
        frame_.WriteCell(map.Get(++source).column, value.token);
      }
      frame_.FinishRow(source == vectors_);
      frame_.AddObservations(1);
    } catch (const RowRejected& rejection) {
      if (rejection.code == kStructuralFault) {
        frame_.console().Write("?? ");
        frame_.console().WriteLine(TextOf(frame_.Line()));
      }
      frame_.PreviousRecord();
    }
    if (!NextLine() || LineIs("EOD")) return;
  }
}

}  // namespace qv::converters
