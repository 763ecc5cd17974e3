// Tamsolin: the screen and keyboard library "ANSM", a run-time link module
// that every program of a run shares. It keeps numbered screens of fields
// and texts, lets the user edit the current one, shows message windows,
// menus and a typed-line prompt, and reaches the user only through the PC's
// video buffer, INT 10h and INT 16h (platform/bios/display_bios.h).
// Its procedure table and records: interfaces/ansm_library.h.
#pragma once

#include "platform/machine/image.h"

namespace libraries::tamsolin {

// The image "Tamsolin" in the file ANSM.RLM, loaded under the name "ANSM".
platform::ImageDescription TamsolinImage();

// Adds the platform's screen library to a catalog of images.
void AddImages(platform::ImageCatalog& catalog);

}  // namespace libraries::tamsolin
