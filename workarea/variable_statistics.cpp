/*
 * Turns summed moments into the mean, minimum and maximum of a descriptor, and reads the mark of
 * an empty variable back from them.
 */
#include "workarea/variable_statistics.h"

namespace qv::workarea {

void ClearStatistics(records::VariableDescriptor& descriptor) {
  descriptor.mean = 0.0f;
  descriptor.minimum = kStartMinimum;
  descriptor.maximum = kStartMaximum;
}

void SetStatistics(records::VariableDescriptor& descriptor, const runtime::Moments& moments) {
  if (moments.count() == 0) {
    ClearStatistics(descriptor);
    return;
  }
  descriptor.mean = static_cast<float>(moments.Mean());
  descriptor.minimum = static_cast<float>(moments.Lowest());
  descriptor.maximum = static_cast<float>(moments.Highest());
}

bool HasStatistics(const records::VariableDescriptor& descriptor) {
  // Equal bounds count as statistics: a single value of 5 gives 5 > 5, false, so the result is
  // true.
  return !(descriptor.minimum > descriptor.maximum);
}

}  // namespace qv::workarea
