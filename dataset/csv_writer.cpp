#include "dataset/csv_writer.h"

#include "dataset/csv_text.h"
#include "platform/machine/code_page.h"
#include "records/record_text.h"

namespace qv::dataset {

namespace {

constexpr char kDelimiter = ',';

std::string Utf8Of(std::string_view code_page_text) {
  std::string text;
  for (const char c : code_page_text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80)
      text += c;
    else
      platform::AppendUtf8(text, platform::Cp437ToUnicode(byte));
  }
  return text;
}

}  // namespace

std::string CsvLine(const std::vector<CsvCell>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += kDelimiter;
    const CsvCell& cell = cells[i];
    line += cell.number ? CsvNumberText(cell.value) : CsvField(Utf8Of(cell.text), kDelimiter);
  }
  return line;
}

CsvDataWriter::CsvDataWriter(storage::Stream& stream, workarea::WorkAreaAccess& access,
                             workarea::QvDefinition& definition)
    : stream_(stream), access_(access), definition_(definition) {}

void CsvDataWriter::Write(const WriteSelection& selection) {
  const records::VariableDescriptor& descriptor = definition_.Get().DescriptorWindow;
  struct Column {
    uint16_t value_number;
    bool label;
  };
  std::vector<Column> columns;
  std::vector<CsvCell> cells;
  for (const uint16_t entry : selection.variables) {
    access_.SelectVariable(entry);
    cells.push_back(CsvText(records::FieldText(descriptor.name)));
    columns.push_back({descriptor.number, descriptor.label != 0});
  }
  stream_.WriteString(CsvLine(cells));
  stream_.WriteString(kCsvLineEnd);
  for (const uint16_t observation : selection.observations) {
    access_.SelectObservation(observation);
    cells.clear();
    for (const Column& column : columns) {
      const text::Token cell = access_.CellOf(column.value_number);
      cells.push_back(column.label ? CsvText(records::TextOf(cell))
                                   : CsvValue(records::RealOf(cell)));
    }
    std::string line = CsvLine(cells);
    line += kCsvLineEnd;
    stream_.WriteString(line);
  }
}

}  // namespace qv::dataset
