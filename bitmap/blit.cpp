// The blitters: plain, transparent, translated and both; the fill; the copy to a DC.
#include <algorithm>
#include <cstring>

#include "bitmap/bitmap.h"
#include "bitmap/internal/blit_kernels.h"
#include "platform/internal/rows.h"
#include "platform/wing.h"

namespace {

using blit::Area;

enum class Copy { S, X, TS, TX };

struct Params {
    BYTE key = 0;                     // transparent index (X, TX)
    const BYTE* table = nullptr;      // translation (TS, TX)
    const uint16_t* pairs = nullptr;  // the same for two pixels at once; may be null
};

constexpr uint64_t ones = 0x0101010101010101ull;
constexpr uint64_t highBits = 0x8080808080808080ull;
constexpr uint64_t lowBits = 0x7F7F7F7F7F7F7F7Full;

inline uint64_t Load64(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store64(BYTE* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// 0xFF in every byte of v that is not zero, 0x00 in every zero byte (exact, no carries across).
inline uint64_t NonZeroBytes(uint64_t v) {
    uint64_t t = ((v & lowBits) + lowBits) | v;
    return ((t & highBits) >> 7) * 0xFF;
}

// Eight pixels through the pair table: four lookups, one store.
inline uint64_t Lookup8(uint64_t v, const uint16_t* __restrict pairs) {
    return uint64_t(pairs[v & 0xFFFF]) | uint64_t(pairs[(v >> 16) & 0xFFFF]) << 16 |
           uint64_t(pairs[(v >> 32) & 0xFFFF]) << 32 | uint64_t(pairs[v >> 48]) << 48;
}

// One row of `width` pixels. Source and destination do not overlap.
template <Copy K>
inline void Row(BYTE* __restrict d, const BYTE* __restrict s, int width, const Params& p) {
    if constexpr (K == Copy::S) {
        rows::Copy(d, s, size_t(width));
    } else if constexpr (K == Copy::X) {
        // Every pixel is stored, transparent ones with the value already there: a select the
        // compiler turns into vector compares and blends, 32 pixels per block.
        const BYTE key = p.key;
        int i = 0;
        for (; i + 32 <= width; i += 32) {
            for (int k = 0; k < 32; ++k) {
                const BYTE v = s[i + k];
                const BYTE old = d[i + k];
                d[i + k] = v == key ? old : v;
            }
        }
        for (; i < width; ++i)
            if (s[i] != key) d[i] = s[i];
    } else if constexpr (K == Copy::TS) {
        const BYTE* __restrict table = p.table;
        int i = 0;
        if (const uint16_t* __restrict pairs = p.pairs)
            for (; i + 8 <= width; i += 8) Store64(d + i, Lookup8(Load64(s + i), pairs));
        for (; i < width; ++i) d[i] = table[s[i]];
    } else {
        // Eight pixels at a time: all transparent is skipped, all opaque is one store, a mix is
        // merged with the destination.
        const BYTE* __restrict table = p.table;
        const BYTE key = p.key;
        int i = 0;
        if (const uint16_t* __restrict pairs = p.pairs) {
            const uint64_t keys = key * ones;
            for (; i + 8 <= width; i += 8) {
                const uint64_t v = Load64(s + i);
                const uint64_t opaque = NonZeroBytes(v ^ keys);
                if (opaque == 0) continue;
                uint64_t mapped = Lookup8(v, pairs);
                if (opaque != ~uint64_t(0)) mapped = (mapped & opaque) | (Load64(d + i) & ~opaque);
                Store64(d + i, mapped);
            }
        }
        for (; i < width; ++i)
            if (s[i] != key) d[i] = table[s[i]];
    }
}

template <Copy K>
void Rows(const Area& a, const Params& p) {
    BYTE* d = a.dest;
    const BYTE* s = a.src;
    for (int y = 0; y < a.height; ++y, d += a.destStep, s += a.srcStep) Row<K>(d, s, a.width, p);
}

// The vector form of a copy when the level in use has one; false leaves it to Rows.
template <Copy K>
bool VectorRows(const Area& a, const Params& p) {
    if constexpr (K == Copy::S) {
        return false;
    } else {
        const blit::Kernels* kernels = blit::Current();
        if (!kernels) return false;
        if constexpr (K == Copy::X)
            kernels->keyed(a, p.key);
        else if constexpr (K == Copy::TS)
            kernels->translated(a, p.table);
        else
            kernels->translatedKeyed(a, p.table, p.key);
        return true;
    }
}

// Source and destination in one bitmap: pieces of rows go through a small buffer, in the
// order that reads every source pixel before anything is written over it.
template <Copy K>
void RowsWithin(const Area& a, const Params& p) {
    constexpr int piece = 256;
    BYTE buffer[piece];
    const bool descending = a.dest > a.src;
    const bool lastRowFirst = (a.destStep > 0) == descending;
    for (int n = 0; n < a.height; ++n) {
        const int y = lastRowFirst ? a.height - 1 - n : n;
        BYTE* d = a.dest + y * a.destStep;
        const BYTE* s = a.src + y * a.srcStep;
        const int pieces = (a.width + piece - 1) / piece;
        for (int m = 0; m < pieces; ++m) {
            const int k = descending ? pieces - 1 - m : m;
            const int offset = k * piece;
            const int count = std::min(piece, a.width - offset);
            std::memcpy(buffer, s + offset, size_t(count));
            const Area part{d + offset, buffer, 0, 0, count, 1};
            if (!VectorRows<K>(part, p)) Row<K>(part.dest, buffer, count, p);
        }
    }
}

// Clips a request to both bitmaps without moving the picture: what is cut from the rectangle
// is cut from the source position too. False when nothing is left or a bitmap is not 8-bit.
bool Prepare(const jBitmap& src, jBitmap* dest, const RECT* rect, int x, int y, Area* area) {
    if (!dest || !rect || src.bitCount != 8 || dest->bitCount != 8) return false;
    int left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
    if (left < 0) x -= left, left = 0;
    if (top < 0) y -= top, top = 0;
    if (x < 0) left -= x, x = 0;
    if (y < 0) top -= y, y = 0;
    const int w = std::min({right, int(dest->width)}) - left;
    const int h = std::min({bottom, int(dest->height)}) - top;
    const int width = std::min(w, src.width - x);
    const int height = std::min(h, src.height - y);
    if (width <= 0 || height <= 0) return false;
    area->dest = dest->topRow + ptrdiff_t(top) * dest->rowStep + left;
    area->src = src.topRow + ptrdiff_t(y) * src.rowStep + x;
    area->destStep = dest->rowStep;
    area->srcStep = src.rowStep;
    area->width = width;
    area->height = height;
    return true;
}

template <Copy K>
void Run(const jBitmap& src, const jBitmap* dest, const Area& a, const Params& p) {
    if (&src == dest && a.dest != a.src)
        RowsWithin<K>(a, p);
    else if (!VectorRows<K>(a, p))
        Rows<K>(a, p);
}

}  // namespace

void jBitmap::Blit(jBitmap* dest, const RECT* rect, int x, int y) {
    if (!dest || !rect) return;
    RECT r = *rect;
    if (r.top < 0) r.top = 0;
    if (r.left < 0) r.left = 0;
    if (r.bottom > dest->height) r.bottom = dest->height;
    if (r.right > dest->width) r.right = dest->width;
    if (r.top >= r.bottom || r.left >= r.right) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x + w > width) {
        if (x > width) return;
        r.right = int16_t(r.left + (width - x));
    }
    if (y + h > height) {
        if (y > height) return;
        r.bottom = int16_t(r.top + (height - y));
    }
    if (r.top >= r.bottom || r.left >= r.right) return;
    switch (flags) {
        case 0: BlitS(dest, &r, x, y); break;
        case 1: BlitX(dest, &r, x, y); break;
        case 2: BlitTS(dest, &r, x, y); break;
        case 3: BlitTX(dest, &r, x, y); break;
        default: break;
    }
}

void jBitmap::BlitS(jBitmap* dest, const RECT* rect, int x, int y) const {
    Area a;
    if (Prepare(*this, dest, rect, x, y, &a)) Run<Copy::S>(*this, dest, a, Params{});
}

void jBitmap::BlitX(jBitmap* dest, const RECT* rect, int x, int y) {
    Area a;
    if (Prepare(*this, dest, rect, x, y, &a)) Run<Copy::X>(*this, dest, a, Params{BYTE(transparentColor), nullptr, nullptr});
}

void jBitmap::BlitTS(jBitmap* dest, const RECT* rect, int x, int y) {
    Area a;
    if (!Prepare(*this, dest, rect, x, y, &a)) return;
    if (translateTarget != dest || translateVersion != dest->colorVersion) ComputeTranslate(dest);
    if (translateActive && translateTable)
        Run<Copy::TS>(*this, dest, a, Params{0, translateTable, blit::Current() ? nullptr : CurrentPairs()});
    else
        Run<Copy::S>(*this, dest, a, Params{});
}

void jBitmap::BlitTX(jBitmap* dest, const RECT* rect, int x, int y) {
    Area a;
    if (!Prepare(*this, dest, rect, x, y, &a)) return;
    if (translateTarget != dest || translateVersion != dest->colorVersion) ComputeTranslate(dest);
    const BYTE key = BYTE(transparentColor);
    if (translateActive && translateTable)
        Run<Copy::TX>(*this, dest, a, Params{key, translateTable, blit::Current() ? nullptr : CurrentPairs()});
    else
        Run<Copy::X>(*this, dest, a, Params{key, nullptr, nullptr});
}

void jBitmap::Fill(unsigned long color, const RECT* rects, int count) {
    if (!rects || bitCount != 8) return;
    const BYTE index = BYTE(color);
    for (int n = 0; n < count; ++n) {
        // Clipped to the bitmap, so that a rectangle reaching outside fills only what is inside.
        const int left = std::max<int>(rects[n].left, 0), top = std::max<int>(rects[n].top, 0);
        const int right = std::min<int>(rects[n].right, width), bottom = std::min<int>(rects[n].bottom, height);
        if (left >= right || top >= bottom) continue;
        BYTE* row = topRow + ptrdiff_t(top) * rowStep + left;
        for (int y = top; y < bottom; ++y, row += rowStep) rows::Fill(row, index, size_t(right - left));
    }
}

void jBitmap::BlitDC(HDC hdc, const RECT* rect, int x, int y) const {
    if (!hdc || !rect) return;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w <= 0 || h <= 0) return;
    if (wingDC) {
        WinGBitBlt(hdc, rect->left, rect->top, w, h, wingDC, x, y);
    } else if (info) {
        // The header's height is positive whatever the order of the rows (and SetTopDown does
        // not change it), so the DIB is described afresh with the order the memory really has.
        WinGBitmapInfo described{};
        described.bmiHeader = info->bmiHeader;
        described.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        described.bmiHeader.biWidth = width;
        described.bmiHeader.biHeight = topDown ? -height : height;
        described.bmiHeader.biBitCount = WORD(bitCount);
        described.bmiHeader.biClrUsed = 0;
        if (colorTable) std::memcpy(described.bmiColors, colorTable, size_t(1 << bitCount) * sizeof(RGBQUAD));
        StretchDIBits(hdc, rect->left, rect->top, w, h, x, y, w, h, bits, described.get(), DIB_RGB_COLORS, SRCCOPY);
    }
}

void jBitmap::SetTransparentColor(unsigned long color) {
    transparentColor = uint32_t(color);
    SetTransparent(1);
}

void jBitmap::SetTransparent(int on) {
    if (on)
        flags |= 1;
    else
        flags &= uint16_t(~1u);
}

int jBitmap::IsTransparentColor(const RECT* rect) {
    if (!rect) return 1;
    const int left = std::max<int>(rect->left, 0), top = std::max<int>(rect->top, 0);
    const int right = std::min<int>(rect->right, width), bottom = std::min<int>(rect->bottom, height);
    if (left >= right || top >= bottom) return 1;
    if (!(flags & 1) || bitCount != 8) return 0;
    const BYTE key = BYTE(transparentColor);
    const BYTE* row = topRow + ptrdiff_t(top) * rowStep + left;
    const int w = right - left;
    for (int y = top; y < bottom; ++y, row += rowStep) {
        // Any pixel that differs, found with an or-reduction per row.
        BYTE differs = 0;
        for (int i = 0; i < w; ++i) differs |= BYTE(row[i] ^ key);
        if (differs) return 0;
    }
    return 1;
}
