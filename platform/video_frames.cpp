// The frame mapper: decoded or uncompressed video frames into an 8-bit DIB, palette frames
// copied, true colour through the key table of the output's colours, changed pieces only.
#include "platform/internal/video_frames.h"

#include <algorithm>
#include <cstring>

namespace {

// The 15-bit key: five bits each of red, green and blue, as a 5-5-5 word holds them.
inline unsigned Key(unsigned red, unsigned green, unsigned blue) { return nearest::KeyTable::Key(red, green, blue); }

// The key table of the output's colours; decompressors drawing into the same colours (every
// video on one stage) share it.
void BuildKeys(FrameMapper& c) {
    // Colours already in the table are kept as they are, so calling this before each true-colour
    // frame leaves keysVersion alone until the colours change.
    if (c.keys && c.keys->SameSource(c.outColors, 256, nearest::Rule{})) return;
    c.keys = nearest::KeysFor(c.outColors, 256, nearest::Rule{});
    // PutRowsAs compares this number with the one the last frame was mapped under. Without the
    // step, pixels that did not change between frames would keep indices chosen for the old
    // colours.
    ++c.keysVersion;
}

// Where frame row y (0 at the top) goes in the output.
BYTE* OutputRow(const BITMAPINFOHEADER* out, BYTE* bits, int y) {
    const size_t stride = FrameStride(out->biWidth, out->biBitCount);
    const int rows = int(FrameRows(*out));
    // A positive biHeight means the bottom row is stored first. With 4 rows, y = 0 then lands at
    // stored row 3 and y = 3 at row 0; otherwise the top row is stored first and y is used
    // directly.
    return bits + stride * size_t(out->biHeight > 0 ? rows - 1 - y : y);
}

template <FramePixels P>
inline unsigned KeyAt(const uint8_t* row, int x) {
    // Each branch has to give the red, green, blue order of Key, whichever order the bytes have,
    // because the result indexes the table directly. Index has no branch: MapFramePixels copies
    // such rows and never asks for a key.
    if constexpr (P == FramePixels::Grey) {
        return Key(row[x], row[x], row[x]);
    } else if constexpr (P == FramePixels::RGB24) {
        const uint8_t* p = row + 3 * x;
        return Key(p[0], p[1], p[2]);
    } else if constexpr (P == FramePixels::BGR24) {
        const uint8_t* p = row + 3 * x;
        return Key(p[2], p[1], p[0]);
    } else if constexpr (P == FramePixels::Word555) {
        // The word already has the key's bit order. Bit 15 carries no colour and is masked away,
        // which holds the key to 0..32767: 0xFFFF becomes 0x7FFF.
        return unsigned(row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF;
    } else if constexpr (P == FramePixels::Word565) {
        const unsigned w = unsigned(row[2 * x] | row[2 * x + 1] << 8);
        // Green has six bits here and the key takes the upper five, so its lowest bit is dropped.
        // Full green, 0x07E0, gives 0x07E0 >> 6 = 31, then 31 << 5 = 0x03E0; full red, 0xF800,
        // gives 31 << 10 = 0x7C00.
        return (w >> 11) << 10 | (w >> 6 & 31) << 5 | (w & 31);
    } else if constexpr (P == FramePixels::BGRX) {
        const uint8_t* p = row + 4 * x;
        return Key(p[2], p[1], p[0]);
    } else if constexpr (P == FramePixels::RGBX) {
        const uint8_t* p = row + 4 * x;
        return Key(p[0], p[1], p[2]);
    } else if constexpr (P == FramePixels::XRGB) {
        const uint8_t* p = row + 4 * x;
        return Key(p[1], p[2], p[3]);
    } else {
        const uint8_t* p = row + 4 * x;
        return Key(p[3], p[2], p[1]);
    }
}

template <FramePixels P>
constexpr int BytesPerPixel = P == FramePixels::Index || P == FramePixels::Grey ? 1
                              : P == FramePixels::RGB24 || P == FramePixels::BGR24 ? 3
                              : P == FramePixels::Word555 || P == FramePixels::Word565 ? 2
                                                                             : 4;

template <FramePixels P>
inline void MapFramePixels(const uint8_t* row, int from, int to, const BYTE* keys, BYTE* dst) {
    if constexpr (P == FramePixels::Index) {
        std::memcpy(dst + from, row + from, size_t(to - from));
    } else {
        for (int x = from; x < to; ++x) dst[x] = keys[KeyAt<P>(row, x)];
    }
}

// Widens 5 bits to 8, as 5-5-5 and 5-6-5 words are shown.
inline uint8_t Widen5(unsigned v) { return uint8_t((v & 31) << 3 | (v & 31) >> 2); }
// Copying the top bits into the low ones stretches the range to its full width: 63 gives 252 | 3 =
// 255, and 0 stays 0. The mask lets ColorAt pass a shifted word with the red bits still above the
// green.
inline uint8_t Widen6(unsigned v) { return uint8_t((v & 63) << 2 | (v & 63) >> 4); }

// Pixel x of a row as blue, green, red bytes.
template <FramePixels P>
inline void ColorAt(const uint8_t* row, int x, const RGBQUAD* colors, uint8_t* bgr) {
    uint8_t r, g, b;
    if constexpr (P == FramePixels::Index) {
        // A pixel can be any byte value, so `colors` must have 256 entries whatever the stream
        // uses. The other layouts do not read it.
        const RGBQUAD& c = colors[row[x]];
        r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    } else if constexpr (P == FramePixels::Grey) {
        r = g = b = row[x];
    } else if constexpr (P == FramePixels::RGB24) {
        r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
    } else if constexpr (P == FramePixels::BGR24) {
        b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
    } else if constexpr (P == FramePixels::Word555 || P == FramePixels::Word565) {
        const unsigned w = unsigned(row[2 * x] | row[2 * x + 1] << 8);
        if constexpr (P == FramePixels::Word555)
            r = Widen5(w >> 10), g = Widen5(w >> 5), b = Widen5(w);
        else
            r = Widen5(w >> 11), g = Widen6(w >> 5), b = Widen5(w);
    } else if constexpr (P == FramePixels::BGRX) {
        b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
    } else if constexpr (P == FramePixels::RGBX) {
        r = row[4 * x], g = row[4 * x + 1], b = row[4 * x + 2];
    } else if constexpr (P == FramePixels::XRGB) {
        r = row[4 * x + 1], g = row[4 * x + 2], b = row[4 * x + 3];
    } else {
        b = row[4 * x + 1], g = row[4 * x + 2], r = row[4 * x + 3];
    }
    bgr[0] = b, bgr[1] = g, bgr[2] = r;
}

// Rows into a 24-bit output, whole: the true colours themselves, palette frames through their
// colours.
template <FramePixels P>
void TrueColorRows(const uint8_t* top, ptrdiff_t step, int width, int rows, const RGBQUAD* colors,
                   const BITMAPINFOHEADER* out, BYTE* bits) {
    // Each row is written in full, with no comparison against the last frame and no change to the
    // mapper. `step` may be negative, for input stored bottom row first.
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = top + step * y;
        BYTE* dst = OutputRow(out, bits, y);
        for (int x = 0; x < width; ++x) ColorAt<P>(row, x, colors, dst + 3 * x);
    }
}

// FramePixels per piece of a row compared with the last frame.
constexpr int pieceWidth = 32;

// Rows of pixels into the output. True colour is mapped only where it differs from the frame
// mapped last (kept in `last`), as the output still holds that frame's indices: the frames of
// these codecs mostly repeat their predecessors.
template <FramePixels P>
void MapRows(const uint8_t* top, ptrdiff_t step, int width, int rows, const BYTE* keys, const BITMAPINFOHEADER* out,
             BYTE* bits, uint8_t* last, bool whole) {
    constexpr size_t bpp = BytesPerPixel<P>;
    const size_t rowBytes = size_t(width) * bpp;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = top + step * y;
        BYTE* dst = OutputRow(out, bits, y);
        if (!last) {
            MapFramePixels<P>(row, 0, width, keys, dst);
            continue;
        }
        // The kept frame is packed top row first without padding, whatever the strides of input
        // and output: at 100 pixels of 3 bytes, row 2 starts at byte 600.
        uint8_t* before = last + rowBytes * size_t(y);
        if (whole) {
            MapFramePixels<P>(row, 0, width, keys, dst);
        } else {
            // An equal row needs neither mapping nor copying: the output has its indices and the
            // kept frame its bytes.
            if (std::memcmp(before, row, rowBytes) == 0) continue;
            // A change of one pixel costs the mapping of one piece and not of the row. A width of
            // 100 gives pieces 0..31, 32..63, 64..95 and a short one, 96..99.
            for (int x = 0; x < width; x += pieceWidth) {
                const int end = std::min(width, x + pieceWidth);
                const size_t at = size_t(x) * bpp, bytes = size_t(end - x) * bpp;
                if (std::memcmp(before + at, row + at, bytes) != 0) MapFramePixels<P>(row, x, end, keys, dst);
            }
        }
        // This has to follow the comparisons; done before them, every piece would look unchanged
        // and the output would keep the old picture.
        std::memcpy(before, row, rowBytes);
    }
}

template <FramePixels P>
void PutRowsAs(FrameMapper& c, const uint8_t* top, ptrdiff_t step, int width, int rows, const BITMAPINFOHEADER* out,
               BYTE* bits) {
    uint8_t* last = nullptr;
    bool whole = true;
    if constexpr (P != FramePixels::Index) {
        // The last frame is compared only while it went into this output, in these colours.
        const size_t size = size_t(width) * BytesPerPixel<P> * size_t(rows);
        // A different byte count means another picture size or pixel size, so the old contents
        // cannot be compared row by row. The buffer is refilled and this mapping becomes a whole
        // one.
        if (c.last.size() != size) c.last.assign(size, 0), c.lastValid = false;
        // Any one of these makes the indices in the output unusable as a base: no valid kept
        // frame, another output buffer, other colours, or another layout. The layout counts even
        // at an equal size, as RGB24 and BGR24 bytes can match while their colours differ.
        whole = !c.lastValid || c.lastBits != bits || c.lastKeys != c.keysVersion || c.lastLayout != int(P);
        last = c.last.data();
        c.lastValid = true;
        c.lastBits = bits;
        c.lastKeys = c.keysVersion;
        c.lastLayout = int(P);
    }
    MapRows<P>(top, step, width, rows, c.keys ? c.keys->Keys15() : nullptr, out, bits, last, whole);  // palette frames need no keys
}

}  // namespace

bool PutRows(FrameMapper& c, FramePixels layout, const uint8_t* top, ptrdiff_t step, int width, int rows,
             const BITMAPINFOHEADER* out, BYTE* bits) {
    if (out->biBitCount == 24) {
        static const RGBQUAD black[256] = {};
        const RGBQUAD* colors = c.indexColors ? c.indexColors : black;
        switch (layout) {
            case FramePixels::Index: TrueColorRows<FramePixels::Index>(top, step, width, rows, colors, out, bits); break;
            case FramePixels::Grey: TrueColorRows<FramePixels::Grey>(top, step, width, rows, colors, out, bits); break;
            case FramePixels::RGB24: TrueColorRows<FramePixels::RGB24>(top, step, width, rows, colors, out, bits); break;
            case FramePixels::BGR24: TrueColorRows<FramePixels::BGR24>(top, step, width, rows, colors, out, bits); break;
            case FramePixels::Word555: TrueColorRows<FramePixels::Word555>(top, step, width, rows, colors, out, bits); break;
            case FramePixels::Word565: TrueColorRows<FramePixels::Word565>(top, step, width, rows, colors, out, bits); break;
            case FramePixels::BGRX: TrueColorRows<FramePixels::BGRX>(top, step, width, rows, colors, out, bits); break;
            case FramePixels::RGBX: TrueColorRows<FramePixels::RGBX>(top, step, width, rows, colors, out, bits); break;
            case FramePixels::XRGB: TrueColorRows<FramePixels::XRGB>(top, step, width, rows, colors, out, bits); break;
            case FramePixels::XBGR: TrueColorRows<FramePixels::XBGR>(top, step, width, rows, colors, out, bits); break;
        }
        return true;
    }
    if (layout != FramePixels::Index) {
        BuildKeys(c);
        // This is the one failure PutRows reports; it comes before a pixel is written, and
        // DecodeRawFrame turns it into ICERR_MEMORY.
        if (!c.keys) return false;
    }
    switch (layout) {
        case FramePixels::Index: PutRowsAs<FramePixels::Index>(c, top, step, width, rows, out, bits); break;
        case FramePixels::Grey: PutRowsAs<FramePixels::Grey>(c, top, step, width, rows, out, bits); break;
        case FramePixels::RGB24: PutRowsAs<FramePixels::RGB24>(c, top, step, width, rows, out, bits); break;
        case FramePixels::BGR24: PutRowsAs<FramePixels::BGR24>(c, top, step, width, rows, out, bits); break;
        case FramePixels::Word555: PutRowsAs<FramePixels::Word555>(c, top, step, width, rows, out, bits); break;
        case FramePixels::Word565: PutRowsAs<FramePixels::Word565>(c, top, step, width, rows, out, bits); break;
        case FramePixels::BGRX: PutRowsAs<FramePixels::BGRX>(c, top, step, width, rows, out, bits); break;
        case FramePixels::RGBX: PutRowsAs<FramePixels::RGBX>(c, top, step, width, rows, out, bits); break;
        case FramePixels::XRGB: PutRowsAs<FramePixels::XRGB>(c, top, step, width, rows, out, bits); break;
        case FramePixels::XBGR: PutRowsAs<FramePixels::XBGR>(c, top, step, width, rows, out, bits); break;
    }
    return true;
}

bool RemapLast(FrameMapper& c, int width, int rows, const BITMAPINFOHEADER* out, BYTE* bits) {
    if (c.lastLayout < 0 || out->biBitCount != 8 || width < 1 || rows < 1) return false;
    const size_t pixels = size_t(width) * size_t(rows);
    // The kept bytes must divide evenly over the asked size, which also gives the bytes per pixel:
    // 230400 bytes for 320 by 240 are 3 each.
    if (c.last.empty() || c.last.size() % pixels != 0) return false;
    const size_t bpp = c.last.size() / pixels;
    const std::vector<uint8_t> frame(c.last);  // PutRows keeps its copy of the frame in `last`
    // The frame passed in equals the kept copy byte for byte, so a comparison would find nothing
    // to do. Clearing this forces a whole mapping into the new colours.
    c.lastValid = false;
    return PutRows(c, FramePixels(c.lastLayout), frame.data(), ptrdiff_t(size_t(width) * bpp), width, rows, out, bits);
}

// Uncompressed DIB rows; indices below 8 bits are widened, deeper pixels mapped.
LRESULT DecodeRawFrame(FrameMapper& c, const BITMAPINFOHEADER* in, const uint8_t* data, size_t size,
                  const BITMAPINFOHEADER* out, BYTE* bits) {
    const int width = in->biWidth, rows = int(FrameRows(*in)), depth = in->biBitCount;
    const size_t stride = FrameStride(width, depth);
    // Dividing avoids the overflow a product could have. A stride of 320 and 240 rows need 76800
    // bytes; with 76799 the division gives 239 and the frame is refused.
    if (size / stride < size_t(rows)) return ICERR_BADFORMAT;  // fewer rows than the picture has
    // Row y of the picture, top first, in the input.
    const uint8_t* top = in->biHeight > 0 ? data + stride * size_t(rows - 1) : data;
    // For bottom-up input `top` is the last stored row and each step goes back one stride, so the
    // rows are taken from the top of the picture down either way.
    const ptrdiff_t step = in->biHeight > 0 ? -ptrdiff_t(stride) : ptrdiff_t(stride);
    switch (depth) {
        case 8: return PutRows(c, FramePixels::Index, top, step, width, rows, out, bits) ? ICERR_OK : ICERR_MEMORY;
        case 16: return PutRows(c, FramePixels::Word555, top, step, width, rows, out, bits) ? ICERR_OK : ICERR_MEMORY;
        case 24: return PutRows(c, FramePixels::BGR24, top, step, width, rows, out, bits) ? ICERR_OK : ICERR_MEMORY;
        case 32: return PutRows(c, FramePixels::BGRX, top, step, width, rows, out, bits) ? ICERR_OK : ICERR_MEMORY;
        default: break;
    }
    const int perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    static const RGBQUAD black[256] = {};
    const RGBQUAD* colors = c.indexColors ? c.indexColors : black;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = top + step * y;
        BYTE* dst = OutputRow(out, bits, y);
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits. At depth 4 a byte 0xA5 gives 0xA for x
            // = 0 (shift 4) and 5 for x = 1 (shift 0); at depth 1, x = 10 reads byte 1 with shift
            // 5.
            const BYTE index = BYTE(row[x / perByte] >> ((perByte - 1 - x % perByte) * depth) & mask);
            if (out->biBitCount == 24)
                ColorAt<FramePixels::Index>(&index, 0, colors, dst + 3 * x);
            else
                dst[x] = index;
        }
    }
    return ICERR_OK;
}
