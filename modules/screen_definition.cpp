#include "modules/screen_definition.h"

namespace qv::workarea {

ScreenDefinition::ScreenDefinition(platform::ImageSpace& space)
    : screen_record_(space.Reserve(kConverterScreenRecordSize)) {}

}  // namespace qv::workarea
