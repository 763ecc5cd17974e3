// Tables written as CSV files (dataset/csv_writer.h) from the screens that
// show them: the data table, the regression's statistics page and its
// table of replications. The name is asked for as F2 asks for a data set's
// (".CSV" added to a name without an extension), with the same question
// before a file is replaced and the same replace: DataSetOutput's
// WriteOutput (OpenOutputFile, then CloseOutputFile), so the old file stays
// as it was until the new one is complete. Message 93 when the file cannot
// be written.
#pragma once

#include <vector>

#include "charteditor/data_set_output.h"
#include "dataset/csv_writer.h"
#include "dataset/data_set_writer.h"
#include "storage/stream.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

// The command that writes a screen's table: Shift-F2.
inline constexpr uint16_t kWriteCsvCommand = 12;

using CsvRows = std::vector<std::vector<dataset::CsvCell>>;

class CsvTableOutput {
 public:
  CsvTableOutput(storage::Stream& stream, DataSetOutput& output, workarea::WorkAreaAccess& access,
                 workarea::QvDefinition& definition);

  // Ends the screen, asks for the name and writes the rows (the first one
  // the header); the caller shows its screen again.
  void WriteRows(const CsvRows& rows);
  // The same for the variables and observations of the selection, derived
  // variables with their values.
  void WriteData(const dataset::WriteSelection& selection);

 private:
  storage::Stream& stream_;
  DataSetOutput& output_;
  dataset::CsvDataWriter data_writer_;
};

}  // namespace qv::charteditor
