/*
 * Builds comma-separated lines in a string, converting texts from code page 437 to UTF-8 on the
 * way. CsvLine joins cells that are already in memory, and Write uses it for the header. For the
 * data lines Write walks the selected observations and appends each cell straight from the work
 * area, through the same two append functions as CsvLine.
 */
#include "dataset/csv_writer.h"

#include <algorithm>

#include "dataset/csv_text.h"
#include "platform/machine/code_page.h"
#include "records/record_text.h"

namespace qv::dataset {

namespace {

constexpr char kDelimiter = ',';

// Appends the label (in code page 437) to the line as a field in UTF-8;
// `utf8` is room for the text of a label that is not ASCII.
void AppendLabel(std::string& line, std::string_view code_page_text, std::string& utf8) {
  std::string_view text = code_page_text;
  // A label of bytes below 0x80 reads the same in both encodings and is appended without a copy.
  // One higher byte sends the whole label through `utf8`: 0x81 becomes U+00FC, the two bytes C3
  // BC.
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<uint8_t>(c) >= 0x80; })) {
    utf8.clear();
    for (const char c : code_page_text) {
      const auto byte = static_cast<uint8_t>(c);
      if (byte < 0x80)
        utf8 += c;
      else
        platform::AppendUtf8(utf8, platform::Cp437ToUnicode(byte));
    }
    text = utf8;
  }
  AppendCsvField(line, text, kDelimiter);
}

}  // namespace

std::string CsvLine(const std::vector<CsvCell>& cells) {
  std::string line, utf8;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += kDelimiter;
    if (cells[i].number)
      AppendCsvNumber(line, cells[i].value);
    else
      AppendLabel(line, cells[i].text, utf8);
  }
  return line;
}

CsvDataWriter::CsvDataWriter(storage::Stream& stream, workarea::WorkAreaAccess& access,
                             workarea::QvDefinition& definition)
    : stream_(stream), access_(access), definition_(definition) {}

void CsvDataWriter::Write(const WriteSelection& selection) {
  // A reference to the window, not a copy: SelectVariable has to come before each read of it.
  const records::VariableDescriptor& descriptor = definition_.Get().DescriptorWindow;
  struct Column {
    uint16_t value_number;
    bool label;
  };
  std::vector<Column> columns;
  std::vector<CsvCell> names;
  for (const uint16_t entry : selection.variables) {
    access_.SelectVariable(entry);
    names.push_back(CsvText(records::FieldText(descriptor.name)));
    columns.push_back({descriptor.number, descriptor.label != 0});
  }
  stream_.WriteString(CsvLine(names));
  stream_.WriteString(kCsvLineEnd);
  // Each line is put together, then written at once.
  std::string line, utf8;
  for (const uint16_t observation : selection.observations) {
    access_.SelectObservation(observation);
    line.clear();
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (k > 0) line += kDelimiter;
      // Cells are found by the variable's number, kept from its descriptor, not by its entry in
      // the selection.
      const text::Token cell = access_.CellOf(columns[k].value_number);
      if (columns[k].label)
        AppendLabel(line, records::TextOf(cell), utf8);
      else
        AppendCsvNumber(line, records::RealOf(cell));
    }
    line += kCsvLineEnd;
    stream_.WriteString(line);
  }
}

}  // namespace qv::dataset
