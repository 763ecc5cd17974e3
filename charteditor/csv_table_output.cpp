/*
 * Each table is written inside a callback given to WriteOutput, so the rows go to the stream only
 * between its opening and closing of the file.
 */
#include "charteditor/csv_table_output.h"

namespace qv::charteditor {

namespace {
constexpr std::string_view kCsvExtension = "CSV";
}  // namespace

CsvTableOutput::CsvTableOutput(storage::Stream& stream, DataSetOutput& output,
                               workarea::WorkAreaAccess& access, workarea::QvDefinition& definition)
    : stream_(stream), output_(output), data_writer_(stream, access, definition) {}

void CsvTableOutput::WriteRows(const CsvRows& rows) {
  output_.WriteOutput(kCsvExtension, [&] {
    for (const std::vector<dataset::CsvCell>& row : rows) {
      stream_.WriteString(dataset::CsvLine(row));
      // Written after each row, the last one included, so the file ends with a line end.
      stream_.WriteString(dataset::kCsvLineEnd);
    }
  });
}

void CsvTableOutput::WriteData(const dataset::WriteSelection& selection) {
  output_.WriteOutput(kCsvExtension, [&] { data_writer_.Write(selection); });
}

}  // namespace qv::charteditor
