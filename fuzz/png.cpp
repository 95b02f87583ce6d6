// The PNG reader over any bytes: libpng reads through the file (half of the inputs through a
// small lent buffer), its errors unwind the header or the decode, and a damaged picture is
// drawn as far as it reads.
#include "image/image_png.h"
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzPicture<jImagePNG>(data, size); }
