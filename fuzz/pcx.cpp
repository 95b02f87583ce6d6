// The PCX reader over any bytes.
#include "image/image_pcx.h"
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietNotices();
    std::vector<uint8_t> memory(data, data + size), lent;
    // Inputs under 4 bytes give 0. Last bytes 1, 2, 3 give 197126, which has bit 1 set and so
    // selects the 300-byte block buffer below.
    const uint32_t seed = size >= 4 ? uint32_t(data[size - 1]) * 65537u + data[size - 2] * 257u + data[size - 3] : 0;
    jImagePCX image;
    if (!OpenForFuzzing(image, memory, lent, seed & 2 ? 300 : 0)) return 0;
    if (image.ReadHeader()) {
        DrawFrames(image, seed);
        image.SeekFrame(0, jSeekStart);
        DrawFrames(image, seed >> 3);
    }
    image.Close();
    return 0;
}
