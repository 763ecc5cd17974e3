#include "host/catalog.h"

#include "converters/converter_programs.h"
#include "libraries/kenstrel/kenstrel.h"
#include "libraries/plotvane/plotvane.h"
#include "libraries/tamsolin/tamsolin.h"
#include "platform/command/command_shell.h"
#include "programs/qv_export/qv_export.h"
#include "programs/qv_graph/qv_graph.h"
#include "programs/qv_initiate/qv_initiate.h"
#include "programs/qv_regres/qv_regres.h"
#include "programs/qv_termination/qv_termination.h"
#include "programs/qv_transf/qv_transf.h"

namespace qv::programs {

void AddImages(platform::ImageCatalog& catalog) {
  // The shell's program file; each run provides the shell itself, on its
  // own display and drives.
  catalog.Add(platform::command::CommandImage({}));
  libraries::tamsolin::AddImages(catalog);
  catalog.Add(libraries::kenstrel::KenstrelImage());
  catalog.Add(libraries::plotvane::PlotvaneImage());
  catalog.Add(QvTransfImage());
  catalog.Add(QvTerminationImage());
  catalog.Add(QvInitiateImage());
  catalog.Add(QvGraphImage());
  catalog.Add(QvExportImage(ExportFormat::kDataSet));
  catalog.Add(QvExportImage(ExportFormat::kCsv));
  catalog.Add(QvRegresImage());
  catalog.Add(converters::QvDifImage());
  catalog.Add(converters::QvWksImage());
  catalog.Add(converters::QvDbfImage());
  catalog.Add(converters::QvSylkImage());
  catalog.Add(converters::QvCsvImage());
}

}  // namespace qv::programs
