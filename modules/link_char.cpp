#include "modules/link_char.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "modules/chart_library.h"

namespace qv::modules {

LinkChar::LinkChar(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
                   runtime::Termination& termination, runtime::StorageSelector& storage, FileProcedures& files,
                   text::ConverToken& conver_token, modules::ScreenDefinition& screen_definition,
                   ANSM& ansm, LinkANSM& link_ansm, GraphicData& graphic_data,
                   GraphicLibraries& graphic_libraries, LinkGrp& link_grp,
                   ChartLibraries& chart_libraries, platform::FarPtr& chart_settings)
    : memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      storage_(storage),
      files_(files),
      conver_token_(conver_token),
      screen_definition_(screen_definition),
      ansm_(ansm),
      link_ansm_(link_ansm),
      graphic_data_(graphic_data),
      graphic_libraries_(graphic_libraries),
      link_grp_(link_grp),
      chart_libraries_(chart_libraries),
      chart_settings_(chart_settings),
      link_(space, loader, console, termination, kChartLibraryName) {
  BindImports(space);
}

void LinkChar::BindImports(platform::ImageSpace& space) {
  path_procedure_ = space.BindProcedure<PathSearchProcedure>(
      [this](platform::FarPtr name, uint16_t name_high, platform::FarPtr extension,
             uint16_t extension_high, platform::FarPtr path, uint16_t path_high) {
        const std::string found =
            path_search_ ? path_search_(memory_.String(name, name_high + 1u),
                                        memory_.String(extension, extension_high + 1u))
                         : std::string();
        // A path that does not fit is as good as none.
        PutOpenArray(memory_, path, path_high + 1u, found.size() <= path_high ? found : "");
      });
  format_reals_procedure_ = space.BindProcedure<FormatRealsProcedure>(
      [this](platform::FarPtr values, uint16_t count, uint16_t width, uint16_t precision,
             platform::FarPtr text, uint16_t high) {
        std::vector<float> reals(count);
        for (uint16_t i = 0; i < count; ++i)
          reals[i] = std::bit_cast<float>(memory_.DoubleWord(values.Plus(static_cast<uint16_t>(4 * i))));
        std::vector<char> out(high + 1u, '\0');
        const uint16_t written = conver_token_.FormatReals(reals, width, precision, out);
        auto bytes = memory_.Bytes(text, high + 1u);
        std::copy(out.begin(), out.end(), bytes.begin());
        return written;
      });
  const auto loader = [this](DefinitionLoader& load) {
    return [this, &load](platform::FarPtr name, uint16_t high) {
      if (load) load(memory_.String(name, high + 1u));
    };
  };
  patterns_procedure_ = space.BindProcedure<LoadDefinitionProcedure>(loader(load_patterns_));
  printer_procedure_ = space.BindProcedure<LoadDefinitionProcedure>(loader(load_printer_));
}

platform::FarPtr LinkChar::CreateSettings() {
  platform::FarPtr record = platform::kNil;
  storage_.Allocate(record, sizeof(ChartSettings));
  if (record.IsNil()) {
    console_.WriteLine(kNoChartMemory);
    termination_.Halt(kNoChartMemoryExitCode);
  }
  memory_.Fill(record, sizeof(ChartSettings), 0);
  ChartSettings& settings = memory_.At<ChartSettings>(record);
  settings.screen_definition = screen_definition_.screen_record();
  settings.graphic_data = graphic_data_.record();
  chart_settings_ = record;
  return record;
}

void LinkChar::Link() {
  if (!link_grp_.linked()) link_grp_.Link();
  const bool loaded = link_.Load();
  chart_libraries_.set_entry(link_.entry());
  data_cell_ = link_.Slot(kChartDataCellSlot);
  settings_cell_ = link_.Slot(kChartSettingsCellSlot);
  link_.SetCellValue(kChartAnsmCellSlot, ansm_.entry());
  link_.SetCellValue(kChartScreenCellSlot, screen_definition_.screen_record());
  link_.SetCellValue(kChartStateCellSlot, link_ansm_.screen_state());
  link_.SetCellValue(kChartGrpCellSlot, graphic_libraries_.entry());
  link_.SetCellValue(kChartDataCellSlot, graphic_data_.record());

  platform::FarPtr settings = chart_settings_;
  if (loaded) {
    if (settings.IsNil()) settings = CreateSettings();
    link_.SetCellValue(kChartSettingsCellSlot, settings);
  } else {
    link_.RequireRecord(kChartSettingsCellSlot, settings, kIllegalChart);
  }
  struct Shared {
    uint16_t chart_slot, ansm_slot;
  };
  static constexpr Shared kShared[] = {
      {kChartHaltSlot, kHaltSlot},           {kChartSetVectorSlot, kSetVectorSlot},
      {kChartInstallSlot, kInstallRoutineSlot}, {kChartGetVectorSlot, kGetVectorSlot},
      {kChartLineEndSlot, kWriteLineEndSlot}, {kChartWriteStringSlot, kWriteStringSlot},
      {kChartAllocateSlot, kAllocateSlot},   {kChartDeallocateSlot, kDeallocateSlot},
      {57, kAssignSlot},                      {58, kConcatenateSlot},
      {59, kCompareSlot},                     {60, kLengthSlot},
      {61, kCopySlot},                        {62, kPositionSlot},
      {63, kDeleteSlot},                      {65, kNumberToTextSlot},
      {66, kTextToNumberSlot},
  };
  for (const Shared& shared : kShared)
    link_.Import(shared.chart_slot, link_ansm_.import(shared.ansm_slot));
  link_.Import(kChartOpenSlot, files_.open());
  link_.Import(kChartCreateSlot, files_.create());
  link_.Import(kChartCloseSlot, files_.close());
  link_.Import(kChartReadSlot, files_.read());
  link_.Import(kChartWriteSlot, files_.write());
  link_.Import(kChartDeleteSlot, files_.remove());
  link_.Import(kChartPathSlot, path_procedure_);
  link_.Import(kChartFormatRealsSlot, format_reals_procedure_);
  link_.Import(kChartPatternsSlot, patterns_procedure_);
  link_.Import(kChartPrinterSlot, printer_procedure_);
  link_.WriteDataSegment(false);
}

}  // namespace qv::modules
