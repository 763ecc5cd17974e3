#include "converters/dif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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
  // A last line with text but no line end sets ended_ and still returns true; the next call then
  // returns false without reading.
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
    // Blanking the type digit and the comma in place leaves just the value to scan: "0,12.5"
    // becomes "  12.5".
    line[0] = ' ';
    if (line[1] != '\0') line[1] = ' ';
    // A number out of range is no value of any kind: its tuple is refused.
    // Its "V" line is read all the same, so that the next value is in step.
    const bool scanned =
        conver_.ScanTokens(line, std::span(&value.token, 1)) == 1 && !conver_.out_of_range();
    value.valid = NextLine() && LineIs("V") && scanned;
    return value;
  }
  value.text = true;
  if (!NextLine()) return value;
  // line views the same buffer that NextLine has just refilled, so it now shows the string line.
  // Text without quotes is scanned as a token instead.
  if (const auto quoted = QuotedString(TextOf(line), false)) {
    value.token = records::TextCell(*quoted);
    value.valid = true;
  } else {
    value.valid =
        conver_.ScanTokens(line, std::span(&value.token, 1)) == 1 && !conver_.out_of_range();
  }
  return value;
}

bool DifReader::ReadHeader() {
  std::optional<uint32_t> vectors, tuples;
  for (;;) {
    if (!NextLine()) frame_.RefuseHeader();
    if (LineIs(kEndOfTuple)) break;
    bool item = false;
    for (std::string_view keyword : kHeaderItems) item = item || LineIs(keyword);
    if (!item) continue;
    // The keyword must be identified before NextLine overwrites it with the count line. TABLE and
    // DATA have no count to keep, yet their count lines are checked as well.
    std::optional<uint32_t>* count = LineIs("VECTORS")  ? &vectors
                                     : LineIs("TUPLES") ? &tuples
                                                        : nullptr;
    if (!NextLine()) frame_.RefuseHeader();
    std::array<int16_t, 2> counts{};
    if (conver_.ScanIntegers(frame_.Line(), counts) != 2 || counts[0] != 0) frame_.RefuseHeader();
    if (count != nullptr) *count = static_cast<uint32_t>(std::max<int16_t>(counts[1], 0));
  }
  if (!SkipToBot()) frame_.RefuseHeader();

  std::vector<Value> names;
  for (;;) {
    if (!NextLine()) frame_.RefuseHeader();
    if (LineIs(kEndOfTuple)) break;
    const Value value = ReadValue();
    if (!value.valid) frame_.RefuseHeader();
    // A number cannot name a column. An empty string is exempt, even where its cell tests as a
    // number, and gets column 0 below.
    if (records::IsNumber(value.token) && !(value.text && workarea::IsEmptyCell(value.token)))
      frame_.RefuseHeader();
    names.push_back(value);
  }
  // The vectors of a tuple: VECTORS, unless the file swapped the two counts
  // (TUPLES giving the names' number and VECTORS another) or gives none;
  // then the names tuple holds them.
  const auto named = static_cast<uint32_t>(names.size());
  // With 3 names, TUPLES 3 and VECTORS 10, the counts are taken as swapped and a row has 3 values;
  // with TUPLES 20 and VECTORS 5 it has 5.
  const bool swapped = tuples == named && vectors != named;
  vectors_ = vectors && !swapped ? *vectors : named;
  if (vectors_ == 0) frame_.RefuseHeader();

  // A name beyond the vectors is not read; an empty one names no column.
  std::vector<uint16_t> columns;
  for (const Value& name : names) {
    if (columns.size() == vectors_) break;
    if (name.text && workarea::IsEmptyCell(name.token)) {
      columns.push_back(0);
      continue;
    }
    const std::optional<uint16_t> column = frame_.DeclareColumn(name.token.bytes);
    if (!column) return true;
    columns.push_back(*column);
  }
  ColumnMap<SourceColumn>& map = frame_.column_map();
  frame_.AllocateMap(map, vectors_);
  for (uint32_t source = 1; source <= columns.size(); ++source)
    map.Set(source, {columns[source - 1]});
  return false;
}

void DifReader::ReadRows() {
  const ColumnMap<SourceColumn>& map = frame_.column_map();
  // The lines of the tuple read, blank-separated, for the echo of a rejected one.
  std::string tuple;
  const auto keep_line = [&] {
    if (tuple.size() >= records::kImportLineLength) return;
    if (!tuple.empty()) tuple += ' ';
    tuple += TextOf(frame_.Line());
  };
  while (frame_.RoomForRow()) {
    frame_.NextRecord();
    tuple.clear();
    try {
      if (!SkipToBot()) return;
      uint32_t source = 0;
      for (;;) {
        if (!NextLine()) return;
        if (LineIs(kEndOfTuple)) break;
        keep_line();  // the type line, before the value's scan changes it
        const Value value = ReadValue();
        keep_line();
        if (!value.valid) continue;
        frame_.WriteCell(map.Get(++source).column, value.token);
      }
      frame_.FinishRow(source == vectors_);
      frame_.AddObservations(1);
    } catch (const RowRejected& rejection) {
      if (rejection.code == kStructuralFault) {
        frame_.console().Write("?? ");
        frame_.console().WriteLine(tuple);
      }
      frame_.PreviousRecord();
    }
    if (!NextLine() || LineIs("EOD")) return;
  }
}

}  // namespace qv::converters
