// Plotvane: the chart library "QvChart", a run-time link module. It prepares
// and releases the chart records that a program fills, reads chart format
// files, computes axis scales, and shows a chart drawn through the graphics
// library GRP until the user leaves it (Esc, Enter, F3 or F10), printing it
// (P) through the printer definition to the printer port or saving it (S) as
// a P4 portable bitmap, a colour PNG or an SVG of its drawing record,
// asking for the name and, for a file
// that exists, whether to replace it, with the screen library's windows.
// Its procedure table and records: interfaces/chart_library.h.
#pragma once

#include "platform/machine/image.h"

namespace libraries::plotvane {

// The image "Plotvane" in the file QVCHART.RLM, loaded under the name "QvChart".
platform::ImageDescription PlotvaneImage();

}  // namespace libraries::plotvane
