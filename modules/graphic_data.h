// GraphicData: the program's far pointer to the graphics data record
// (interfaces/grp_library.h), NIL until LinkGrp creates the record or a program
// takes it over from the chart settings.
#pragma once

#include "platform/machine/far_ptr.h"

namespace qv::modules {

class GraphicData {
 public:
  platform::FarPtr record() const { return record_; }
  void set_record(platform::FarPtr record) { record_ = record; }

 private:
  platform::FarPtr record_;
};

}  // namespace qv::modules
