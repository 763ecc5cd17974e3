// The minimum, mean and maximum that a numeric variable's descriptor holds
// for the main screen, set from moments summed in double precision over the
// variable's values (a REAL running sum loses a digit once it nears 10^5).
// A variable without values (a derived variable whose defining rows were
// all refused, or no observations) keeps the start values of a running
// minimum and maximum, +1.0E37 and -1.0E37 (REAL bit patterns 7CF0BDC2 and
// FCF0BDC2): a minimum above the maximum marks it.
#pragma once

#include "records/variable_descriptor.h"
#include "runtime/moments.h"

namespace qv::workarea {

inline constexpr float kStartMaximum = -1.0E37f;
inline constexpr float kStartMinimum = 1.0E37f;

// The statistics of no values: mean 0.0 and the start values.
void ClearStatistics(records::VariableDescriptor& descriptor);
// Mean, minimum and maximum of the values summed; those of no values when
// none were.
void SetStatistics(records::VariableDescriptor& descriptor, const runtime::Moments& moments);
// False for a descriptor that holds the statistics of no values.
bool HasStatistics(const records::VariableDescriptor& descriptor);

}  // namespace qv::workarea
