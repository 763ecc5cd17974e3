// Kenstrel: the graphics library "GRP", a run-time link module. It draws on
// the graphics adapter's 640 x 350, 16-colour screen: lines in the six line
// styles, areas in the sixteen shading patterns, the fifteen markers (all
// from the graphic patterns block of the graphics data record), and text in
// its 8 x 14 font (KENSTREL.FNT, next to its own program file), clipped to a
// frame. It reaches the screen only through INT 10h.
// Its procedure table and records: interfaces/grp_library.h.
#pragma once

#include "platform/machine/image.h"

namespace libraries::kenstrel {

// The image "Kenstrel" in the file GRP.RLM, loaded under the name "GRP".
platform::ImageDescription KenstrelImage();

}  // namespace libraries::kenstrel
