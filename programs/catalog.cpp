/*
 * The catalog passed in is left as it is: no images are added.
 */
#include "programs/catalog.h"

namespace qv::programs {

void AddImages(platform::ImageCatalog& catalog) { (void)catalog; }

}  // namespace qv::programs
