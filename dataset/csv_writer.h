// CSV out: a data set, or any table a screen shows, as the CSV text that R,
// Python and spreadsheets read (dataset/csv_text.h): comma-separated fields,
// labels in UTF-8 (the package keeps them in code page 437), quoted when they
// need it, numbers as the shortest text that reads back as the same REAL,
// lines ending with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/data_set_writer.h"
#include "storage/stream.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::dataset {

inline constexpr std::string_view kCsvLineEnd = "\r\n";

// One field of a line: a text (a label or a name, in code page 437) or a number.
struct CsvCell {
  bool number = false;
  std::string text;
  float value = 0;
};
inline CsvCell CsvText(std::string_view text) { return {false, std::string(text), 0}; }
inline CsvCell CsvValue(float value) { return {true, {}, value}; }

// The line of the cells, without its line end.
std::string CsvLine(const std::vector<CsvCell>& cells);

// Writes a header of variable names and one line per observation of the
// selection to the stream's open output, derived variables with their
// values.
class CsvDataWriter {
 public:
  CsvDataWriter(storage::Stream& stream, workarea::WorkAreaAccess& access,
                workarea::QvDefinition& definition);

  void Write(const WriteSelection& selection);

 private:
  storage::Stream& stream_;
  workarea::WorkAreaAccess& access_;
  workarea::QvDefinition& definition_;
};

}  // namespace qv::dataset
