// ScreenDefinition: the program's far pointer to its screen definition
// record. NIL in the programs that load screens; in the converter programs,
// which load none, it points at a zero-filled area of their own.
#pragma once

#include <cstdint>

#include "platform/machine/image.h"

namespace qv::modules {

inline constexpr uint16_t kConverterScreenRecordSize = 80;

class ScreenDefinition {
 public:
  // The pointer starts NIL.
  ScreenDefinition() = default;
  // The converters' form: reserves kConverterScreenRecordSize zero bytes in
  // the program's data area and points at them.
  explicit ScreenDefinition(platform::ImageSpace& space);

  platform::FarPtr screen_record() const { return screen_record_; }
  void set_screen_record(platform::FarPtr pointer) { screen_record_ = pointer; }

 private:
  platform::FarPtr screen_record_;
};

}  // namespace qv::modules
