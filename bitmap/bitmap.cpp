// Construction, the pixel memory (a plain block, a WinG surface or the caller's DIB), copying
// and the row order.
#include <algorithm>
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/internal/decode_account.h"
#include "platform/last_error.h"
#include "platform/wing.h"

namespace {

// Build and AttachDIB ask this before they work out a stride. A depth of 0 is refused here, so
// only BuildDC can take 0 as "use the recommended depth".
bool ValidBitCount(int bitCount) {
    switch (bitCount) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32: return true;
        default: return false;
    }
}

// Bytes per row: width * bitCount bits rounded up to a multiple of four bytes.
int64_t StrideOf(int64_t width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

// The table length for a palettised depth: 4 gives 16 and 8 gives 256. Deeper pixels give 0, which
// the callers read as "no colour table".
int ColorsOf(int bitCount) { return bitCount >= 1 && bitCount <= 8 ? 1 << bitCount : 0; }

// The largest geometry the 16-bit fields hold.
constexpr int64_t maxSide = 32767;

}  // namespace

// `bits` and `topRow` point into the object itself, so a memberwise copy would leave them aimed at
// another bitmap's stub. The other constructors therefore start from this one and then build a
// surface.
jBitmap::jBitmap()
    : width(1), height(1), bitCount(8), planes(1), stride(1), rowStep(1), topDown(1), bits(stubPixel),
      topRow(stubPixel), colorTable(nullptr), colorVersion(0), transparentColor(0), flags(0),
      translateTable(nullptr), translateActive(0), wingDC(nullptr), info(nullptr), wingBitmap(nullptr),
      oldBitmap(nullptr), stubPixel{0, 0}, translateVersion(0), translateTarget(nullptr), pairsSource{} {
    SetObjectID("BMAP");  // the members above are already the empty 1 x 1 bitmap
}

// The object is already a complete empty bitmap when Build runs, so a failed build leaves a usable
// 1 x 1 surface. A constructor returns nothing, so failure shows only through the reported error
// and the size.
jBitmap::jBitmap(int width, int height, int bitCount) : jBitmap() { Build(width, height, bitCount); }

jBitmap::jBitmap(int width, int height) : jBitmap() { BuildDC(width, height, 0); }

jBitmap::jBitmap(const jBitmap& src) : jBitmap() { CopyFrom(src); }

jBitmap& jBitmap::operator=(const jBitmap& src) {
    // CopyFrom begins with ReInit, which would free the pixels of a bitmap assigned to itself
    // before they could be read.
    if (&src != this) CopyFrom(src);
    return *this;
}

void jBlockFree::operator()(void* p) const {
    std::free(p);
    if (charged) decode_account::Release(charged);
}

jBitmap::~jBitmap() {
    if (useCount != 0) {
        WarnStillInUse();
        useCount = 0;
    }
    ReInit();
}

// Releases whatever surface is held and returns to the stub. `flags` and `transparentColor` are
// not touched, so they survive a rebuild.
void jBitmap::ReInit() {
    dibMemory.reset();
    translateMemory.reset();
    translatePairs.reset();
    if (wingDC) {
        // GDI does not delete a bitmap that is still selected into a DC, so the original one goes
        // back in first, then the surface is deleted, then the DC.
        SelectObject(wingDC, oldBitmap);
        if (wingBitmap) {
            DeleteObject(wingBitmap);
            wingBitmap = nullptr;
        }
        DeleteDC(wingDC);
        wingDC = nullptr;
    }
    width = height = 1;
    bitCount = 8;
    planes = 1;
    stride = rowStep = 1;
    topDown = 1;
    bits = topRow = stubPixel;
    colorTable = nullptr;
    translateTable = nullptr;
    // The colours are gone, so the version moves on rather than back to 0: a table computed
    // against the old colours must never match a later version by accident.
    colorVersion = int16_t(colorVersion + 1);
    // With no target remembered, the next translated blit finds a mismatch with its destination
    // and calls ComputeTranslate again.
    translateTarget = nullptr;
    info = nullptr;
}

void jBitmap::CopyFrom(const jBitmap& src) {
    ReInit();
    // A WinG source is rebuilt in the recommended format, whose depth need not be the source's,
    // hence the depth checks below. Any other source, an attached DIB included, becomes a
    // bottom-up block owned by this bitmap.
    int built = src.wingDC ? BuildDC(src.width, src.height, 0) : Build(src.width, src.height, src.bitCount);
    if (!built) return;
    SetColors(src.colorTable, 0, 256);
    // BlitS ignores `flags`, so pixels of the transparent index are copied too. Both branches walk
    // from `topRow` by `rowStep`, so the two bitmaps may differ in row order.
    if (bitCount == 8 && src.bitCount == 8) {
        RECT all{0, 0, width, height};
        src.BlitS(this, &all, 0, 0);
    } else if (bitCount == src.bitCount && width == src.width && height == src.height) {
        // Deeper or packed pixels: whole rows, byte for byte.
        const BYTE* from = src.topRow;
        BYTE* to = topRow;
        for (int y = 0; y < height; ++y, from += src.rowStep, to += rowStep) std::memcpy(to, from, size_t(stride));
    }
    // Assigned directly because SetTransparentColor would also switch keyed copies on, even when
    // the source has them off.
    flags = src.flags;
    transparentColor = src.transparentColor;
}

int jBitmap::Build(int newWidth, int newHeight, int newBitCount) {
    const bool validBits = ValidBitCount(newBitCount);
    const int colors = validBits ? ColorsOf(newBitCount) : 0;

    RGBQUAD saved[256];
    int savedCount = 0;
    if (colors > 0 && colorTable && bitCount <= 8) {
        savedCount = ColorsOf(bitCount);
        std::memcpy(saved, colorTable, size_t(savedCount) * sizeof(RGBQUAD));
    }
    ReInit();

    if (!validBits || newWidth <= 0 || newHeight == 0) {
        Error(jErrBitmap, nullptr);
        return 0;
    }
    const int64_t absHeight = newHeight < 0 ? -int64_t(newHeight) : newHeight;
    const int64_t newStride = StrideOf(newWidth, newBitCount);
    if (newWidth > maxSide || absHeight > maxSide || newStride > maxSide) {
        Error(jErrOutOfMemory, nullptr);  // more than the surface fields can describe
        return 0;
    }

    const size_t tableBytes = size_t(colors) * sizeof(RGBQUAD);
    const size_t size = sizeof(BITMAPINFOHEADER) + tableBytes + size_t(newStride) * size_t(absHeight);
    BYTE* block = static_cast<BYTE*>(std::calloc(size, 1));
    if (!block) {
        Error(jErrOutOfMemory, nullptr);
        return 0;
    }
    // Every surface counts toward the process's decoded memory, for as long as it lives.
    dibMemory = jBlock(block, jBlockFree{size});
    decode_account::Charge(size);

    width = int16_t(newWidth);
    height = int16_t(absHeight);
    bitCount = int16_t(newBitCount);
    planes = 1;
    stride = int16_t(newStride);
    topDown = newHeight < 0;
    info = reinterpret_cast<BITMAPINFO*>(block);
    colorTable = colors > 0 ? reinterpret_cast<RGBQUAD*>(block + sizeof(BITMAPINFOHEADER)) : nullptr;
    bits = block + sizeof(BITMAPINFOHEADER) + tableBytes;
    if (topDown) {
        rowStep = stride;
        topRow = bits;
    } else {
        rowStep = int16_t(-stride);
        topRow = bits + int32_t(stride) * (height - 1);
    }

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = WORD(bitCount);
    header.biCompression = BI_RGB;
    header.biClrUsed = DWORD(colors);
    std::memcpy(block, &header, sizeof header);

    if (colors > 0) {
        if (savedCount > 0) {
            std::memcpy(colorTable, saved, size_t(std::min(savedCount, colors)) * sizeof(RGBQUAD));
        } else {
            RGBQUAD defaults[256];
            GetDefaultColorTable(defaults);
            std::memcpy(colorTable, defaults, tableBytes);
        }
    }
    return 1;
}

int jBitmap::BuildDC(int newWidth, int newHeight, int newBitCount) {
    WinGBitmapInfo local{};
    if (!WinGRecommendDIBFormat(local.get())) {
        Error(jErrNoWinG, nullptr);
        return 0;
    }
    if (newBitCount != 0) local.bmiHeader.biBitCount = WORD(newBitCount);
    const int colors = ColorsOf(local.bmiHeader.biBitCount);

    // The colours carry over; entries the old table did not have come from the defaults.
    GetDefaultColorTable(local.bmiColors);
    if (colorTable && bitCount <= 8)
        std::memcpy(local.bmiColors, colorTable, size_t(ColorsOf(bitCount)) * sizeof(RGBQUAD));

    ReInit();

    if (newWidth <= 0 || newWidth > maxSide || newHeight == 0 || newHeight < -maxSide || newHeight > maxSide) {
        Error(jErrBitmap, nullptr);
        return 0;
    }
    if (colors > 0) {
        BYTE* block = static_cast<BYTE*>(std::calloc(256, sizeof(RGBQUAD)));
        if (!block) {
            Error(jErrOutOfMemory, nullptr);
            return 0;
        }
        dibMemory = jBlock(block);  // a colour table alone: not charged
        colorTable = reinterpret_cast<RGBQUAD*>(block);
    }

    const int absHeight = newHeight < 0 ? -newHeight : newHeight;
    local.bmiHeader.biHeight *= absHeight;
    local.bmiHeader.biWidth = newWidth;
    local.bmiHeader.biClrUsed = DWORD(colors);

    wingDC = WinGCreateDC();
    if (!wingDC) {
        Error(jErrNoDC, nullptr);
        return 0;
    }
    void* pixels = nullptr;
    SetLastError(ERROR_SUCCESS);
    wingBitmap = WinGCreateBitmap(wingDC, local.get(), &pixels);
    if (!wingBitmap) {
        // No surface of that format or size, or no memory for it: nothing half-built is kept.
        const bool memory = GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
        ReInit();
        Error(memory ? jErrOutOfMemory : jErrBitmap, nullptr);
        return 0;
    }
    oldBitmap = SelectObject(wingDC, wingBitmap);

    width = int16_t(newWidth);
    height = int16_t(absHeight);
    bitCount = int16_t(local.bmiHeader.biBitCount);
    planes = int16_t(local.bmiHeader.biPlanes);
    stride = int16_t(StrideOf(width, bitCount));
    bits = static_cast<BYTE*>(pixels);
    if (local.bmiHeader.biHeight < 0) {
        topDown = 1;
        rowStep = stride;
        topRow = bits;
    } else {
        topDown = 0;
        rowStep = int16_t(-stride);
        topRow = bits + int32_t(stride) * (height - 1);
    }
    if (colorTable) std::memcpy(colorTable, local.bmiColors, sizeof local.bmiColors);
    return 1;
}

int jBitmap::AttachDIB(BITMAPINFO* newInfo, const void* newBits) {
    ReInit();
    // Only headers that describe a real uncompressed DIB are taken; anything else would make
    // every row address a guess.
    bool sane = newInfo && newBits;
    BITMAPINFOHEADER h{};
    if (sane) {
        h = newInfo->bmiHeader;
        const bool packedOrPlain = h.biCompression == BI_RGB ||
                                   (h.biCompression == 3 && (h.biBitCount == 16 || h.biBitCount == 32));
        sane = h.biSize >= 40 && h.biSize <= 124 && h.biPlanes == 1 && ValidBitCount(h.biBitCount) &&
               packedOrPlain && h.biWidth > 0 && h.biWidth <= maxSide && h.biHeight != 0 &&
               h.biHeight >= -maxSide && h.biHeight <= maxSide && StrideOf(h.biWidth, h.biBitCount) <= maxSide;
    }
    if (!sane) {
        Error(jErrBitmap, nullptr);
        return 0;
    }

    info = newInfo;
    width = int16_t(h.biWidth);
    height = int16_t(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    planes = int16_t(h.biPlanes);
    bitCount = int16_t(h.biBitCount);
    stride = int16_t(StrideOf(width, bitCount));
    // The caller keeps the pixels; the blitters write into them as into any surface.
    bits = static_cast<BYTE*>(const_cast<void*>(newBits));
    if (h.biHeight < 0) {
        topDown = 1;
        rowStep = stride;
        topRow = bits;
    } else {
        topDown = 0;
        rowStep = int16_t(-stride);
        topRow = bits + int32_t(stride) * (height - 1);
    }

    const int colors = ColorsOf(bitCount);
    if (colors > 0) {
        // The table follows the header, whatever its size. A short table (biClrUsed below
        // 2^bitCount) is completed in a block of our own so that no operation reads or writes
        // past what the caller has.
        RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(newInfo) + h.biSize);
        if (h.biClrUsed == 0 || h.biClrUsed >= DWORD(colors)) {
            colorTable = table;
        } else {
            BYTE* block = static_cast<BYTE*>(std::calloc(256, sizeof(RGBQUAD)));
            if (!block) {
                ReInit();
                Error(jErrOutOfMemory, nullptr);
                return 0;
            }
            dibMemory = jBlock(block);  // a colour table alone: not charged
            colorTable = reinterpret_cast<RGBQUAD*>(block);
            std::memcpy(colorTable, table, size_t(h.biClrUsed) * sizeof(RGBQUAD));
        }
    }
    return 1;
}

// Mirrors the rows in place, so an attached DIB has the caller's own pixels rearranged.
void jBitmap::SetTopDown(int wanted) {
    if ((wanted != 0) == (topDown != 0)) return;
    BYTE* upper = bits;
    BYTE* lower = bits + int32_t(stride) * (height - 1);
    // Whole strides are swapped from the outside in. With height 5, rows 0 and 4 then 1 and 3
    // change places, and row 2 stays.
    for (int i = 0; i < height / 2; ++i, upper += stride, lower -= stride) std::swap_ranges(upper, upper + stride, lower);
    topDown = !topDown;
    rowStep = int16_t(-rowStep);
    // `bits` stays at the lowest address; only the start and direction of the walk change,
    // matching the rows just swapped.
    topRow = topDown ? bits : bits + int32_t(stride) * (height - 1);
}
