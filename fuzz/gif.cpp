// The GIF reader over any bytes: frames in order, sought back and forth, stepped by drawing.
#include "image/image_gif.h"
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzAnimation<jImageGIF>(data, size); }
