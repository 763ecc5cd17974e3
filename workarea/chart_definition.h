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

 private:
  platform::FarPtr chart_settings_;
};

}  // namespace qv::workarea
