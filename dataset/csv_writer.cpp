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
    if (cells[i].number)
      AppendCsvNumber(line, cells[i].value);
    else
      line += CsvField(Utf8Of(cells[i].text), kDelimiter);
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
  std::vector<CsvCell> names;
  for (const uint16_t entry : selection.variables) {
    access_.SelectVariable(entry);
    names.push_back(CsvText(records::FieldText(descriptor.name)));
    columns.push_back({descriptor.number, descriptor.label != 0});
  }
  stream_.WriteString(CsvLine(names));
  stream_.WriteString(kCsvLineEnd);
  // Each line is put together, then written at once.
  std::string line;
  for (const uint16_t observation : selection.observations) {
    access_.SelectObservation(observation);
    line.clear();
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (k > 0) line += kDelimiter;
      const text::Token cell = access_.CellOf(columns[k].value_number);
      if (columns[k].label)
        line += CsvField(Utf8Of(records::TextOf(cell)), kDelimiter);
      else
        AppendCsvNumber(line, records::RealOf(cell));
    }
    line += kCsvLineEnd;
    stream_.WriteString(line);
  }
}

}  // namespace qv::dataset
