// Colour tables, nearest-colour search, GDI palettes and colour translation.
#include <algorithm>
#include <cstring>
#include <new>

#include "bitmap/bitmap.h"
#include "bitmap/internal/search_rule.h"
#include "platform/wing.h"

// Keeps 8-bit-or-less bitmaps and their colour tables in step with each other and with GDI. A
// translation maps this bitmap's indices to a target's: ComputeTranslate builds a byte table for
// the translating blits, CurrentPairs widens it to two pixels at a time, and MapColors instead
// takes over the target's colours and rewrites the pixels. A translation counts as current while
// the target pointer and its colorVersion match the remembered ones, so colour changes have to go
// through SetColors, which advances that version. The static members are shared by all bitmaps.
int16_t jBitmap::MatchReserved = 1;
// 0 is off, 1 is on, and 2 is on with a cached mapping that sends each index to itself.
int16_t jBitmap::UseCachedCT = 0;
// Source colours of the last cached mapping; the fourth byte of an entry holds the index its
// colour goes to.
std::unique_ptr<RGBQUAD[]> jBitmap::CachedCT;

namespace {

// The fourth byte is left out because the cache keeps a mapped index there.
bool SameRGB(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

}  // namespace

// Translations take an entry of exactly the colour before one a step off, so that a picture
// whose colours the target holds keeps them exactly.
nearest::Rule jSearchRule(int n, bool exactFirst) {
    // With 256 entries and MatchReserved 0 the search covers 10 to 245; a table of 16 is searched
    // whole, since leaving out twenty would leave nothing.
    const bool skipReserved = !jBitmap::MatchReserved && n > 20;
    nearest::Rule rule;
    rule.first = skipReserved ? 10 : 0;
    rule.end = skipReserved ? n - 10 : n;
    rule.stopWithinOne = true;
    rule.preferExact = exactFirst;
    return rule;
}

// Even when nothing is copied, a call that passes the checks advances colorVersion, making
// translations to this bitmap stale; clearing translateTarget does the same for its own.
void jBitmap::SetColors(const RGBQUAD* colors, int first, int count) {
    if (!colors || !colorTable || bitCount > 8) return;
    const int n = 1 << bitCount;
    if (first < 0 || first > n) return;
    // The sum is made in 64 bits so that a huge count cannot overflow. With 256 entries, first 250
    // and count 10, last is min(259, 255) = 255 and six entries are copied.
    const int64_t last = std::min<int64_t>(int64_t(first) + count - 1, n - 1);
    if (last >= first) std::memmove(colorTable + first, colors, size_t(last - first + 1) * sizeof(RGBQUAD));
    if (wingDC) WinGSetDIBColorTable(wingDC, 0, UINT(n), colorTable);
    colorVersion = int16_t(colorVersion + 1);
    translateTarget = nullptr;
}

unsigned long jBitmap::FindClosestRGB(const RGBQUAD* color) const {
    if (!color || !colorTable || bitCount > 8) return 0;
    const int n = 1 << bitCount;
    return static_cast<unsigned long>(nearest::Table(colorTable, n, jSearchRule(n, false)).Find(*color));
}

// The caller owns the returned palette and releases it with DeleteObject.
HPALETTE jBitmap::CreatePalette() const {
    if (bitCount > 8 || !colorTable) return nullptr;
    const int n = 1 << bitCount;
    LOGPALETTE description{};
    description.palVersion = 0x300;
    description.palNumEntries = WORD(n);
    for (int i = 0; i < n; ++i)
        description.palPalEntry[i] = PALETTEENTRY{colorTable[i].rgbRed, colorTable[i].rgbGreen, colorTable[i].rgbBlue, 0};
    return ::CreatePalette(&description);
}

// Besides returning a palette the caller owns, this overwrites the bitmap's own colours with the
// palette's, so that index i means the same colour in both.
HPALETTE jBitmap::CreateIdentityPalette() {
    if (bitCount > 8 || !colorTable) return nullptr;
    const int n = 1 << bitCount;
    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;

    LOGPALETTE description{};
    description.palVersion = 0x300;
    description.palNumEntries = 256;
    GetSystemPaletteEntries(screen, 0, 256, description.palPalEntry);
    PALETTEENTRY* entry = description.palPalEntry;

    // Realizing the system colours as they are, each in an entry of its own, resets the
    // system palette's mapping so that the palette below lines up with it entry for entry.
    for (int i = 0; i < 256; ++i) entry[i].peFlags = PC_NOCOLLAPSE;
    if (HPALETTE reset = ::CreatePalette(&description)) {
        // The old palette is selected back before the delete, as a palette must not be deleted
        // while a DC holds it.
        HPALETTE previous = SelectPalette(screen, reset, 0);
        RealizePalette(screen);
        SelectPalette(screen, previous, 0);
        DeleteObject(reset);
    }

    auto fromTable = [&](int i) {
        entry[i] = PALETTEENTRY{colorTable[i].rgbRed, colorTable[i].rgbGreen, colorTable[i].rgbBlue, PC_RESERVED};
    };
    if (GetSystemPaletteUse(screen) != SYSPAL_NOSTATIC && (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE)) {
        // With 20 static colours h is 10: entries 0 to 9 and 246 to 255 stay the system's, and a
        // 256-colour table supplies 10 to 245.
        const int h = std::min(GetDeviceCaps(screen, NUMCOLORS), 256) / 2;
        for (int i = 0; i < 256; ++i) {
            if (i < h || i >= 256 - h)
                entry[i].peFlags = 0;  // the static colours, where the system keeps them
            else if (i < n - h)
                fromTable(i);
            else
                entry[i].peFlags = PC_RESERVED;
        }
    } else {
        for (int i = 0; i < 256; ++i) {
            if (i < n)
                fromTable(i);
            else
                entry[i].peFlags = PC_RESERVED;
        }
        entry[0] = PALETTEENTRY{0, 0, 0, 0};
        entry[255] = PALETTEENTRY{255, 255, 255, 0};
    }
    ReleaseDC(nullptr, screen);

    // Read back from the finished entries, so the static colours replace what the bitmap had at
    // those indices.
    RGBQUAD colors[256];
    for (int i = 0; i < n; ++i) colors[i] = RGBQUAD{entry[i].peBlue, entry[i].peGreen, entry[i].peRed, 0};
    SetColors(colors, 0, n);
    return ::CreatePalette(&description);
}

// Returns 1 when pixels need translating and 0 when a plain copy will do, which is also the answer
// on failure. A null target frees the tables.
int jBitmap::ComputeTranslate(const jBitmap* target) {
    if (!target) {
        translateMemory.reset();
        translatePairs.reset();
        translateTable = nullptr;
        // Without a table nothing is current: the next request for a target computes again.
        translateTarget = nullptr;
        translateActive = 0;
        return 0;
    }
    if (bitCount > 8) return 0;
    if (translateTarget == target && translateVersion == target->colorVersion) return translateActive;
    // Recorded before the checks below, so a target without a usable table is not examined again
    // until its version changes.
    translateTarget = target;
    translateVersion = target->colorVersion;
    if (!colorTable || !target->colorTable || target->bitCount > 8) {
        translateActive = 0;
        return 0;
    }
    if (!translateMemory) {
        translateMemory.reset(new (std::nothrow) BYTE[256]);
        if (!translateMemory) {
            Error(jErrOutOfMemory, nullptr);
            translateActive = 0;
            // Forgetting the target makes the next call try the allocation again.
            translateTarget = nullptr;
            return 0;
        }
    }
    translateTable = translateMemory.get();
    BYTE* table = translateTable;
    const int n = 1 << bitCount;
    for (int i = n; i < 256; ++i) table[i] = BYTE(i);  // indices a small table does not have

    // A hit needs the first n source colours to match; the fourth bytes then give the table
    // without a search.
    if (CachedCT) {
        bool hit = true;
        for (int i = 0; i < n && hit; ++i) hit = SameRGB(CachedCT[size_t(i)], colorTable[i]);
        if (hit) {
            for (int i = 0; i < n; ++i) table[i] = CachedCT[size_t(i)].rgbReserved;
            translateActive = UseCachedCT == 2 ? 0 : 1;
            return translateActive;
        }
    }

    const int targetColors = 1 << target->bitCount;
    const nearest::Table inTarget(target->colorTable, targetColors, jSearchRule(targetColors, true));
    bool identity = true;
    for (int i = 0; i < n; ++i) {
        int dest;
        // An equal colour at the same index wins without a search, so duplicates in the target do
        // not move pixels needlessly and the mapping can stay an identity.
        if (MatchReserved && i < targetColors && SameRGB(colorTable[i], target->colorTable[i]))
            dest = i;
        else
            dest = inTarget.Find(colorTable[i]);
        table[i] = BYTE(dest);
        identity = identity && dest == i;
    }
    translateActive = identity ? 0 : 1;

    if (UseCachedCT) {
        if (!CachedCT) CachedCT.reset(new (std::nothrow) RGBQUAD[256]());
        if (CachedCT) {
            for (int i = 0; i < n; ++i) {
                CachedCT[size_t(i)] = colorTable[i];
                CachedCT[size_t(i)].rgbReserved = table[i];
            }
            UseCachedCT = identity ? 2 : 1;
        }
    }
    return translateActive;
}

// Needs translateTable set, which CurrentPairs checks. If table[1] is 5 and table[2] is 7, entry
// 0x0201 becomes 0x0705.
void jBitmap::BuildPairs() {
    if (!translatePairs) translatePairs.reset(new (std::nothrow) uint16_t[65536]);
    if (!translatePairs) return;  // the translated copies then go one pixel at a time
    // Each byte of the entry's index is mapped in place, so the byte order does not matter.
    uint16_t* pairs = translatePairs.get();
    const BYTE* table = translateTable;
    // This copy of the table is what CurrentPairs compares against to see whether the pairs are
    // out of date.
    std::memcpy(pairsSource, table, sizeof pairsSource);
    for (int high = 0; high < 256; ++high) {
        uint16_t* row = pairs + high * 256;
        const uint16_t mappedHigh = uint16_t(table[high] << 8);
        for (int low = 0; low < 256; ++low) row[low] = uint16_t(mappedHigh | table[low]);
    }
}

// Contents are compared, not pointers, because ComputeTranslate refills the same 256 bytes in
// place.
const uint16_t* jBitmap::CurrentPairs() {
    if (!translateTable) return nullptr;
    if (!translatePairs || std::memcmp(pairsSource, translateTable, sizeof pairsSource) != 0) BuildPairs();
    return translatePairs.get();
}

void jBitmap::MapColors(const jBitmap* target, int first, int count) {
    if (!target || bitCount > 8 || !colorTable || !target->colorTable) return;
    if (translateTarget == target && translateVersion == target->colorVersion) return;
    const int n = 1 << bitCount;

    // The old colours and, in each fourth byte, where each of them goes.
    RGBQUAD temporary[256];
    RGBQUAD* store = temporary;
    bool same = false;
    if (CachedCT) {
        store = CachedCT.get();
        same = true;
        for (int i = 0; i < n; ++i) {
            if (!SameRGB(store[i], colorTable[i])) {
                store[i] = colorTable[i];
                same = false;
            }
        }
        if (same && UseCachedCT == 2) {
            translateTarget = target;
            translateVersion = target->colorVersion;
            return;
        }
    } else {
        if (UseCachedCT) {
            CachedCT.reset(new (std::nothrow) RGBQUAD[256]());
            if (CachedCT) store = CachedCT.get();
        }
        // The old colours must be saved before SetColors overwrites them, as the mapping is from
        // old to new.
        std::memcpy(store, colorTable, size_t(n) * sizeof(RGBQUAD));
    }
    const bool caching = store != temporary;

    SetColors(target->colorTable, first, count);
    // Set after SetColors, which clears translateTarget; the other order would lose the record.
    translateTarget = target;
    translateVersion = target->colorVersion;

    if (!same) {
        // Searches this bitmap's own updated table, since first and count may have replaced only
        // part of it.
        const nearest::Table inNewColors(colorTable, n, jSearchRule(n, true));
        bool identity = true;
        for (int i = 0; i < n; ++i) {
            int dest;
            if (MatchReserved && SameRGB(store[i], colorTable[i]))
                dest = i;
            else
                dest = inNewColors.Find(store[i]);
            store[i].rgbReserved = BYTE(dest);
            identity = identity && dest == i;
        }
        // No index moves, so the pixels and the transparent index can stay as they are.
        if (identity) {
            if (caching) UseCachedCT = 2;
            return;
        }
        if (caching) UseCachedCT = 1;
    }

    // One byte-to-byte table; below 8 bits per pixel each byte holds several indices.
    BYTE byteMap[256];
    if (bitCount == 8) {
        for (int v = 0; v < 256; ++v) byteMap[v] = store[v].rgbReserved;
    } else {
        const int perByte = 8 / bitCount, mask = n - 1;
        for (int v = 0; v < 256; ++v) {
            int mapped = 0;
            for (int k = 0; k < perByte; ++k) {
                int shift = k * bitCount;
                // At 4 bits, with 1 going to 5 and 2 to 7, byte 0x21 becomes 5 | 7 << 4 = 0x75.
                // The mask keeps an index from spilling into its neighbour.
                mapped |= (store[(v >> shift) & mask].rgbReserved & mask) << shift;
            }
            byteMap[v] = BYTE(mapped);
        }
    }
    BYTE* p = bits;
    const size_t size = size_t(stride) * size_t(height);
    for (size_t i = 0; i < size; ++i) p[i] = byteMap[p[i]];
    // The transparent index follows its pixels through the mapping; one beyond the table is left
    // alone.
    const int transparentIndex = int(transparentColor & 0xFF);
    if (transparentIndex < n) transparentColor = store[transparentIndex].rgbReserved;
}

// Only sets the bit by which Blit picks the translating copies; those compute the table when they
// need it.
void jBitmap::SetTranslate(int on) {
    if (on)
        flags |= 2;
    else
        flags &= uint16_t(~2u);
}

// Turning it off frees the shared table for all bitmaps; turning it on keeps one that exists.
void jBitmap::CacheTranslate(int on) {
    UseCachedCT = on ? 1 : 0;
    if (!on) CachedCT.reset();
}
