// The DCX reader over any bytes: every page, in and out of order.
#include <algorithm>

#include "image/image_dcx.h"
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietNotices();
    // Both buffers are declared before the image, so they outlive it on every return.
    std::vector<uint8_t> memory(data, data + size), lent;
    const uint32_t seed = SeedOf(data, size);
    jImageDCX image;
    if (!OpenForFuzzing(image, memory, lent, seed & 2 ? 300 : 0)) return 0;
    if (image.ReadHeader()) {
        // The cap bounds the time that one input with many pages can take.
        const long pages = std::min<long>(image.imageInfo->frames, 12);
        for (long page = 0; page < pages; ++page) {
            image.SeekFrame(page, jSeekStart);
            DrawFrames(image, seed + uint32_t(page));
        }
        image.SeekFrame(1, jSeekEnd);
        image.SeekFrame(-1, jSeekCurrent);
        // Pages count from 0, so this is one past the last when there are 12 or fewer.
        image.SeekFrame(pages, jSeekStart);
        DrawFrames(image, seed >> 5);
    }
    image.Close();
    return 0;
}
