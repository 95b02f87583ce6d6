// The 8-bit palettised surface. (Only the default colours so far; the surface itself follows.)
#pragma once

#include "core/object.h"
#include "platform/types.h"

class jBitmap : public virtual jObject {
public:
    jBitmap();

    // Fills `table` with the default colours: the "default" PALETTE resource of ResInst when
    // it holds a RIFF palette (only its entries are written), else all 256 built-in entries.
    int GetDefaultColorTable(RGBQUAD* table);
};

// The built-in default colours, red-green-blue packed as 0xRRGGBB.
extern const uint32_t jDefaultColors[256];
