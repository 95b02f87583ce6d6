// The FLIC reader over any bytes: frames in order, through the ring frame, sought back and
// forth, stepped by drawing.
#include "image/image_flic.h"
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzAnimation<jImageFLIC>(data, size); }
