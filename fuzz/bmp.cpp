// The BMP reader over any bytes.
#include "image/image_bmp.h"
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzPicture<jImageBMP>(data, size); }
