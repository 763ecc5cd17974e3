/*
 * Ties the programs, converters and libraries to the machine: each supplies a function that builds
 * its image, and AddImages hands the results to the caller's catalog one after another. A further
 * program needs its header included here and an Add call of its own.
 */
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

namespace host {

void AddImages(platform::ImageCatalog& catalog) {
  // The shell's program file; each run provides the shell itself, on its
  // own display and drives.
  catalog.Add(platform::command::CommandImage({}));
  // This library receives the catalog itself and does its own adding, so it is not limited to one
  // image.
  libraries::tamsolin::AddImages(catalog);
  catalog.Add(libraries::kenstrel::KenstrelImage());
  catalog.Add(libraries::plotvane::PlotvaneImage());
  catalog.Add(qv::programs::QvTransfImage());
  catalog.Add(qv::programs::QvTerminationImage());
  catalog.Add(qv::programs::QvInitiateImage());
  catalog.Add(qv::programs::QvGraphImage());
  // One builder serves both export programs; the format makes them two separate images.
  catalog.Add(qv::programs::QvExportImage(qv::programs::ExportFormat::kDataSet));
  catalog.Add(qv::programs::QvExportImage(qv::programs::ExportFormat::kCsv));
  catalog.Add(qv::programs::QvRegresImage());
  catalog.Add(qv::converters::QvDifImage());
  catalog.Add(qv::converters::QvWksImage());
  catalog.Add(qv::converters::QvDbfImage());
  catalog.Add(qv::converters::QvSylkImage());
  catalog.Add(qv::converters::QvCsvImage());
}

}  // namespace host
