// QVEXPORT: writes the data set loaded by the start-up program to standard
// output in the data set file format (every base variable in column order,
// every observation), then ends the run normally. `quorvex --export FILE`
// runs it after the start-up program, so that anything the start-up can
// read or import becomes a data set file. QVCSVOUT, run by `--export FILE
// --csv`, writes it as CSV (dataset/csv_writer.h), the derived variables
// computed and written with their values after the base variables.
#pragma once

#include "platform/machine/image.h"

namespace qv::programs {

enum class ExportFormat { kDataSet, kCsv };

// The image "QvExport" in the file QVEXPORT.EXE, or "QvCsvOut" in QVCSVOUT.EXE.
platform::ImageDescription QvExportImage(ExportFormat format);

}  // namespace qv::programs
