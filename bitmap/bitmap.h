// The 8-bit palettised surface: geometry in either row order, colour table, translation toward
// another bitmap's palette, and the blitters between surfaces.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/object.h"
#include "platform/gdi.h"
#include "platform/types.h"

// Owner of a block from calloc (zeroed pages come for free for large surfaces).
struct jBlockFree {
    void operator()(void* p) const { std::free(p); }
};
using jBlock = std::unique_ptr<BYTE, jBlockFree>;

class jBitmap : public virtual jObject {
public:
    jBitmap();
    jBitmap(int width, int height, int bitCount);  // Build
    jBitmap(int width, int height);                // BuildDC in the recommended format
    jBitmap(const jBitmap& src);
    jBitmap& operator=(const jBitmap& src);
    ~jBitmap() override;

    // Surface. Build: a plain DIB in one block (negative height: top-down rows). BuildDC: a WinG
    // surface with its own DC (bitCount 0: the recommended depth). AttachDIB: the caller's DIB,
    // not copied and not freed. Each returns 1, or 0 on failure with the bitmap left empty.
    int Build(int width, int height, int bitCount);
    int BuildDC(int width, int height, int bitCount);
    int AttachDIB(BITMAPINFO* info, const void* bits);
    // Reorders the rows in memory; the picture seen through topRow and rowStep stays the same.
    void SetTopDown(int topDown);

    // Colours and translation.
    void SetColors(const RGBQUAD* colors, int first, int count);
    unsigned long FindClosestRGB(const RGBQUAD* color) const;
    HPALETTE CreatePalette() const;
    HPALETTE CreateIdentityPalette();
    int ComputeTranslate(const jBitmap* target);
    void MapColors(const jBitmap* target, int first, int count);
    void SetTranslate(int on);
    void CacheTranslate(int on);
    // Fills `table` with the default colours: the "default" PALETTE resource of ResInst when
    // it holds a RIFF palette (only its entries are written), else all 256 built-in entries.
    int GetDefaultColorTable(RGBQUAD* table);

    // Copies. This bitmap is the source; `rect` is in the destination; (x, y) is the source
    // pixel that lands on its top-left corner. Blit clips and picks the copy by `flags`; the
    // others expect a clipped request and copy only what lies inside both bitmaps.
    void Blit(jBitmap* dest, const RECT* rect, int x, int y);
    void BlitS(jBitmap* dest, const RECT* rect, int x, int y) const;
    void BlitX(jBitmap* dest, const RECT* rect, int x, int y);
    void BlitTS(jBitmap* dest, const RECT* rect, int x, int y);
    void BlitTX(jBitmap* dest, const RECT* rect, int x, int y);
    void Fill(unsigned long color, const RECT* rects, int count);
    void BlitDC(HDC hdc, const RECT* rect, int x, int y) const;
    void SetTransparentColor(unsigned long color);
    void SetTransparent(int on);
    int IsTransparentColor(const RECT* rect);

    // Pixel (x, y), y = 0 the top row as displayed, is at topRow + y * rowStep + x.
    int16_t width;
    int16_t height;
    int16_t bitCount;
    int16_t planes;
    int16_t stride;
    int16_t rowStep;
    int16_t topDown;
    BYTE* bits;
    BYTE* topRow;
    RGBQUAD* colorTable;
    int16_t colorVersion;
    uint32_t transparentColor;
    uint16_t flags;  // bit 0 transparent, bit 1 translate
    BYTE* translateTable;
    int16_t translateActive;
    HDC wingDC;
    BITMAPINFO* info;
    jBlock dibMemory;
    HBITMAP wingBitmap;
    HBITMAP oldBitmap;
    std::unique_ptr<BYTE[]> translateMemory;
    BYTE stubPixel[2];
    int16_t translateVersion;
    const jBitmap* translateTarget;

    static int16_t MatchReserved;

protected:
    void ReInit();

    static int16_t UseCachedCT;
    // Source colours of the last mapping; each entry's fourth byte is its destination index.
    static std::unique_ptr<RGBQUAD[]> CachedCT;

private:
    void CopyFrom(const jBitmap& src);
    void BuildPairs();
    const uint16_t* CurrentPairs();

    // translateTable for two pixels at once (index: two source pixels as they lie in memory),
    // built by the first translated copy made without vector kernels; pairsSource is the table
    // it was built from, so that a table changed through the public field is noticed. Null
    // when it could not be allocated.
    std::unique_ptr<uint16_t[]> translatePairs;
    BYTE pairsSource[256];
};

// The built-in default colours, red-green-blue packed as 0xRRGGBB.
extern const uint32_t jDefaultColors[256];
