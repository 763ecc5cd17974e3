// The package's program and library images, as compiled into quorvex.
#pragma once

#include "platform/machine/image.h"

namespace host {

// Adds every image of the package to the catalog.
void AddImages(platform::ImageCatalog& catalog);

}  // namespace host
