#include "modules/chart_libraries.h"

#include "interfaces/ansm_library.h"
#include "interfaces/link_module.h"

namespace qv::modules {

ChartLibraries::ChartLibraries(platform::ImageSpace& space)
    : machine_(space.machine()),
      memory_(space.machine().memory()),
      text_(space.Reserve(kChartTextRoom)),
      name_(space.Reserve(8)),
      extension_(space.Reserve(4)) {}

platform::FarPtr ChartLibraries::SlotProcedure(uint16_t slot) {
  if (!linked()) throw platform::MachineFault("a chart library stub called before LinkChar");
  return memory_.Pointer(SlotAddress(entry_, slot));
}

void ChartLibraries::ShowChart() { Call<NoArguments>(kShowChartSlot); }

void ChartLibraries::Scale(platform::FarPtr axis, float smallest, float largest) {
  Call<ScaleProcedure>(kScaleSlot, axis, smallest, largest);
}

void ChartLibraries::SetText(platform::FarPtr field, std::string_view text) {
  PutOpenArray(memory_, text_, kChartTextRoom, text.substr(0, kChartTextRoom - 1));
  Call<SetTextProcedure>(kSetTextSlot, field, text_, static_cast<uint16_t>(kChartTextRoom - 1));
}

void ChartLibraries::Prepare(platform::FarPtr settings) {
  Call<SettingsProcedure>(kPrepareSlot, settings);
}

void ChartLibraries::ReleaseRecord(platform::FarPtr settings) {
  Call<SettingsProcedure>(kReleaseRecordSlot, settings);
}

void ChartLibraries::DefaultFormat(platform::FarPtr format_field) {
  Call<FormatProcedure>(kDefaultFormatSlot, format_field);
}

void ChartLibraries::NewFormat(platform::FarPtr format_field) {
  Call<FormatProcedure>(kNewFormatSlot, format_field);
}

void ChartLibraries::ReleaseFormat(platform::FarPtr format_field) {
  Call<FormatProcedure>(kReleaseFormatSlot, format_field);
}

void ChartLibraries::NameFormat(std::string_view name, std::string_view extension) {
  PutOpenArray(memory_, name_, 8, name);
  PutOpenArray(memory_, extension_, 4, extension);
  Call<NameFormatProcedure>(kNameFormatSlot, name_, extension_);
}

bool ChartLibraries::LoadFormat(platform::FarPtr format_field) {
  return Call<LoadFormatProcedure>(kLoadFormatSlot, format_field) != 0;
}

}  // namespace qv::modules
