// Whole runs of programs that draw charts: the root loader with the
// headless display, the three libraries (ANSM.RLM, GRP.RLM, QVCHART.RLM),
// the package's run files (Graphics.GRP, Chart.PRN, the font), the
// termination program, and a start-up program whose body the test gives.
// The body gets the modules a chart program links, in import order, with
// the definition loader wired to the chart library's imports.
#pragma once

#include <bit>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "definitions/grp_def_loader.h"
#include "interfaces/chart_library.h"
#include "libraries/kenstrel/kenstrel.h"
#include "libraries/plotvane/plotvane.h"
#include "libraries/tamsolin/tamsolin.h"
#include "modules/ansm.h"
#include "modules/block_stores.h"
#include "modules/chart_libraries.h"
#include "modules/chart_links.h"
#include "modules/file_procedures.h"
#include "modules/graphic_data.h"
#include "modules/graphic_libraries.h"
#include "modules/link_ansm.h"
#include "modules/link_char.h"
#include "modules/link_grp.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/screen_definition.h"
#include "programs/qv_termination/qv_termination.h"
#include "support/run_harness.h"
#include "text/conver_token.h"
#include "workarea/chart_definition.h"

namespace qv::charts::testing {

namespace m = qv::modules;
using platform::FarPtr;

struct ChartProgram {
  explicit ChartProgram(platform::ImageSpace& image)
      : space(image),
        core(image),
        stores(image, core),
        loader(image, core.console, core.termination),
        links(image, core, stores, loader, screen_definition, chart_definition.pointer()),
        conver_token(links.conver_token),
        ansm(links.ansm),
        link_ansm(links.link_ansm),
        file_procedures(links.file_procedures),
        graphic_data(links.graphic_data),
        graphic_libraries(links.graphic_libraries),
        link_grp(links.link_grp),
        chart_libraries(links.chart_libraries),
        link_char(links.link_char),
        grp_def_loader(image, core.console, core.termination, core.storage, core.stream,
                       graphic_data) {
    grp_def_loader.SetGetPath([this](std::string_view name, std::string_view extension) {
      return core.deceiver.PathSearch(name, extension);
    });
    link_char.SetDefinitionLoaders(
        [this](const std::string& name) { grp_def_loader.LoadGraphicPatterns(name); },
        [this](const std::string& name) { grp_def_loader.LoadPrinterDefinition(name); });
  }

  platform::Memory& memory() { return space.machine().memory(); }
  FarPtr settings() const { return chart_definition.chart_settings(); }
  qv::interfaces::GraphicDataRecord& graphic_data_record() {
    return memory().At<qv::interfaces::GraphicDataRecord>(graphic_data.record());
  }

  // Links the three libraries and loads the shipped definition files, as the
  // chart editor's start-up does.
  void LinkAndLoad() {
    link_char.Link();
    grp_def_loader.LoadGraphicPatterns("Graphics.GRP");
    const std::string printer = core.deceiver.PathSearch("Chart", ".PRN");
    if (!printer.empty()) grp_def_loader.LoadPrinterDefinition(printer);
  }

  // Links and loads, then prepares the chart records with the default
  // format, as the chart preparation does before it fills them.
  void PrepareDefaultChart() {
    LinkAndLoad();
    chart_libraries.Prepare(settings());
    chart_libraries.NewFormat(format_field());
    chart_libraries.DefaultFormat(format_field());
  }
  // Releases both records, as the chart preparation does at its end.
  void ReleaseChart() {
    chart_libraries.ReleaseRecord(settings());
    chart_libraries.ReleaseFormat(format_field());
  }

  // A REAL array on the heap, as the chart preparation builds it.
  FarPtr Reals(const std::vector<float>& values) {
    FarPtr at = platform::kNil;
    core.storage.Allocate(at, static_cast<uint16_t>(4 * values.size()));
    for (size_t i = 0; i < values.size(); ++i)
      memory().SetDoubleWord(at.Plus(static_cast<uint16_t>(4 * i)),
                             std::bit_cast<uint32_t>(values[i]));
    return at;
  }
  FarPtr Counts(const std::vector<uint16_t>& counts) {
    FarPtr at = platform::kNil;
    core.storage.Allocate(at, static_cast<uint16_t>(2 * counts.size()));
    for (size_t i = 0; i < counts.size(); ++i)
      memory().SetWord(at.Plus(static_cast<uint16_t>(2 * i)), counts[i]);
    return at;
  }

  qv::interfaces::ChartRecord& record() {
    return memory().At<qv::interfaces::ChartRecord>(
        memory().At<qv::interfaces::ChartSettings>(settings()).chart_record);
  }
  qv::interfaces::ChartFormat& format() {
    return memory().At<qv::interfaces::ChartFormat>(
        memory().At<qv::interfaces::ChartSettings>(settings()).chart_format);
  }
  FarPtr format_field() {
    return settings().Plus(offsetof(qv::interfaces::ChartSettings, chart_format));
  }
  FarPtr record_field(size_t offset) {
    return memory()
        .At<qv::interfaces::ChartSettings>(settings())
        .chart_record.Plus(static_cast<uint16_t>(offset));
  }
  FarPtr format_address(size_t offset) {
    return memory()
        .At<qv::interfaces::ChartSettings>(settings())
        .chart_format.Plus(static_cast<uint16_t>(offset));
  }

  platform::ImageSpace& space;
  m::ProgramCore core;
  m::BlockStores stores;
  m::ModuLoader loader;
  modules::ScreenDefinition screen_definition;
  workarea::ChartDefinition chart_definition;
  m::ChartLinks links;
  text::ConverToken& conver_token;
  m::ANSM& ansm;
  m::LinkANSM& link_ansm;
  m::FileProcedures& file_procedures;
  m::GraphicData& graphic_data;
  m::GraphicLibraries& graphic_libraries;
  m::LinkGrp& link_grp;
  m::ChartLibraries& chart_libraries;
  m::LinkChar& link_char;
  definitions::GrpDefLoader grp_def_loader;
};

using ChartBody = std::function<void(ChartProgram&)>;

class ChartProgramImage : public platform::ProgramImage {
 public:
  ChartProgramImage(platform::ImageSpace& space, ChartBody body)
      : program_(space), body_(std::move(body)) {}
  void Enter(platform::Registers&) override { body_(program_); }

 private:
  ChartProgram program_;
  ChartBody body_;
};

inline platform::ImageDescription ChartProgramDescription(const std::string& name,
                                                          const std::string& file_name,
                                                          ChartBody body) {
  return {name, file_name, 0x1000,
          [body](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<ChartProgramImage>(space, body);
          }};
}

// The catalog and run files of a chart run.
inline void AddChartRun(test_support::RunHarness& harness) {
  libraries::tamsolin::AddImages(harness.catalog());
  harness.catalog().Add(libraries::kenstrel::KenstrelImage());
  harness.catalog().Add(libraries::plotvane::PlotvaneImage());
  harness.catalog().Add(programs::QvTerminationImage());
  std::filesystem::copy(
      std::filesystem::path(QUORVEX_SOURCE_DIR) / "files", harness.program_directory(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace qv::charts::testing
