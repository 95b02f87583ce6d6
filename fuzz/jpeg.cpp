// The JPEG reader over any bytes: its data source feeds the library from the file's blocks
// (half of the inputs through a small lent buffer, so that blocks are refilled and skipped
// across), its error manager unwinds failed decodes.
#include "image/image_jpeg.h"
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzPicture<jImageJPEG>(data, size); }
