// Shared driving of an image reader over any bytes: the header, then frames drawn into small
// 8-, 16- and 24-bit targets of both row orders, at places and through clips taken from the
// input, and a stand-alone bitmap of modest pictures. Half of the inputs are read through a
// small lent block buffer, so that block refills and carried tails are exercised as with disk
// files.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bitmap/bitmap.h"
#include "image/image.h"
#include "platform/notice.h"

inline void QuietNotices() {
    static bool quiet = (SetNoticeHandler([](const Notice&) { return IDOK; }), true);
    (void)quiet;
}

// Opens the bytes as a memory file; with a lent buffer of `block` bytes when `block` is not 0.
inline bool OpenForFuzzing(jImage& image, std::vector<uint8_t>& memory, std::vector<uint8_t>& lent, size_t block) {
    if (!image.Open(memory.data(), long(memory.size()))) return false;
    if (block) {
        lent.assign(block + 512, 0);
        image.SetBlockBuffer(lent.data(), block, 512);
    }
    return true;
}

inline void DrawFrames(jImage& image, uint32_t seed) {
    // Both targets keep the default colours, as a stand-alone bitmap of a true-colour picture
    // does: one colour-key table serves every draw.
    jBitmap bottomUp(40, 30, 8), topDown(33, -17, 8);
    const int w = image.frameInfo->width, h = image.frameInfo->height;
    image.SetBitmap(&bottomUp);
    image.ReadFrame(0, 0, nullptr);
    image.ReadFrame(-w / 2, -h / 2, nullptr);
    const RECT clip{int16_t(seed % 23), int16_t(seed / 23 % 19), int16_t(seed / 437 % 41), int16_t(seed / 17917 % 31)};
    image.ReadFrame(int(seed % 97) - 48, int(seed / 97 % 61) - 30, &clip);
    image.SetBitmap(&topDown);
    image.ReadFrame(3, -2, nullptr);
    image.SetBitmap(nullptr);
    // True-colour targets of both row orders: a source of their depth is copied as it is,
    // palette sources go through the colour table of the deeper target (or are refused).
    jBitmap sixteen(21, 13, 16), twentyFour(19, -11, 24);
    for (jBitmap* deep : {&sixteen, &twentyFour}) {
        image.SetBitmap(deep);
        image.ReadFrame(int(seed % 7) - 3, int(seed / 7 % 5) - 2, nullptr);
        image.SetBitmap(nullptr);
    }
    // A true-colour picture that brings a palette of its own would make its stand-alone bitmap
    // build a colour-key table for every input (milliseconds each under the sanitizers); the
    // conversion itself is driven by the draws above.
    const bool ownKeyTable = image.frameInfo->bitCount * image.frameInfo->planes > 8 && image.frameInfo->palette;
    if (int64_t(w) * h <= 256 * 256 && !ownKeyTable) {
        std::unique_ptr<jBitmap> built(image.BuildBitmap(int(seed & 1)));
    }
}

// A value taken from the input's last bytes that varies where and how it is drawn.
inline uint32_t SeedOf(const uint8_t* data, size_t size) {
    return size >= 4 ? uint32_t(data[size - 1]) * 65537u + data[size - 2] * 257u + data[size - 3] : 0;
}

// A reader of class Reader opened on the bytes (half of them through a lent block buffer) and,
// when its header reads, driven by `drive(image, seed)`.
template <class Reader, class Drive>
int FuzzReader(const uint8_t* data, size_t size, Drive drive) {
    QuietNotices();
    std::vector<uint8_t> memory(data, data + size), lent;
    const uint32_t seed = SeedOf(data, size);
    Reader image;
    if (!OpenForFuzzing(image, memory, lent, seed & 2 ? 300 : 0)) return 0;
    if (image.ReadHeader()) drive(image, seed);
    image.Close();
    return 0;
}

// One reader of single pictures over any bytes: drawn, sought back and drawn again.
template <class Reader>
int FuzzPicture(const uint8_t* data, size_t size) {
    return FuzzReader<Reader>(data, size, [](Reader& image, uint32_t seed) {
        DrawFrames(image, seed);
        image.SeekFrame(0, jSeekStart);
        DrawFrames(image, seed >> 3);
    });
}

// One reader of animations over any bytes: the first frames in order, back to the first (the
// way a looping sprite goes), seeks from the end and the current frame, and frames stepped by
// drawing.
template <class Reader>
int FuzzAnimation(const uint8_t* data, size_t size) {
    return FuzzReader<Reader>(data, size, [](Reader& image, uint32_t seed) {
        for (long frame = 0; frame < 12 && frame < image.imageInfo->frames; ++frame) {
            image.SeekFrame(frame, jSeekStart);
            DrawFrames(image, seed + uint32_t(frame));
        }
        image.SeekFrame(0, jSeekStart);
        DrawFrames(image, seed >> 3);
        image.SeekFrame(long(seed % 5), jSeekEnd);
        image.SeekFrame(-long(seed % 3), jSeekCurrent);
        image.SetFrameAdvance(1);
        DrawFrames(image, seed >> 5);
    });
}
