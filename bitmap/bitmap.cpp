#include "bitmap/bitmap.h"

jBitmap::jBitmap() { SetObjectID("BMAP"); }
