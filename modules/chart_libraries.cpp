/*
 * Reaches the chart library through its slots with typed far calls. Each procedure asks
 * SlotProcedure for the address stored in its slot and hands its arguments on. Addresses of
 * program data pass unchanged, while C++ texts are first copied into arrays reserved once at
 * construction, because the library takes far pointers. Those arrays are reused, so a new text
 * overwrites the one before.
 */
#include "modules/chart_libraries.h"

#include "interfaces/ansm_library.h"
#include "interfaces/link_module.h"

namespace qv::modules {

ChartLibraries::ChartLibraries(platform::ImageSpace& space)
    : machine_(space.machine()),
      memory_(space.machine().memory()),
      text_(space.Reserve(interfaces::kChartTextRoom)),
      name_(space.Reserve(8)),
      extension_(space.Reserve(4)) {}

platform::FarPtr ChartLibraries::SlotProcedure(uint16_t slot) {
  // Checked before the slot is read, since a nil entry gives no usable slot address. The pointer
  // is fetched anew for each call, so a later set_entry takes effect at once.
  if (!linked()) throw platform::MachineFault("a chart library stub called before LinkChar");
  return memory_.Pointer(interfaces::SlotAddress(entry_, slot));
}

void ChartLibraries::ShowChart() { Call<interfaces::NoArguments>(interfaces::kShowChartSlot); }

void ChartLibraries::Scale(platform::FarPtr axis, float smallest, float largest) {
  Call<interfaces::ScaleProcedure>(interfaces::kScaleSlot, axis, smallest, largest);
}

void ChartLibraries::SetText(platform::FarPtr field, std::string_view text) {
  // With a room of 256 at most 255 characters are copied. The call also passes 255, but as the
  // highest index of the array: a text of three characters still goes with 255.
  interfaces::PutOpenArray(memory_, text_, interfaces::kChartTextRoom,
                           text.substr(0, interfaces::kChartTextRoom - 1));
  Call<interfaces::SetTextProcedure>(interfaces::kSetTextSlot, field, text_,
                                     static_cast<uint16_t>(interfaces::kChartTextRoom - 1));
}

void ChartLibraries::Prepare(platform::FarPtr settings) {
  Call<interfaces::SettingsProcedure>(interfaces::kPrepareSlot, settings);
}

void ChartLibraries::ReleaseRecord(platform::FarPtr settings) {
  Call<interfaces::SettingsProcedure>(interfaces::kReleaseRecordSlot, settings);
}

void ChartLibraries::DefaultFormat(platform::FarPtr format_field) {
  Call<interfaces::FormatProcedure>(interfaces::kDefaultFormatSlot, format_field);
}

void ChartLibraries::NewFormat(platform::FarPtr format_field) {
  Call<interfaces::FormatProcedure>(interfaces::kNewFormatSlot, format_field);
}

void ChartLibraries::ReleaseFormat(platform::FarPtr format_field) {
  Call<interfaces::FormatProcedure>(interfaces::kReleaseFormatSlot, format_field);
}

void ChartLibraries::NameFormat(std::string_view name, std::string_view extension) {
  // Neither text is cut here, and the call passes the two addresses without an upper bound.
  interfaces::PutOpenArray(memory_, name_, 8, name);
  interfaces::PutOpenArray(memory_, extension_, 4, extension);
  Call<interfaces::NameFormatProcedure>(interfaces::kNameFormatSlot, name_, extension_);
}

bool ChartLibraries::LoadFormat(platform::FarPtr format_field) {
  return Call<interfaces::LoadFormatProcedure>(interfaces::kLoadFormatSlot, format_field) != 0;
}

}  // namespace qv::modules
