// QvTermination: the last program of a run. It releases what the run kept
// outside the programs: the work area's stores (whose blocks may sit in
// extended or expanded memory or in swap files of the root loader), the
// transform table, the work area itself, the chart settings with their
// screen table, and every run-time link module left resident. The
// LoaderBlock's pointers to what it frees are NIL afterwards.
#pragma once

#include "platform/machine/image.h"

namespace qv::programs {

// The image "QvTermination" in the file QVTERMIN.EXE.
platform::ImageDescription QvTerminationImage();

}  // namespace qv::programs
