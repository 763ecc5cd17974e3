// QvRegression: the regression program QVREGRES. The chart editor hands it
// the work area with the dependent variable (role X), the regressors (the
// variables selected, role Y) and an optional weight (role W); it estimates
// at once, then shows the variable panel with the results in column 6 and
// runs its commands: save with coefficients, back to the chart editor,
// chart the fit, look at the data or the bootstrap replications, run a
// bootstrap and chart a coefficient's distribution, the statistics of the
// fit, the program menu and the command shell.
#pragma once

#include "platform/machine/image.h"

namespace qv::programs {

// The image "QvRegres" in the file QVREGRES.EXE.
platform::ImageDescription QvRegresImage();

}  // namespace qv::programs
