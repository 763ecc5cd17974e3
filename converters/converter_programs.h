// The import converters, each a program of its own: QVDIF, QVWKS, QVDBF,
// QVSYLK and QVCSV. The start-up program runs them as children, one file (or
// pattern) per start, through the LoaderBlock's CommandTail; a converter
// that ends resident is entered again for the next file of its kind.
#pragma once

#include "platform/machine/image.h"

namespace qv::converters {

// The image "QVDIF" in the file QVDIF.EXE, and so on.
platform::ImageDescription QvDifImage();
platform::ImageDescription QvWksImage();
platform::ImageDescription QvDbfImage();
platform::ImageDescription QvSylkImage();
platform::ImageDescription QvCsvImage();

}  // namespace qv::converters
