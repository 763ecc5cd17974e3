/*
 * Imports delimited text in two passes over the file, since a column's kind depends on all its
 * cells. ReadHeader finds the delimiter and decimal separator from a sample, reads the names, runs
 * through the rows to decide the kinds, declares or matches the columns, then rewinds to just
 * after the header. ReadRows goes through the rows again and writes each into the frame's chain,
 * stepping back over rejected ones. Both passes draw records from one text buffer, which is
 * refilled block by block and drops what is already parsed.
 */
#include "converters/csv_reader.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "dataset/csv_text.h"
#include "dataset/import_dispatch.h"
#include "platform/machine/code_page.h"
#include "records/record_text.h"
#include "runtime/ascii_case.h"

namespace qv::converters {

namespace {

constexpr uint16_t kBlockSize = 2048;
// The text the delimiter is found from: the header and the first rows.
constexpr std::size_t kDelimiterSample = 8192;
constexpr std::size_t kNameLength = 8;
constexpr char kLacked = '?';

// Makes a column name of at most 8 characters: ASCII letters and digits in upper case, with a run
// of other characters between them becoming one underscore. "Unit price" gives UNIT_PRI, "2020"
// gives V2020, and a third column without usable characters gives V3.
std::string NameOf(std::string_view header, std::size_t column) {
  std::string name;
  bool gap = false;
  for (const char c : header) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 && byte < 0x80) {
      if (gap && !name.empty()) name += '_';
      gap = false;
      name += static_cast<char>(std::toupper(byte));
    } else if (c == '_' && !gap && !name.empty()) {
      name += '_';
    } else {
      gap = !name.empty() && name.back() != '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty()) return "V" + std::to_string(column);
  if (std::isdigit(static_cast<unsigned char>(name[0])) != 0) name = "V" + name;
  // The cut can leave an underscore at the end: "Country 2" becomes COUNTRY_2, then COUNTRY_, then
  // COUNTRY. The loop stops in time because the name starts with a letter.
  name.resize(std::min(name.size(), kNameLength));
  while (name.back() == '_') name.pop_back();
  return name;
}

records::DataCell NameCell(const std::string& name) { return records::TextCell(name); }

}  // namespace

std::vector<std::string> CsvVariableNames(const std::vector<std::string>& header) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string base = NameOf(header[i], i + 1);
    std::string name = base;
    // The base is shortened so that the suffix fits: a second QUANTITY becomes QUANTI_2. Suffixed
    // names enter the set as well, so a later header cannot repeat one.
    for (unsigned k = 2; taken.contains(name); ++k) {
      const std::string suffix = "_" + std::to_string(k);
      name = base.substr(0, kNameLength - suffix.size()) + suffix;
    }
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

CsvReader::CsvReader(ConverterFrame& frame, const ReaderLinks& links)
    : frame_(frame),
      files_(links.files),
      memory_(links.space.machine().memory()),
      block_(links.space.Reserve(kBlockSize)) {}

bool CsvReader::Open(std::string_view path) {
  path_ = path;
  // The counts are cleared here and not in Rewind, which runs again in the middle of the same
  // file.
  rejected_ = labels_cut_ = characters_lacked_ = 0;
  Rewind();
  return handle_ == storage::kNoHandle;
}

void CsvReader::Close() {
  if (handle_ != storage::kNoHandle) files_.CloseFile(handle_);
  handle_ = storage::kNoHandle;
  text_.clear();
  text_start_ = 0;
}

void CsvReader::Rewind() {
  Close();
  handle_ = files_.OpenFile(path_, storage::kReadOnly);
  // A failed open counts as an ended file, so ReadBlock never reads through a missing handle.
  file_ended_ = handle_ == storage::kNoHandle;
  while (text_.size() < dataset::kUtf8ByteOrderMark.size() && ReadBlock()) {
  }
  if (std::string_view(text_).starts_with(dataset::kUtf8ByteOrderMark))
    text_start_ = dataset::kUtf8ByteOrderMark.size();
}

// Appends the next block to the text; FALSE when nothing was added. A short block marks the end. A
// file that is an exact multiple of the block size needs one more read, which returns 0 bytes.
bool CsvReader::ReadBlock() {
  if (file_ended_) return false;
  const uint16_t read = files_.ReadFile(handle_, block_, kBlockSize);
  if (files_.last_error() != 0) frame_.SkipFile(kCannotOpenMessage);
  file_ended_ = read < kBlockSize;
  // The parsed text goes before the new block comes in.
  if (text_start_ > 0) {
    text_.erase(0, text_start_);
    text_start_ = 0;
  }
  const auto bytes = memory_.Bytes(block_, read);
  text_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return read > 0;
}

bool CsvReader::NextRecord() {
  for (;;) {
    // Taken anew on each turn, because ReadBlock erases and appends to the text and so invalidates
    // earlier views of it.
    const std::string_view rest = std::string_view(text_).substr(text_start_);
    // The end of the text: DOS's end-of-file character, or the file's end.
    if ((rest.empty() || rest[0] == storage::kEndOfFile) && (file_ended_ || !rest.empty()))
      return false;
    const std::size_t length = dataset::ParseCsvRecord(rest, delimiter_, file_ended_, fields_);
    // Length 0 means the record is not complete in the text held. It is parsed again from its
    // start after the next block, so a record may span blocks.
    if (length == 0) {
      ReadBlock();
      continue;
    }
    record_ = rest.substr(0, length);
    text_start_ += length;
    return true;
  }
}

// Converts UTF-8 to code page 437, one byte per character, so lengths are measured after it: the
// two bytes of "é" become one. A malformed or unmapped character becomes a question mark and is
// counted.
std::string CsvReader::InCodePage(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto lead = static_cast<unsigned char>(utf8.front());
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      utf8.remove_prefix(1);
      continue;
    }
    const platform::Utf8Character character = platform::ReadUtf8(utf8);
    const uint8_t code = character.valid ? platform::UnicodeToCp437(character.value) : 0;
    if (code == 0) ++characters_lacked_;
    text += code == 0 ? kLacked : static_cast<char>(code);
    // At least one byte is dropped, so a malformed sequence cannot stall the loop.
    utf8.remove_prefix(std::max<std::size_t>(character.length, 1));
  }
  return text;
}

bool CsvReader::ReadHeader() {
  while (text_.size() - text_start_ < kDelimiterSample && ReadBlock()) {
  }
  std::string_view sample = std::string_view(text_).substr(text_start_, kDelimiterSample);
  // Only whole lines: a cut record would count against its delimiter.
  if (!file_ended_ && sample.find_last_of('\n') != std::string_view::npos)
    sample = sample.substr(0, sample.find_last_of('\n') + 1);
  const bool tabs = runtime::AsciiUpper(records::FieldText(frame_.Record().extension)) == "TSV";
  // Both separators are settled before the first NextRecord, which parses with the delimiter and
  // may refill the text that the sample points into.
  delimiter_ = dataset::FindCsvDelimiter(sample, tabs ? '\t' : ',');
  decimal_separator_ = dataset::FindDecimalSeparator(sample, delimiter_);

  if (!NextRecord() || RecordIsBlank()) frame_.RefuseHeader();
  // The names are copied out because DecideKinds parses the following records into the same
  // fields.
  header_.clear();
  for (const std::string_view name : fields_) header_.push_back(InCodePage(name));
  DecideKinds();

  const std::vector<std::string> names = CsvVariableNames(header_);
  // Column number 0 marks a source column that is not imported; a later file's column keeps it
  // when no earlier file declared the name.
  columns_.assign(names.size(), 0);
  for (std::size_t s = 0; s < names.size(); ++s) {
    const records::DataCell cell = NameCell(names[s]);
    if (frame_.first_file()) {
      columns_[s] = frame_.AddColumn(cell.bytes, numeric_[s] ? '#' : '@');
      // A mere change of case is not reported: "price" becomes PRICE silently, while "Unit price"
      // is announced as UNIT_PRI.
      if (names[s] != runtime::AsciiUpper(header_[s]))
        frame_.message().ShowMessageWith(kRenamedMessage,
                                         names[s] + " is the column \"" + header_[s] + "\"");
      continue;
    }
    const uint16_t position = frame_.FindColumn(cell.bytes);
    if (position == 0) continue;
    // A kind the fields declared holds for every file.
    const char declared = frame_.DeclaredKind(position);
    if (declared != 0) numeric_[s] = declared == '#';
    columns_[s] = frame_.AcceptColumn(position);
  }
  // DecideKinds has read to the end of the text, so the file is opened again and the header passed
  // over, leaving ReadRows at the first row.
  Rewind();
  NextRecord();  // the header, read already
  return false;
}

void CsvReader::DecideKinds() {
  const std::size_t count = header_.size();
  std::vector<bool> numbers(count, false), texts(count, false);
  while (NextRecord()) {
    if (fields_.size() != count) continue;  // a row that is rejected
    for (std::size_t s = 0; s < count; ++s) {
      if (texts[s]) continue;
      const dataset::CsvCellKind kind = dataset::KindOfCsvCell(fields_[s], decimal_separator_);
      if (kind == dataset::CsvCellKind::kNumber) numbers[s] = true;
      if (kind == dataset::CsvCellKind::kText) texts[s] = true;
    }
  }
  numeric_.assign(count, false);
  numbers_only_.assign(count, false);
  for (std::size_t s = 0; s < count; ++s) {
    // Cells 12 and 7 make a numeric column; 12 and a text make a label column. Without any number
    // the column is a label too, though numbers_only_ stays true because it records just the
    // absence of texts.
    numeric_[s] = numbers[s] && !texts[s];
    numbers_only_[s] = !texts[s];
  }
}

// Writes what the row and header have in common, even when the field counts differ, and leaves the
// rejection to FinishRow: two fields under three names fill two cells, then the row is refused
// with code 1.
void CsvReader::ReadRow() {
  const bool field_per_column = fields_.size() == header_.size();
  bool complete = field_per_column;
  const std::size_t count = std::min(fields_.size(), header_.size());
  for (std::size_t s = 0; s < count; ++s) {
    const uint16_t column = columns_[s];
    if (column == 0) continue;
    const std::string_view field = fields_[s];
    // A kind declared by an earlier file can make a column numeric although this file has texts in
    // it. numbers_only_ is then false, and its cells take the reading that does not presume a
    // number.
    if (numeric_[s]) {
      // A missing number, a text or a number out of range rejects the row.
      // The first reading read the kinds of the cells of such a row.
      const std::optional<float> number =
          field_per_column && numbers_only_[s]
              ? dataset::KnownCsvCellNumber(field, decimal_separator_)
              : dataset::CsvCellNumber(field, decimal_separator_);
      if (number)
        frame_.WriteCell(column, records::NumberCell(*number));
      else
        complete = false;
      continue;
    }
    const std::string label = InCodePage(field);
    if (label.size() > sizeof(records::DataCell)) ++labels_cut_;
    frame_.WriteCell(column, records::TextCell(label));
  }
  frame_.FinishRow(complete);
}

void CsvReader::ReadRows() {
  // Room is checked first, so a full chain ends the import before another record is parsed.
  while (frame_.RoomForRow() && NextRecord()) {
    if (RecordIsBlank()) continue;
    // Moves the chain, not the text: the row needs a current observation before its cells can be
    // written.
    frame_.NextRecord();
    // What a rejected row cut or could not map is not in the data set.
    const uint32_t labels_cut = labels_cut_, characters_lacked = characters_lacked_;
    try {
      ReadRow();
      // Reached when FinishRow did not throw, so rejected rows are not counted as observations.
      frame_.AddObservations(1);
    } catch (const RowRejected& rejection) {
      labels_cut_ = labels_cut;
      characters_lacked_ = characters_lacked;
      // Rows dropped by a relation, code 2, are neither echoed nor counted here.
      if (rejection.code == kStructuralFault) {
        // The record without its line end; line ends in its fields as blanks.
        std::string echo(record_.substr(0, record_.find_last_not_of("\r\n") + 1));
        std::replace(echo.begin(), echo.end(), '\r', ' ');
        std::replace(echo.begin(), echo.end(), '\n', ' ');
        frame_.console().Write("?? ");
        frame_.console().WriteLine(echo);
        ++rejected_;
      }
      // Steps back for either code, so the next row overwrites the rejected one and the accepted
      // rows stay contiguous.
      frame_.PreviousRecord();
    }
  }
  text::Message& message = frame_.message();
  // The totals appear once the rows are done. A read failure leaves through FileSkipped, which is
  // not caught here, and passes them by.
  if (rejected_ > 0) message.ShowMessageWith(kRowsRejectedMessage, std::to_string(rejected_));
  if (labels_cut_ > 0) message.ShowMessageWith(kLabelsCutMessage, std::to_string(labels_cut_));
  if (characters_lacked_ > 0)
    message.ShowMessageWith(kCharactersLackedMessage, std::to_string(characters_lacked_));
}

}  // namespace qv::converters
