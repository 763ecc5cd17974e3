// QvLink: the program's link with the transform library "QVXLib" and the
// stub of its Evaluate. Linking loads the library (or finds it resident),
// fills slots 1 to 8 with the program's square root, exponential, natural
// logarithm, sine, cosine, arc tangent, whole-to-REAL conversion and integer
// part, and writes the program's data segment into image word 2 and into the
// word before the image.
#pragma once

#include <cstdint>

#include "modules/library_link.h"
#include "modules/modu_loader.h"
#include "modules/transform_library.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/termination.h"

namespace qv::modules {

class QvLink {
 public:
  // Binds the program's functions that the library borrows.
  QvLink(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
         runtime::Termination& termination);

  bool linked() const { return link_.linked(); }
  // The link procedure; called before the first Evaluate.
  void Link();

  // Slot 9 of the library: stores the value of operation `code` on a and b
  // into result; codes 0 and from 14 on leave result as it is.
  void Evaluate(float& result, float a, float b, uint16_t code, platform::FarPtr observation_values,
                uint16_t numeric_count, platform::FarPtr derived_values, uint16_t derived_count);

 private:
  platform::Machine& machine_;
  LibraryLink link_;
  platform::FarPtr functions_[kIntegerPartSlot];  // slots 1 to 8
};

}  // namespace qv::modules
