/// \file
/// The 8-bit palettised surface: geometry in either row order, colour table, translation toward
/// another bitmap's palette, and the blitters between surfaces.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/object.h"
#include "platform/gdi.h"
#include "platform/types.h"

/// Owner of a block from calloc (zeroed pages come for free for large surfaces).
struct jBlockFree {
    /// Bytes of the block charged to the process's decoded-memory account (0: none).
    uint64_t charged = 0;
    /// Frees `p` (null is fine) and releases its charge.
    void operator()(void* p) const;
};
/// A surface's own pixel block, freed with it.
using jBlock = std::unique_ptr<BYTE, jBlockFree>;

/// A surface of 8 bits per pixel (or 1, 4, 16, 24, 32) with its colour table: pictures are
/// decoded into bitmaps, and the director's back buffer is one. A bitmap copies itself into
/// another with the blitters, keyed by a transparent index and translated to the other's
/// colours when their palettes differ; `colorVersion` tells translation tables that the
/// colours changed. Failures are reported on the bitmap, which is then left empty.
class jBitmap : public virtual jObject {
public:
    jBitmap();
    jBitmap(int width, int height, int bitCount);  ///< Build
    jBitmap(int width, int height);                ///< BuildDC in the recommended format
    ///@{
    /// A copy of `src`'s pixels, colours, transparent index and flags in a surface of its own
    /// (a WinG surface when `src` has a DC); empty after a report when it cannot be had.
    jBitmap(const jBitmap& src);
    jBitmap& operator=(const jBitmap& src);
    ///@}
    ~jBitmap() override;

    ///@{
    /// Surface. Build: a plain DIB in one block (negative height: top-down rows). BuildDC: a WinG
    /// surface with its own DC (bitCount 0: the recommended depth). AttachDIB: the caller's DIB,
    /// not copied and not freed. Each returns 1, or 0 on failure with the bitmap left empty.
    int Build(int width, int height, int bitCount);
    int BuildDC(int width, int height, int bitCount);
    int AttachDIB(BITMAPINFO* info, const void* bits);
    ///@}
    /// Reorders the rows in memory; the picture seen through topRow and rowStep stays the same.
    void SetTopDown(int topDown);

    /// Sets colour table entries `first` to `first` + `count` - 1 from `colors`; the colour
    /// version moves on.
    void SetColors(const RGBQUAD* colors, int first, int count);
    /// The index of the table entry nearest to `color`.
    unsigned long FindClosestRGB(const RGBQUAD* color) const;
    /// A logical palette of the colour table; the caller deletes it.
    HPALETTE CreatePalette() const;
    /// A palette whose entries realize to the same indices, so that blits need no mapping.
    HPALETTE CreateIdentityPalette();
    /// Builds translateTable: for each of this bitmap's indices, the nearest colour of
    /// `target` (null: no translation). Rebuilt only when either colour version changed.
    int ComputeTranslate(const jBitmap* target);
    /// Takes `target`'s colours for entries `first` to `first` + `count` - 1 and rewrites every
    /// pixel to the entry nearest to its old colour: the picture looks the same in new colours.
    void MapColors(const jBitmap* target, int first, int count);
    /// Copies translate through translateTable (Blit picks BlitTS or BlitTX) when on.
    void SetTranslate(int on);
    /// When on, MapColors keeps the colours it mapped from (CachedCT), so that the next bitmap
    /// with the same colours is mapped without a search.
    void CacheTranslate(int on);
    /// Fills `table` with the default colours: the "default" PALETTE resource of ResInst when
    /// it holds a RIFF palette (only its entries are written), else all 256 built-in entries.
    int GetDefaultColorTable(RGBQUAD* table);

    ///@{
    /// Copies. This bitmap is the source; `rect` is in the destination; (x, y) is the source
    /// pixel that lands on its top-left corner. Blit clips and picks the copy by `flags`: BlitS
    /// plain, BlitX keyed (pixels of the transparent index are left out), BlitTS translated,
    /// BlitTX keyed and translated. The others expect a clipped request and copy only what lies
    /// inside both bitmaps.
    void Blit(jBitmap* dest, const RECT* rect, int x, int y);
    void BlitS(jBitmap* dest, const RECT* rect, int x, int y) const;
    void BlitX(jBitmap* dest, const RECT* rect, int x, int y);
    void BlitTS(jBitmap* dest, const RECT* rect, int x, int y);
    void BlitTX(jBitmap* dest, const RECT* rect, int x, int y);
    ///@}
    /// Fills `count` rectangles with the index `color`, clipped to the bitmap.
    void Fill(unsigned long color, const RECT* rects, int count);
    /// Copies `rect` of a DC from pixel (x, y) of this bitmap (the director's window copy).
    void BlitDC(HDC hdc, const RECT* rect, int x, int y) const;
    /// The index the keyed copies leave out.
    void SetTransparentColor(unsigned long color);
    /// Keyed copies (BlitX, BlitTX) when on.
    void SetTransparent(int on);
    /// 1 when every pixel of `rect` is the transparent index (and transparency is on).
    int IsTransparentColor(const RECT* rect);

    ///@{
    /// Geometry. Pixel (x, y), y = 0 the top row as displayed, is at topRow + y * rowStep + x:
    /// width and height in pixels (an empty bitmap is 1 x 1 on stubPixel), bits per pixel,
    /// planes (always 1), stride (bytes per row in memory, a multiple of 4), rowStep (stride,
    /// negative when the rows lie bottom-up), topDown (1 when the top row comes first in
    /// memory), bits (the first byte of the pixel memory) and topRow (the first byte of the top
    /// row).
    int16_t width;
    int16_t height;
    int16_t bitCount;
    int16_t planes;
    int16_t stride;
    int16_t rowStep;
    int16_t topDown;
    BYTE* bits;
    BYTE* topRow;
    ///@}
    /// The colour table, 2^bitCount entries (null above 8 bits per pixel); the bitmap's own
    /// unless it came with AttachDIB.
    RGBQUAD* colorTable;
    /// Moves on at every change of the colour table, so that translation tables built against
    /// the old colours are rebuilt.
    int16_t colorVersion;
    uint32_t transparentColor;  ///< the index keyed copies leave out
    uint16_t flags;  ///< bit 0 transparent, bit 1 translate
    ///@{
    /// Translation toward translateTarget's colours: translateTable maps each index of this
    /// bitmap to the target's nearest one (null: none; it lies in translateMemory),
    /// translateActive is 0 when the mapping changes nothing (so copies need not translate),
    /// and translateVersion is the target's colorVersion it was built for.
    BYTE* translateTable;
    int16_t translateActive;
    ///@}
    ///@{
    /// The memory behind the surface: the WinG DC of a BuildDC surface, with its DIB section
    /// and the bitmap it replaced in the DC; the DIB header in front of the colour table
    /// (the caller's for AttachDIB); the block of a Build surface (or of a completed short
    /// colour table); the translation table; the pixel of an empty bitmap.
    HDC wingDC;
    BITMAPINFO* info;
    jBlock dibMemory;
    HBITMAP wingBitmap;
    HBITMAP oldBitmap;
    std::unique_ptr<BYTE[]> translateMemory;
    BYTE stubPixel[2];
    ///@}
    int16_t translateVersion;  ///< the target's colorVersion translateTable was built for
    const jBitmap* translateTarget;  ///< the bitmap translateTable maps to; null: none

    /// 1 (the default): nearest-colour searches take every entry. 0: they leave out the ten
    /// entries at either end of a table, which a display with static colours keeps.
    static int16_t MatchReserved;

protected:
    /// Lets go of the pixels, DC and tables: the empty 1 x 1 bitmap, its colour version moved on.
    void ReInit();

    /// 0: no caching; 1: CachedCT is kept; 2: kept, and the mapping it holds changed nothing.
    static int16_t UseCachedCT;
    /// Source colours of the last mapping; each entry's fourth byte is its destination index.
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

/// The built-in default colours, red-green-blue packed as 0xRRGGBB.
extern const uint32_t jDefaultColors[256];
