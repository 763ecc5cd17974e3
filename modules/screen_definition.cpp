/*
 * Gives the converters an 80-byte screen record of their own.
 */
#include "modules/screen_definition.h"

namespace qv::modules {

ScreenDefinition::ScreenDefinition(platform::ImageSpace& space)
    : screen_record_(space.Reserve(kConverterScreenRecordSize)) {}

}  // namespace qv::modules
