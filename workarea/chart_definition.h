// ChartDefinition: the program's far pointer to the chart settings record,
// NIL until the program takes it from the LoaderBlock's ChartSettingsPointer
// or creates the record.
#pragma once

#include "platform/machine/far_ptr.h"

namespace qv::workarea {

class ChartDefinition {
 public:
  platform::FarPtr chart_settings() const { return chart_settings_; }
  void set_chart_settings(platform::FarPtr pointer) { chart_settings_ = pointer; }
  // The pointer itself, for the chart library's link step, which creates the
  // record when the program has none.
  platform::FarPtr& pointer() { return chart_settings_; }

 private:
  platform::FarPtr chart_settings_;
};

}  // namespace qv::workarea
