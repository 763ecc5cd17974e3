/*
 * Builds the image of an export program that writes the loaded data set to standard output in one
 * of two formats. The loader block supplies the message table and the work area; Enter checks that
 * there is something to write, switches to the root process, runs the writer for its format and
 * halts with status 0 or 1. The write methods return true on failure, and Halt does not return, so
 * a failed check ends the run where it stands.
 */
#include "programs/qv_export/qv_export.h"

#include "charteditor/variable_transforms.h"
#include "dataset/csv_writer.h"
#include "dataset/data_set_writer.h"
#include "modules/block_stores.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/qv_link.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::programs {
namespace {

constexpr uint16_t kImageParagraphs = 0x0800;
constexpr uint8_t kFailureExitCode = 1;
constexpr uint16_t kNothingLoaded = 27;
constexpr uint16_t kNotWritten = 93;
// Standard output: the console device, which DOS handle 1 writes to.
constexpr std::string_view kStandardOutput = "CON";

class QvExport : public platform::ProgramImage {
 public:
  QvExport(platform::ImageSpace& space, ExportFormat format)
      : format_(format),
        memory_(space.machine().memory()),
        core_(space),
        conver_(core_.console),
        stores_(space, core_),
        definition_(space.machine(), core_.storage),
        access_(
            space.machine().memory(), stores_.escalier, definition_, core_.termination,
            [this](uint16_t n, std::string_view text) { core_.message.ShowMessageWith(n, text); }),
        writer_(space.machine().memory(), core_.stream, stores_.chaine, conver_, access_,
                definition_),
        csv_writer_(core_.stream, access_, definition_),
        loader_(space, core_.console, core_.termination),
        link_(space, loader_, core_.console, core_.termination),
        transforms_(
            space.machine().memory(), stores_.escalier, stores_.chaine, core_.storage,
            core_.console, core_.termination, definition_, access_, link_,
            [this](uint16_t n, std::string_view text) { core_.message.ShowMessageWith(n, text); }) {
  }

  void Enter(platform::Registers&) override {
    const records::LoaderBlock& block = core_.deceiver.Block();
    // Set first, because the refusal below already shows a message from it.
    core_.message.set_table(block.message_table);
    definition_.set_work_area(block.work_area);
    // The nil test comes first: Get() is reached only once there is a work area behind it.
    if (definition_.work_area().IsNil() || definition_.Get().VariableCount == 0 ||
        definition_.Get().ObservationCount == 0) {
      core_.message.ShowMessage(kNothingLoaded);
      core_.termination.Halt(kFailureExitCode);
    }
    // The stores' swap files belong to the root loader.
    core_.deceiver.SwitchToRoot();
    if (format_ == ExportFormat::kDataSet ? Write(dataset::BaseSelection(definition_.Get()))
                                          : WriteCsv()) {
      core_.message.ShowMessage(kNotWritten);
      core_.termination.Halt(kFailureExitCode);
    }
    core_.termination.Halt(0);
  }

 private:
  // TRUE when standard output cannot be written.
  bool Write(const dataset::WriteSelection& selection) {
    return writer_.WriteDataSet(kStandardOutput, selection);
  }
  // The derived variables are computed, as the chart editor computes them,
  // and written with their values after the base variables.
  bool WriteCsv() {
    // Set before compiling, since transforms_ reaches the loader through link_.
    loader_.SetGetPath([this](std::string_view name, std::string_view extension) {
      return core_.deceiver.PathSearch(name, extension);
    });
    transforms_.CompileVariables();
    transforms_.ComputeVariables();
    // A failed open returns at once, so nothing is written or closed.
    if (core_.stream.OpenOutput(kStandardOutput)) return true;
    csv_writer_.Write(dataset::ListSelection(memory_, definition_.Get()));
    // Once the output is open, closing it decides the result.
    return core_.stream.CloseOutput();
  }

  const ExportFormat format_;
  platform::Memory& memory_;
  // Members are built in this order, and later ones are given references to earlier ones: core_
  // must come before the stores and writers, loader_ before link_, and link_ before transforms_.
  modules::ProgramCore core_;
  text::ConverToken conver_;
  modules::BlockStores stores_;
  workarea::QvDefinition definition_;
  workarea::WorkAreaAccess access_;
  dataset::DataSetWriter writer_;
  dataset::CsvDataWriter csv_writer_;
  modules::ModuLoader loader_;
  modules::QvLink link_;
  charteditor::VariableTransforms transforms_;
};

}  // namespace

// The format is captured by value, so the factory still works after this call has returned.
platform::ImageDescription QvExportImage(ExportFormat format) {
  const bool csv = format == ExportFormat::kCsv;
  return {csv ? "QvCsvOut" : "QvExport", csv ? "QVCSVOUT.EXE" : "QVEXPORT.EXE", kImageParagraphs,
          [format](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<QvExport>(space, format);
          }};
}

}  // namespace qv::programs
