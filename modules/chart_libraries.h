// ChartLibraries: the program's stubs for the chart library "QvChart", one
// procedure per library procedure the programs use. Texts are copied into an
// array of the program's data first: 256 characters for record texts (so
// that category labels and class labels of up to 255 characters arrive
// whole), 8 and 4 for the format file's name and extension.
// Slot numbers and records: interfaces/chart_library.h. The entry is set by
// LinkChar; a stub called before that is a machine fault.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "interfaces/chart_library.h"
#include "platform/machine/image.h"

namespace qv::modules {

class ChartLibraries {
 public:
  explicit ChartLibraries(platform::ImageSpace& space);

  platform::FarPtr entry() const { return entry_; }
  bool linked() const { return !entry_.IsNil(); }
  void set_entry(platform::FarPtr entry) { entry_ = entry; }

  void ShowChart();                                                    // 1
  void Scale(platform::FarPtr axis, float smallest, float largest);    // 2
  void SetText(platform::FarPtr field, std::string_view text);         // 3
  void Prepare(platform::FarPtr settings);                             // 4
  void ReleaseRecord(platform::FarPtr settings);                       // 5
  void DefaultFormat(platform::FarPtr format_field);                   // 6
  void NewFormat(platform::FarPtr format_field);                       // 7
  void ReleaseFormat(platform::FarPtr format_field);                   // 8
  void NameFormat(std::string_view name, std::string_view extension);  // 9
  bool LoadFormat(platform::FarPtr format_field);                      // 15

 private:
  template <class Signature, class... Args>
  auto Call(uint16_t slot, Args&&... args) {
    return machine_.FarCall<Signature>(SlotProcedure(slot), std::forward<Args>(args)...);
  }
  platform::FarPtr SlotProcedure(uint16_t slot);

  platform::Machine& machine_;
  platform::Memory& memory_;
  platform::FarPtr entry_;
  platform::FarPtr text_;       // 256 characters
  platform::FarPtr name_;       // 8 characters
  platform::FarPtr extension_;  // 4 characters
};

}  // namespace qv::modules
