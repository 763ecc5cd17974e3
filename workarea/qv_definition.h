// QvDefinition: the program's far pointer to the work area, NIL until the
// program takes it from the LoaderBlock or the start-up program creates the
// work area.
#pragma once

#include <string_view>

#include "platform/machine/machine.h"
#include "records/work_area.h"
#include "runtime/storage_selector.h"

namespace qv::workarea {

// The identification line the start-up program puts into a new work area's
// title: 69 characters. A chart whose title is still this line (or empty)
// is titled from its roles.
inline constexpr std::string_view kIdentification =
    "Quorvex 1.0   statistics and charts for data sets and imported files ";
static_assert(kIdentification.size() == 69);

class QvDefinition {
 public:
  QvDefinition(platform::Machine& machine, runtime::StorageSelector& storage);

  platform::FarPtr work_area() const { return work_area_; }
  void set_work_area(platform::FarPtr pointer) { work_area_ = pointer; }
  // The work area in place; a machine fault while the pointer is NIL.
  records::WorkArea& Get();

  // Allocates a work area, fills it with zero bytes, puts the identification
  // line (cut to TitleText) into TitleText and keeps the pointer. NIL, with
  // nothing written and the pointer unchanged, when the heap has no room.
  platform::FarPtr CreateWorkArea(std::string_view identification);

 private:
  platform::Machine& machine_;
  runtime::StorageSelector& storage_;
  platform::FarPtr work_area_;
};

}  // namespace qv::workarea
