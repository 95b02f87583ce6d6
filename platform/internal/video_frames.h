// The frame mapper shared by the video decompressors: frames, decoded or uncompressed, into
// the caller's 8-bit DIB. Needs no codec library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/internal/nearest_color.h"
#include "platform/types.h"
#include "platform/video_codec.h"

// The pixel layouts a frame may come in.
enum class FramePixels { Index, Grey, RGB24, BGR24, Word555, Word565, BGRX, RGBX, XRGB, XBGR };

inline int64_t FrameRows(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight; }
inline size_t FrameStride(int32_t width, int bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }

// What a decompressor keeps to map frames into its output.
struct FrameMapper {
    RGBQUAD outColors[256]{};  // the output's colours, which true colour is mapped to
    const RGBQUAD* indexColors = nullptr;  // the colours of palette frames, for a 24-bit output
    std::shared_ptr<const nearest::KeyTable> keys;  // indices by 15-bit colour key
    uint32_t keysVersion = 0;      // moves on with every table built

    // The true-colour frame mapped last, and where it went.
    std::vector<uint8_t> last;
    bool lastValid = false;
    const BYTE* lastBits = nullptr;
    uint32_t lastKeys = 0;
    int lastLayout = -1;
};

// Rows of pixels in one of the layouts into the output (8-bit indices, or 24-bit blue, green,
// red); false without the key table.
bool PutRows(FrameMapper& c, FramePixels layout, const uint8_t* top, ptrdiff_t step, int width, int rows,
             const BITMAPINFOHEADER* out, BYTE* bits);
// The true-colour frame mapped last, mapped again whole into `out` (after its colours changed);
// false when there is none of this size.
bool RemapLast(FrameMapper& c, int width, int rows, const BITMAPINFOHEADER* out, BYTE* bits);
// An uncompressed DIB frame of format `in`: indices below 8 bits widened, deeper pixels mapped.
LRESULT DecodeRawFrame(FrameMapper& c, const BITMAPINFOHEADER* in, const uint8_t* data, size_t size,
                       const BITMAPINFOHEADER* out, BYTE* bits);
