// QvInitiate: the start-up program of a run. It finds and loads the message
// file, creates the work area, reads the data set file or imports the files
// its argument names, moves the columns and observations into the work
// area's stores with each variable's statistics, and hands over to the
// chart editor (or to the program the run names instead).
#pragma once

#include "platform/machine/image.h"

namespace qv::programs {

// The image "QvInitiate" in the file QVINITIA.EXE.
platform::ImageDescription QvInitiateImage();

}  // namespace qv::programs
