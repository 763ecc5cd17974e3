/*
 * Converts the files named on the command tail into one data set, while a FormatReader parses the
 * format itself. Run finds the files and hands each to ConvertFile, which opens the reader, lets
 * ReadHeader declare columns, checks their number against the data set and then calls ReadRows.
 * The reader calls back into the frame to write cells, finish rows and count observations. The
 * import record, work area and observation chain carry over from file to file. FileSkipped gives
 * up one file, RowRejected one row, and Halt ends the program.
 */
#include "converters/converter_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "dataset/import_dispatch.h"
#include "records/record_text.h"

namespace qv::converters {

using records::ColumnNode;
using records::DataCell;

namespace {

constexpr std::size_t kLongestPath = records::kPathLength - 1;

// Lets an 8-byte name field go through WriteCell like a cell the reader parsed.
records::DataCell FieldCell(const char (&field)[8]) {
  records::DataCell cell;
  std::memcpy(cell.bytes, field, sizeof cell.bytes);
  return cell;
}

}  // namespace

ConverterFrame::ConverterFrame(platform::ImageSpace& space, runtime::Console& console,
                               runtime::Termination& termination, modules::Deceiver& deceiver,
                               runtime::StorageSelector& storage, storage::CHAINE& chaine,
                               storage::DXManager& swap_files, text::Message& message,
                               workarea::QvData& data, workarea::QvDefinition& definition,
                               dataset::DirectorySearch& search, RepeatReport repeat_report)
    : memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      deceiver_(deceiver),
      storage_(storage),
      chaine_(chaine),
      swap_files_(swap_files),
      message_(message),
      data_(data),
      definition_(definition),
      search_(search),
      repeat_report_(repeat_report),
      column_map_(memory_, storage) {
  message_.set_table(deceiver_.Block().message_table);
  // A program that ends in the middle of a file (messages 50, 66, 67, 68,
  // 84, a failed chain transfer) leaves the chain as a finished file would.
  termination_.Add([this] {
    // The flag is set between a successful Open and EndFile, so the hook touches reader and chain
    // only when a file is in progress. The hook holds this, so the frame must live until
    // termination has run.
    if (in_file_) EndFile();
  });
}

void ConverterFrame::Run(FormatReader& reader) {
  const records::LoaderBlock& block = deceiver_.Block();
  if (block.import_record.IsNil() || block.work_area.IsNil()) termination_.Halt(kFailureExitCode);
  data_.set_import_record(block.import_record);
  definition_.set_work_area(block.work_area);
  reader_ = &reader;
  // The first heap allocation would make the root loader the current process
  // anyway; switching before any file is opened keeps each file in the
  // handle table of the process that reads it.
  deceiver_.SwitchToRoot();
  // TailPath gives no value after reporting an overlong path, and an empty string for a blank
  // tail. Neither converts a file, but both still reach the ending below.
  if (const std::optional<std::string> pattern = TailPath(); pattern && !pattern->empty()) {
    // The matches are joined to the pattern's directory again: for C:\DATA\*.WKS, a match A.WKS is
    // opened as C:\DATA\A.WKS.
    const std::string directory(dataset::DirectoryPart(*pattern));
    const std::vector<std::string> names = search_.MatchingFiles(*pattern);
    if (names.empty()) message_.ShowMessageWith(kCannotOpenMessage, *pattern);
    for (const std::string& name : names) ConvertFile(directory + name);
  }
  if (Record().StayResidentHint) {
    // The start-up reads the observations from the swap file next.
    swap_files_.SendGathered();
    deceiver_.StayResident(0);
  }
  termination_.Halt(0);
}

// Takes the first word of the tail: "  A.WKS /X" gives "A.WKS".
std::optional<std::string> ConverterFrame::TailPath() {
  const records::LoaderBlock& block = deceiver_.Block();
  // The stored length is capped at the room of the array, so a larger value cannot lead the view
  // beyond it.
  std::string_view tail(block.CommandTail, std::min<std::size_t>(block.command_tail_length,
                                                                 records::kCommandTailRoom));
  const std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::string();
  tail.remove_prefix(start);
  // With neither a blank nor a carriage return, the whole rest of the tail is the path.
  tail = tail.substr(0, tail.find_first_of(" \r"));
  if (tail.size() > kLongestPath) {
    message_.ShowMessageWith(kCannotOpenMessage, tail);
    return std::nullopt;
  }
  return std::string(tail);
}

void ConverterFrame::ConvertFile(const std::string& path) {
  if (path.size() > kLongestPath) {
    message_.ShowMessageWith(kCannotOpenMessage, path);
    return;
  }
  records::ImportRecord& record = Record();
  dataset::SetCurrentPath(record, path);
  path_ = path;
  if (reader_->Open(path)) {
    message_.ShowMessageWith(kCannotOpenMessage, path);
    return;
  }
  // From here each way out has to pass EndFile; the returns above have no open file to close.
  in_file_ = true;

  const uint16_t columns_before = ColumnCount();
  // With no columns listed, this file's header defines them; otherwise DeclareColumn matches its
  // names against the list.
  first_file_columns_ = columns_before == 0;
  // Starting from the generated columns makes the count comparable with VariableCount: 2 generated
  // and 3 declared columns give 5.
  declared_count_ = record.generated_columns;
  bool refused = false;
  try {
    refused = reader_->ReadHeader();
    if (refused) message_.ShowMessageWith(kDisagreeMessage, path);
  } catch (const FileSkipped&) {
    refused = true;  // after the skip's own message
  }
  if (refused) {
    // Takes back the nodes that ReadHeader added before the refusal, so the next file finds the
    // list as this one did.
    RemoveColumnsAfter(columns_before);
    EndFile();
    return;
  }
  records::WorkArea& area = Area();
  const bool nothing_imported = declared_count_ == record.generated_columns;
  // A file that should define the columns but offers none ends the program; with columns already
  // listed, such a file is only passed over.
  if (nothing_imported && first_file_columns_) RefuseHeader();
  if (nothing_imported || (area.VariableCount != 0 && area.VariableCount != declared_count_)) {
    RemoveColumnsAfter(columns_before);
    message_.ShowMessageWith(kDisagreeMessage, path);
    EndFile();
    return;
  }
  // The first accepted file fixes the width. After a width of 5, a file that declares 4 is refused
  // by the test above.
  if (area.VariableCount == 0) area.VariableCount = declared_count_;

  name_flag_ = record.NameColumn > 0;
  extent_flag_ = record.ExtentColumn > 0;
  const bool first_file = record.observations.IsNil();
  // A first file without rows leaves the kinds to the first row of a later one.
  kinds_pending_ = first_file || (area.LabelCount == 0 && area.NumericCount == 0);
  if (first_file) {
    // A chain record is 8 bytes per column, 40 for 5 columns, so VariableCount must be settled
    // first. The chain works on current_observation, the same cells that WriteCell fills.
    chaine_.OpenChain(
        record.observations, static_cast<uint16_t>(8 * area.VariableCount),
        data_.import_record().Plus(offsetof(records::ImportRecord, current_observation)));
    if (record.observations.IsNil()) OutOfMemory();
  }
  // New rows have to follow the observations already counted from earlier files.
  MoveChainTo(area.ObservationCount);
  start_position_ = area.ObservationCount;
  // A skip during the rows ends this file only; nothing here takes back the observations it has
  // already added.
  try {
    reader_->ReadRows();
  } catch (const FileSkipped&) {
  }
  EndFile();
}

// The flag is cleared first: if moving the chain halts the program, the termination hook does not
// enter here again.
void ConverterFrame::EndFile() {
  in_file_ = false;
  reader_->Close();
  column_map_.Free();
  // A row that was begun but not counted by AddObservations is left behind this position.
  MoveChainTo(Area().ObservationCount);
}

platform::FarPtr ConverterFrame::LineAddress() {
  return data_.import_record().Plus(offsetof(records::ImportRecord, line));
}

// The span is a view of the record's line buffer, so writing through it changes the record.
std::span<char> ConverterFrame::Line() {
  const auto bytes = memory_.Bytes(LineAddress(), records::kImportLineLength);
  return {reinterpret_cast<char*>(bytes.data()), bytes.size()};
}

// Positions count from 1, and one past the end gives nil. Position 0 gives the first node, just as
// 1 does.
platform::FarPtr ConverterFrame::ColumnAt(uint16_t position) {
  platform::FarPtr at = Record().columns;
  for (uint16_t p = 1; p < position && !at.IsNil(); ++p)
    at = memory_.At<records::ColumnNode>(at).next;
  return at;
}

uint16_t ConverterFrame::ColumnCount() {
  uint16_t count = 0;
  for (platform::FarPtr at = Record().columns; !at.IsNil();
       at = memory_.At<records::ColumnNode>(at).next)
    ++count;
  return count;
}

// All 8 bytes are compared, so the padding behind a short name must be the same on both sides.
uint16_t ConverterFrame::FindColumn(const char (&name)[8]) {
  uint16_t position = 1;
  for (platform::FarPtr at = Record().columns; !at.IsNil(); ++position) {
    const records::ColumnNode& node = memory_.At<records::ColumnNode>(at);
    if (std::memcmp(node.descriptor.name, name, sizeof node.descriptor.name) == 0) return position;
    at = node.next;
  }
  return 0;
}

// 0 stands both for a missing column and for one whose kind is still open, as DeclareColumn adds
// it.
char ConverterFrame::DeclaredKind(uint16_t position) {
  const platform::FarPtr at = ColumnAt(position);
  return at.IsNil() ? 0 : memory_.At<records::ColumnNode>(at).kind;
}

// Generated columns are numbered first: with 2 of them and 3 listed columns, the new one is 6.
uint16_t ConverterFrame::AddColumn(const char (&name)[8], char kind) {
  const uint16_t count = ColumnCount();
  const uint32_t column = Record().generated_columns + count + 1u;
  // Tested before the allocation, so a column too many leaves the list unchanged.
  if (column > records::kMaxColumns) RefuseHeader();
  platform::FarPtr created;
  storage_.Allocate(created, sizeof(records::ColumnNode));
  if (created.IsNil()) OutOfMemory();
  // The zero fill also makes next nil, on which the walks along the list rely to stop.
  memory_.Fill(created, sizeof(records::ColumnNode), 0);
  records::ColumnNode& node = memory_.At<records::ColumnNode>(created);
  std::memcpy(node.descriptor.name, name, sizeof node.descriptor.name);
  node.kind = kind;
  if (count == 0) {
    Record().columns = created;
  } else {
    // The count was taken before linking, so this is the old last node, and the list keeps the
    // order of declaration.
    memory_.At<records::ColumnNode>(ColumnAt(count)).next = created;
  }
  ++declared_count_;
  return static_cast<uint16_t>(column);
}

// The column is counted even when its number is over the limit and 0 is returned. The 32-bit sum
// cannot wrap before the comparison.
uint16_t ConverterFrame::AcceptColumn(uint16_t position) {
  ++declared_count_;
  const uint32_t column = Record().generated_columns + static_cast<uint32_t>(position);
  return column <= records::kMaxColumns ? static_cast<uint16_t>(column) : 0;
}

// Three answers are possible: a column number, 0 for a source column that is not imported, and no
// value for a repeated name, after its message.
std::optional<uint16_t> ConverterFrame::DeclareColumn(const char (&name)[8]) {
  const uint16_t position = FindColumn(name);
  if (!first_file_columns_) return position == 0 ? 0 : AcceptColumn(position);
  if (position != 0) {
    if (repeat_report_ == RepeatReport::kWithPath) {
      message_.ShowMessageWith(kRepeatedMessage, path_);
    } else {
      message_.ShowMessage(kRepeatedMessage);
    }
    return std::nullopt;
  }
  return AddColumn(name, 0);
}

// Cuts the list first and then frees the loose tail, so the record does not point at freed nodes.
// A list shorter than the count is left alone.
void ConverterFrame::RemoveColumnsAfter(uint16_t count) {
  records::ImportRecord& record = Record();
  platform::FarPtr rest;
  if (count == 0) {
    rest = record.columns;
    record.columns = platform::kNil;
  } else {
    const platform::FarPtr last = ColumnAt(count);
    if (last.IsNil()) return;
    rest = memory_.At<records::ColumnNode>(last).next;
    memory_.At<records::ColumnNode>(last).next = platform::kNil;
  }
  while (!rest.IsNil()) {
    platform::FarPtr node = rest;
    // The link must be read before its node is freed.
    rest = memory_.At<records::ColumnNode>(node).next;
    storage_.Deallocate(node, sizeof(records::ColumnNode));
  }
}

void ConverterFrame::RefuseHeader() {
  message_.ShowMessage(kHeaderMessage);
  termination_.Halt(kFailureExitCode);
}

void ConverterFrame::OutOfMemory() {
  message_.ShowMessageWith(kNoMemoryMessage, path_);
  termination_.Halt(kFailureExitCode);
}

// The exception passes through the reader to ConvertFile, which catches it around ReadHeader and
// ReadRows; a call made outside these two would not be caught there.
void ConverterFrame::SkipFile(uint16_t message_number) {
  message_.ShowMessageWith(message_number, path_);
  throw FileSkipped{};
}

uint16_t ConverterFrame::position() {
  const platform::FarPtr chain = Record().observations;
  return chain.IsNil() ? 0 : memory_.At<storage::Chain>(chain).position;
}

void ConverterFrame::NextRecord() { chaine_.NextRecord(Record().observations); }

void ConverterFrame::PreviousRecord() { chaine_.PreviousRecord(Record().observations); }

// Walks one record at a time: from position 7 to target 5 it takes two steps back.
void ConverterFrame::MoveChainTo(uint16_t target) {
  const platform::FarPtr chain = Record().observations;
  if (chain.IsNil()) return;
  // The header is looked up anew for each test, because each step changes the position.
  const auto header = [&]() -> const storage::Chain& { return memory_.At<storage::Chain>(chain); };
  while (header().position > target) chaine_.PreviousRecord(chain);
  // The record count limits the way forward, so a target beyond the last record stops at the last
  // one.
  while (header().position < target && header().position < header().record_count)
    chaine_.NextRecord(chain);
}

// Column 0, a source column that is not imported, is dropped here, so a reader can pass on its
// mapping untested. Column 1 is element 0.
void ConverterFrame::WriteCell(uint16_t column, const records::DataCell& cell) {
  if (column == 0 || column > Area().VariableCount || column > records::kMaxColumns) return;
  Record().current_observation[column - 1] = records::ReadableLabel(cell);
}

// The reader calls this once the row's cells are written. The file name and extension go in before
// CheckRow, which hands the whole row to the relations.
void ConverterFrame::FinishRow(bool structure_ok) {
  records::ImportRecord& record = Record();
  if (name_flag_) {
    WriteCell(record.NameColumn, FieldCell(record.file_name));
    name_flag_ = false;
  }
  if (extent_flag_) {
    WriteCell(record.ExtentColumn, FieldCell(record.extension));
    extent_flag_ = false;
  }
  // A malformed row is turned away before DecideKinds, so it cannot settle the columns' kinds.
  if (!structure_ok) throw RowRejected{kStructuralFault};
  if (kinds_pending_) {
    DecideKinds();
    kinds_pending_ = false;
  }
  CheckRow();
}

// Generated columns count as labels, so the label count starts with them. The listed columns
// follow: with 2 generated, the first listed one reads element 2, the third column.
void ConverterFrame::DecideKinds() {
  records::ImportRecord& record = Record();
  uint16_t labels = record.generated_columns;
  uint16_t numbers = 0;
  uint16_t column = record.generated_columns;
  for (platform::FarPtr at = record.columns; !at.IsNil() && column < records::kMaxColumns;) {
    records::ColumnNode& node = memory_.At<records::ColumnNode>(at);
    const records::DataCell& cell = record.current_observation[column++];
    const workarea::KindConflict conflict = workarea::AssignKind(node, cell, labels, numbers);
    if (conflict != workarea::KindConflict::kNone) {
      message_.ShowMessageWith(conflict == workarea::KindConflict::kTextInNumeric
                                   ? kTextInNumericMessage
                                   : kNumberInLabelMessage,
                               records::FieldText(node.descriptor.name));
      termination_.Halt(kFailureExitCode);
    }
    at = node.next;
  }
  records::WorkArea& area = Area();
  // Counts that are both still 0 are taken from this row. Counts set earlier must be met, or the
  // file is skipped.
  if (area.LabelCount == 0 && area.NumericCount == 0) {
    area.LabelCount = labels;
    area.NumericCount = numbers;
  } else if (area.LabelCount != labels || area.NumericCount != numbers) {
    SkipFile(kDisagreeMessage);
  }
}

// The kinds of the whole row are checked before the first relation, because a relation is given
// all the cells and not just its own.
void ConverterFrame::CheckRow() {
  const records::ImportRecord& record = Record();
  const std::span<const records::DataCell> cells(record.current_observation);
  // Every cell must suit its column's kind: text read as a REAL, or a number
  // read as a label, would be a wrong value in the data set.
  uint16_t column = record.generated_columns;
  for (platform::FarPtr at = record.columns; !at.IsNil() && column < records::kMaxColumns;) {
    const records::ColumnNode& node = memory_.At<records::ColumnNode>(at);
    if (!workarea::FitsKind(node, cells[column++])) throw RowRejected{kStructuralFault};
    at = node.next;
  }
  // Without relations the row is accepted here, and the width test at the end does not apply.
  if (!record.RelationsPresent) return;
  column = record.generated_columns;
  for (platform::FarPtr at = record.columns; !at.IsNil();
       at = memory_.At<records::ColumnNode>(at).next) {
    if (++column > records::kMaxColumns) throw RowRejected{kStructuralFault};
    const records::ColumnNode& node = memory_.At<records::ColumnNode>(at);
    if (node.RelationCode == records::kNoRelation) continue;
    records::DataCell bad_operand{};
    const workarea::FilterResult result =
        workarea::CheckRelation(node, cells[column - 1], cells, bad_operand);
    // A bad operand ends the program, while a relation that does not hold costs only the row, with
    // the result's number as the reason.
    if (result == workarea::FilterResult::kBadOperand) {
      message_.ShowMessageWith(kBadOperandMessage, records::TextOf(bad_operand));
      termination_.Halt(kFailureExitCode);
    }
    if (result != workarea::FilterResult::kKept) throw RowRejected{static_cast<uint16_t>(result)};
  }
  // After the loop the column stands at generated plus listed columns, 2 + 3 = 5, which must be
  // the data set's width.
  if (column != Area().VariableCount) throw RowRejected{kStructuralFault};
}

void ConverterFrame::AddObservations(uint16_t count) {
  records::WorkArea& area = Area();
  // The sum is formed as an int and does not wrap at 65536 before the test. The count is stored
  // afterwards, so a halt here leaves the old one for EndFile.
  if (area.ObservationCount + count > dataset::kMaxObservations) {
    message_.ShowMessageWith(dataset::kTooManyObservationsMessage, path_);
    termination_.Halt(dataset::kConverterTooManyObservations);
  }
  area.ObservationCount = static_cast<uint16_t>(area.ObservationCount + count);
}

}  // namespace qv::converters
