// QvTransf: the transform library, a run-time link module that the chart
// editor loads under the name "QVXLib" and calls once per transform row and
// observation. It does its REAL arithmetic itself and borrows the caller's
// mathematical functions through slots 1 to 6 of its table.
#pragma once

#include <cstdint>

#include "platform/machine/image.h"

namespace qv::programs {

// What the library keeps resident from its prefix on: prefix, code, data and
// the first paragraph of its stack.
inline constexpr uint16_t kTransfKeepParagraphs = 167;

// The image "QvTransf" in the file QVXLIB.RLM.
platform::ImageDescription QvTransfImage();

}  // namespace qv::programs
