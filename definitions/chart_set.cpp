/*
 * Points a program's screen definition and graphic data modules at the records held by the chart
 * settings, and at the end of a run releases the screen table those settings own and the display.
 */
#include "definitions/chart_set.h"

#include "interfaces/ansm_library.h"
#include "interfaces/chart_library.h"

namespace qv::definitions {

ChartSet::ChartSet(platform::ImageSpace& space, modules::ScreenDefinition& screen_definition,
                   modules::ANSM& ansm, modules::GraphicData& graphic_data,
                   modules::LinkChar& link_char, DeFiLoader& de_fi_loader,
                   workarea::ChartDefinition& chart_definition)
    : memory_(space.machine().memory()),
      screen_definition_(screen_definition),
      ansm_(ansm),
      graphic_data_(graphic_data),
      link_char_(link_char),
      de_fi_loader_(de_fi_loader),
      chart_definition_(chart_definition) {}

// Needs chart settings that are not NIL, which EndChart checks before calling; the pointers are
// set before the link.
void ChartSet::AttachChart() {
  const auto& settings = memory_.At<interfaces::ChartSettings>(chart_definition_.chart_settings());
  screen_definition_.set_screen_record(settings.screen_definition);
  graphic_data_.set_record(settings.graphic_data);
  link_char_.Link();
}

void ChartSet::EndChart() {
  if (!chart_definition_.chart_settings().IsNil()) {
    AttachChart();
    auto& settings = memory_.At<interfaces::ChartSettings>(chart_definition_.chart_settings());
    // Read after AttachChart, which has just set it from the settings.
    const platform::FarPtr record = screen_definition_.screen_record();
    if (!settings.screen_table.IsNil()) {
      de_fi_loader_.CloseScreenTable(settings.screen_table);
      // The record held the same table.
      if (!record.IsNil())
        memory_.At<interfaces::ScreenDefinitionRecord>(record).screen_table = settings.screen_table;
    }
  }
  // Never through the library's table while no program linked it.
  if (ansm_.linked()) ansm_.ReleaseDisplay();
}

}  // namespace qv::definitions
