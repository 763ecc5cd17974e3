// The scale of a chart axis: a step of 1, 2 or 5 x 10^n that divides the
// range into 4 to 10 intervals, with the bounds rounded outward to whole
// steps. Equal smallest and largest values widen the range to the values
// around them; non-finite values, a smallest value above the largest, or
// values at the unset markers (magnitude 1.0E37 and beyond) give start 0,
// step 1, end 1. The step is never 0.
#pragma once

namespace libraries::plotvane {

struct AxisScale {
  float start = 0.0f;
  float step = 1.0f;
  float end = 1.0f;
};

// Values of this magnitude and beyond mark an unset value.
inline constexpr float kUnsetMagnitude = 1.0e37f;

AxisScale ComputeScale(float smallest, float largest);

// Decimals the axis numbers need to show the step's digits (0 to 6).
int DecimalsOfStep(float step);

}  // namespace libraries::plotvane
