/*
 * Checks the colour side of jBitmap: setting colours, nearest-colour search, palettes for the
 * screen, and translation of one bitmap's indices to another's colours. Colour changes raise
 * colorVersion, and a translation remembers its target with that version, so the tests plant a
 * wrong value in the table to see whether it is recomputed or kept. An optional cache shared by
 * all bitmaps carries a mapping from one to the next, and MapColors uses the same machinery to
 * rewrite the pixels themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "platform/wing.h"
#include "support/notice_recorder.h"

namespace {

// Opens the protected statics of the translation cache to the tests.
struct Probe : jBitmap {
    using jBitmap::CachedCT;
    using jBitmap::UseCachedCT;
};

// RGBQUAD stores blue first, so the arguments are turned round here and the tests can give red,
// green, blue.
RGBQUAD Q(int r, int g, int b) { return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0}; }

// The fourth byte is left out of the comparison because the translation cache keeps its mapping
// there.
bool Same(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

std::vector<RGBQUAD> Filled(RGBQUAD c) { return std::vector<RGBQUAD>(256, c); }

std::vector<RGBQUAD> Spread(int seed) {
    std::vector<RGBQUAD> colors(256);
    // The factors are odd, so each channel runs through all 256 values without repeating. Two
    // different entries therefore differ in all three channels, and a search that accepts a colour
    // one step off still finds the entry itself.
    for (int i = 0; i < 256; ++i) colors[i] = Q((i * 7 + seed) & 255, (i * 13 + seed * 3) & 255, (i * 29 + seed * 5) & 255);
    return colors;
}

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDisplay(); }
    void TearDown() override {
        // MatchReserved and the translation cache are static, so a change would leak into the next
        // test. A temporary bitmap is enough to switch the cache off.
        jBitmap::MatchReserved = 1;
        jBitmap().CacheTranslate(0);
        ResetDisplay();
        EXPECT_EQ(recorder.count(), 0u);
    }
    NoticeRecorder recorder;
};

TEST_F(PaletteTest, SetColorsRanges) {
    std::vector<RGBQUAD> given(10);
    for (int i = 0; i < 10; ++i) given[i] = Q(100 + i, 0, 0);
    // From -1 to -2 stands for an empty range. A start of -1 or 257 is refused and leaves the
    // version alone, whereas a start of 256, a count of 0 and a negative count change no entry and
    // still raise it. In the last case 255 + 2147483647 does not fit an int; only entry 255 may
    // change, and given holds just 10 colours to read from.
    struct Case {
        int first, count;
        int changedFrom, changedTo;  // entries that take given[0], given[1], ...
        bool bumps;
    } cases[] = {
        {250, 10, 250, 255, true}, {0, 3, 0, 2, true},     {257, 1, -1, -2, false},
        {256, 1, -1, -2, true},    {-1, 5, -1, -2, false}, {10, 0, -1, -2, true},
        {5, -3, -1, -2, true},     {255, 2147483647, 255, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "," << c.count);
        jBitmap b(2, 2, 8);
        std::vector<RGBQUAD> before(b.colorTable, b.colorTable + 256);
        b.ComputeTranslate(&b);
        const int16_t version = b.colorVersion;
        b.SetColors(given.data(), c.first, c.count);
        for (int i = 0; i < 256; ++i) {
            if (i >= c.changedFrom && i <= c.changedTo)
                EXPECT_TRUE(Same(b.colorTable[i], given[i - c.changedFrom])) << i;
            else
                EXPECT_TRUE(Same(b.colorTable[i], before[i])) << i;
        }
        EXPECT_EQ(b.colorVersion, c.bumps ? version + 1 : version);
        if (c.bumps) {
            EXPECT_EQ(b.translateTarget, nullptr);
        }
    }
}

TEST_F(PaletteTest, SetColorsOnSmallTablesAndWinGSurfaces) {
    jBitmap four(3, 3, 4);
    std::vector<RGBQUAD> given = Filled(Q(9, 9, 9));
    four.SetColors(given.data(), 10, 100);  // entries 10 to 15 only
    EXPECT_TRUE(Same(four.colorTable[15], Q(9, 9, 9)));
    EXPECT_FALSE(Same(four.colorTable[9], Q(9, 9, 9)));

    jBitmap deep(3, 3, 24);
    const int16_t version = deep.colorVersion;
    deep.SetColors(given.data(), 0, 256);  // no table: nothing happens
    EXPECT_EQ(deep.colorVersion, version);

    jBitmap dc(4, 4);
    RGBQUAD c = Q(1, 2, 3);
    dc.SetColors(&c, 77, 1);
    RGBQUAD inDC;
    // The colour has to reach the table of the WinG DC as well as colorTable.
    ASSERT_EQ(WinGGetDIBColorTable(dc.wingDC, 77, 1, &inDC), 1u);
    EXPECT_TRUE(Same(inDC, c));
}

// A table in which nothing before index 12 lies within distance 1 of the probes.
std::vector<RGBQUAD> ProbeTable() {
    std::vector<RGBQUAD> t = Filled(Q(200, 0, 200));
    t[12] = Q(10, 10, 11);
    t[40] = Q(50, 60, 70);
    t[50] = Q(10, 10, 10);
    t[200] = Q(50, 60, 70);
    return t;
}

TEST_F(PaletteTest, FindClosestRGB) {
    jBitmap b(2, 2, 8);
    std::vector<RGBQUAD> t = ProbeTable();
    b.SetColors(t.data(), 0, 256);
    RGBQUAD present = Q(50, 60, 70), grey = Q(10, 10, 10);
    EXPECT_EQ(b.FindClosestRGB(&present), 40u);  // the first of two exact entries
    // The lowest entry within distance 1 wins, so 12 is returned although entry 50 holds the exact
    // grey.
    EXPECT_EQ(b.FindClosestRGB(&grey), 12u);     // one step off counts as found
    RGBQUAD near = Q(52, 60, 70);
    EXPECT_EQ(b.FindClosestRGB(&near), 40u);  // distance 4, nothing nearer
    RGBQUAD far = Q(0, 255, 0);
    t = Filled(Q(0, 0, 0));
    t[3] = Q(0, 200, 0);
    t[4] = Q(0, 200, 0);
    t[255] = Q(0, 201, 0);
    b.SetColors(t.data(), 0, 256);
    // Green 201 is 54 steps from 255 and the 200 at entries 3 and 4 is 55 away, so the search must
    // go on to the very last entry.
    EXPECT_EQ(b.FindClosestRGB(&far), 255u);
    t[255] = Q(0, 200, 0);
    b.SetColors(t.data(), 0, 256);
    EXPECT_EQ(b.FindClosestRGB(&far), 3u);  // ties go to the lowest index
    EXPECT_EQ(b.FindClosestRGB(nullptr), 0u);
    jBitmap deep(2, 2, 24);
    EXPECT_EQ(deep.FindClosestRGB(&far), 0u);
}

TEST_F(PaletteTest, FindClosestRGBWithoutReservedColours) {
    jBitmap b(2, 2, 8);  // default colours: white at 255, black at 0
    RGBQUAD white = Q(255, 255, 255), black = Q(0, 0, 0);
    EXPECT_EQ(b.FindClosestRGB(&white), 255u);
    // With this off, an 8-bit table is searched only from entry 10 to 245, which puts the exact
    // white at 255 and the exact black at 0 out of reach.
    jBitmap::MatchReserved = 0;
    unsigned long found = b.FindClosestRGB(&white);
    EXPECT_GE(found, 10u);
    EXPECT_LE(found, 245u);
    found = b.FindClosestRGB(&black);
    EXPECT_GE(found, 10u);
    EXPECT_LE(found, 245u);
    // A 16-colour table has no middle to keep to: it is searched whole.
    jBitmap four(2, 2, 4);
    std::vector<RGBQUAD> t = Filled(Q(100, 100, 100));
    t[2] = Q(255, 255, 255);
    four.SetColors(t.data(), 0, 16);
    EXPECT_EQ(four.FindClosestRGB(&white), 2u);
}

TEST_F(PaletteTest, CreatePaletteCopiesTheColours) {
    jBitmap b(2, 2, 8);
    std::vector<RGBQUAD> t = Spread(1);
    b.SetColors(t.data(), 0, 256);
    HPALETTE p = b.CreatePalette();
    ASSERT_NE(p, nullptr);
    PALETTEENTRY e[256];
    ASSERT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 256u);
    ASSERT_EQ(GetPaletteEntries(p, 0, 256, e), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(e[i].peRed, t[i].rgbRed);
        EXPECT_EQ(e[i].peGreen, t[i].rgbGreen);
        EXPECT_EQ(e[i].peBlue, t[i].rgbBlue);
        EXPECT_EQ(e[i].peFlags, 0);
    }
    EXPECT_TRUE(DeleteObject(p));
    jBitmap four(2, 2, 4);
    p = four.CreatePalette();
    EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 16u);
    DeleteObject(p);
    jBitmap deep(2, 2, 24);
    EXPECT_EQ(deep.CreatePalette(), nullptr);
    EXPECT_EQ(deep.CreateIdentityPalette(), nullptr);
    jBitmap empty;
    EXPECT_EQ(empty.CreatePalette(), nullptr);
}

// Realizes the palette on the screen and checks that index i shows palette entry i.
void ExpectIdentityOnScreen(HPALETTE palette, const PALETTEENTRY* entries) {
    HDC screen = GetDC(nullptr);
    HPALETTE previous = SelectPalette(screen, palette, 0);
    RealizePalette(screen);
    DCView view;
    ASSERT_TRUE(GetDCView(screen, &view));
    PALETTEENTRY system[256];
    GetSystemPaletteEntries(screen, 0, 256, system);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(view.colors[i].peRed, entries[i].peRed) << i;
        EXPECT_EQ(view.colors[i].peGreen, entries[i].peGreen) << i;
        EXPECT_EQ(view.colors[i].peBlue, entries[i].peBlue) << i;
        EXPECT_EQ(system[i].peRed, entries[i].peRed) << i;
        EXPECT_EQ(system[i].peBlue, entries[i].peBlue) << i;
    }
    // The palette must be out of the DC before the caller deletes it.
    SelectPalette(screen, previous, 0);
    ReleaseDC(nullptr, screen);
}

TEST_F(PaletteTest, IdentityPaletteWithoutStaticColours) {
    // The default display leaves every entry to the picture; the two-colour mode keeps black
    // at 0 and white at 255.
    for (UINT use : {SYSPAL_NOSTATIC256, SYSPAL_NOSTATIC}) {
        SCOPED_TRACE(use);
        ResetDisplay();
        HDC screen = GetDC(nullptr);
        // CreateIdentityPalette depends on the display's palette mode, so the mode has to be set
        // before the call; ResetDisplay undoes the one from the previous pass.
        SetSystemPaletteUse(screen, use);
        ReleaseDC(nullptr, screen);
        const bool ends = use == SYSPAL_NOSTATIC;

        jBitmap b(4, 4);
        std::vector<RGBQUAD> t = Spread(2);
        t[0] = Q(0, 0, 200);  // a blue and a red end, neither black nor white
        t[255] = Q(200, 0, 0);
        b.SetColors(t.data(), 0, 256);
        HPALETTE p = b.CreateIdentityPalette();
        ASSERT_NE(p, nullptr);
        PALETTEENTRY e[256];
        ASSERT_EQ(GetPaletteEntries(p, 0, 256, e), 256u);
        for (int i = 0; i < 256; ++i) {
            SCOPED_TRACE(i);
            if (ends && (i == 0 || i == 255)) {
                const int level = i == 0 ? 0 : 255;
                EXPECT_EQ(e[i].peRed, level);
                EXPECT_EQ(e[i].peGreen, level);
                EXPECT_EQ(e[i].peBlue, level);
                EXPECT_EQ(e[i].peFlags, 0);
            } else {
                EXPECT_EQ(e[i].peRed, t[i].rgbRed);
                EXPECT_EQ(e[i].peGreen, t[i].rgbGreen);
                EXPECT_EQ(e[i].peBlue, t[i].rgbBlue);
                // PC_RESERVED keeps other colours from being matched to the entry, so entry i can
                // have slot i of the system palette to itself. The black and white ends are fixed
                // by the system and carry no flag.
                EXPECT_EQ(e[i].peFlags, PC_RESERVED);
            }
            // The bitmap's own table must follow the palette, so that pixel value, palette entry
            // and screen slot remain the same number.
            EXPECT_EQ(b.colorTable[i].rgbRed, e[i].peRed);
            EXPECT_EQ(b.colorTable[i].rgbGreen, e[i].peGreen);
            EXPECT_EQ(b.colorTable[i].rgbBlue, e[i].peBlue);
        }
        ExpectIdentityOnScreen(p, e);
        DeleteObject(p);
    }
}

TEST_F(PaletteTest, IdentityPaletteWithTheTwentyStaticColours) {
    HDC screen = GetDC(nullptr);
    SetSystemPaletteUse(screen, SYSPAL_STATIC);
    PALETTEENTRY system[256];
    // Taken before the palette is realized, since realizing it replaces the entries between the
    // static ones.
    GetSystemPaletteEntries(screen, 0, 256, system);
    ReleaseDC(nullptr, screen);

    jBitmap b(4, 4);
    std::vector<RGBQUAD> t = Spread(3);
    b.SetColors(t.data(), 0, 256);
    HPALETTE p = b.CreateIdentityPalette();
    ASSERT_NE(p, nullptr);
    PALETTEENTRY e[256];
    ASSERT_EQ(GetPaletteEntries(p, 0, 256, e), 256u);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // Ten static colours at each end leave 236 entries, 10 to 245, for the picture.
        if (i < 10 || i >= 246) {
            EXPECT_EQ(e[i].peRed, system[i].peRed);
            EXPECT_EQ(e[i].peGreen, system[i].peGreen);
            EXPECT_EQ(e[i].peBlue, system[i].peBlue);
            EXPECT_EQ(e[i].peFlags, 0);
        } else {
            EXPECT_EQ(e[i].peRed, t[i].rgbRed);
            EXPECT_EQ(e[i].peGreen, t[i].rgbGreen);
            EXPECT_EQ(e[i].peFlags, PC_RESERVED);
        }
        EXPECT_EQ(b.colorTable[i].rgbRed, e[i].peRed);
        EXPECT_EQ(b.colorTable[i].rgbBlue, e[i].peBlue);
    }
    ExpectIdentityOnScreen(p, e);
    DeleteObject(p);
}

TEST_F(PaletteTest, ComputeTranslateIsComputedOncePerTargetVersion) {
    jBitmap source(2, 2, 8), target(2, 2, 8);
    std::vector<RGBQUAD> a = Spread(4);
    source.SetColors(a.data(), 0, 256);
    ASSERT_EQ(source.ComputeTranslate(&target), 1);
    ASSERT_NE(source.translateTable, nullptr);
    EXPECT_EQ(source.translateTarget, &target);
    EXPECT_EQ(source.translateVersion, target.colorVersion);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(source.translateTable[i], target.FindClosestRGB(&a[i])) << i;

    const BYTE kept = source.translateTable[5];
    source.translateTable[5] = BYTE(kept + 1);  // a mark that a recomputation would wipe out
    EXPECT_EQ(source.ComputeTranslate(&target), 1);
    EXPECT_EQ(source.translateTable[5], BYTE(kept + 1));

    RGBQUAD c = target.colorTable[0];
    target.SetColors(&c, 0, 1);  // same colour, new version
    EXPECT_EQ(source.ComputeTranslate(&target), 1);
    EXPECT_EQ(source.translateTable[5], kept);

    source.SetColors(&a[0], 0, 1);  // the source's own change forgets the target too
    EXPECT_EQ(source.translateTarget, nullptr);

    // A null target gives up the table, so the next call must not take the old mapping for a
    // current one.
    EXPECT_EQ(source.ComputeTranslate(nullptr), 0);
    EXPECT_EQ(source.translateTable, nullptr);
    EXPECT_EQ(source.ComputeTranslate(&target), 1);  // computed afresh, not taken as current
    ASSERT_NE(source.translateTable, nullptr);
    EXPECT_EQ(source.translateTable[5], kept);
}

TEST_F(PaletteTest, EqualColoursTranslateToTheIdentity) {
    jBitmap source(2, 2, 8), target(2, 2, 8);
    std::vector<RGBQUAD> t = Spread(5);
    t[100] = t[30];  // the same colour twice
    source.SetColors(t.data(), 0, 256);
    target.SetColors(t.data(), 0, 256);
    // The tables agree entry by entry, so the answer is the identity although a search for colour
    // 100 would stop at 30.
    EXPECT_EQ(source.ComputeTranslate(&target), 0);
    EXPECT_EQ(source.translateActive, 0);
    jBitmap::MatchReserved = 0;
    RGBQUAD c = t[0];
    // Without a new version the result just computed would still count as current. With
    // MatchReserved off, entries 0 to 9 and 246 to 255 cannot map to themselves, which rules out
    // the identity, and each colour is searched for.
    target.SetColors(&c, 0, 1);
    EXPECT_EQ(source.ComputeTranslate(&target), 1);  // entry 100 now finds 30 first
    EXPECT_EQ(source.translateTable[100], 30);

    jBitmap deep(2, 2, 24);
    EXPECT_EQ(deep.ComputeTranslate(&target), 0);
    EXPECT_EQ(source.ComputeTranslate(&deep), 0);
}

TEST_F(PaletteTest, TranslationCacheFollowsTheSourceColours) {
    jBitmap target(2, 2, 8);
    std::vector<RGBQUAD> a(target.colorTable, target.colorTable + 256);  // identical to the target
    std::vector<RGBQUAD> b = Spread(6);
    jBitmap f1(2, 2, 8), f2(2, 2, 8), f3(2, 2, 8);
    f1.SetColors(a.data(), 0, 256);
    f2.SetColors(b.data(), 0, 256);
    f3.SetColors(b.data(), 0, 256);

    // The cache state is 0 for off, 1 for on and 2 when the stored mapping is the identity. f1 has
    // the target's colours and brings it to 2; f2 has others, so the cache is filled anew and the
    // state goes back to 1.
    f1.CacheTranslate(1);
    EXPECT_EQ(Probe::UseCachedCT, 1);
    EXPECT_EQ(f1.ComputeTranslate(&target), 0);
    EXPECT_EQ(Probe::UseCachedCT, 2);  // the cached mapping is the identity
    EXPECT_EQ(f2.ComputeTranslate(&target), 1);
    EXPECT_EQ(Probe::UseCachedCT, 1);
    ASSERT_TRUE(Probe::CachedCT);
    for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(Same(Probe::CachedCT[size_t(i)], b[i]));
        // Each cached colour carries its destination index in the reserved byte, so one array
        // holds both the key and the mapping.
        EXPECT_EQ(Probe::CachedCT[size_t(i)].rgbReserved, f2.translateTable[i]);
    }
    // The cache is keyed on the source colours alone: with the target changed behind its back,
    // frame 3 still takes frame 2's mapping.
    std::vector<RGBQUAD> changed = Spread(7);
    target.SetColors(changed.data(), 0, 256);
    EXPECT_EQ(f3.ComputeTranslate(&target), 1);
    EXPECT_EQ(std::memcmp(f3.translateTable, f2.translateTable, 256), 0);

    f1.CacheTranslate(0);
    EXPECT_EQ(Probe::UseCachedCT, 0);
    EXPECT_FALSE(Probe::CachedCT);
    // Dropping the cache does not undo the mapping f3 already took from it. Rewriting one of its
    // own colours makes f3 forget the target, so the next call searches again.
    f3.SetColors(b.data(), 0, 1);
    f3.ComputeTranslate(&target);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(f3.translateTable[i], target.FindClosestRGB(&b[i])) << i;
}

// Pixels all 7, transparent index 7, and colour 7 nearest to entry 3 of the target.
struct MapScene {
    jBitmap bitmap{5, 3, 8};
    jBitmap target{2, 2, 8};
    MapScene() {
        std::vector<RGBQUAD> own = Filled(Q(0, 0, 0));
        own[7] = Q(200, 10, 10);
        bitmap.SetColors(own.data(), 0, 256);
        // Entry 3 differs from (200, 10, 10) by 10 in each channel, a squared distance of 300,
        // while the green at 7 and the blue elsewhere are far off. Index 7 therefore has to become
        // 3, and a pixel left at 7 would turn green.
        std::vector<RGBQUAD> t = Filled(Q(0, 0, 255));
        t[3] = Q(190, 20, 20);
        t[7] = Q(0, 255, 0);
        target.SetColors(t.data(), 0, 256);
        std::memset(bitmap.bits, 7, size_t(bitmap.stride) * size_t(bitmap.height));
        bitmap.SetTransparentColor(7);
    }
};

TEST_F(PaletteTest, MapColorsRewritesThePixels) {
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached);
        MapScene s;
        if (cached) s.bitmap.CacheTranslate(1);
        s.bitmap.MapColors(&s.target, 0, 256);
        // The loop covers stride times height, so the padding bytes must be mapped too. The
        // transparent index has to move along with the pixels, or they would stop being
        // transparent.
        for (int i = 0; i < s.bitmap.stride * s.bitmap.height; ++i) ASSERT_EQ(s.bitmap.bits[i], 3) << i;
        EXPECT_EQ(s.bitmap.transparentColor, 3u);
        EXPECT_EQ(std::memcmp(s.bitmap.colorTable, s.target.colorTable, 256 * sizeof(RGBQUAD)), 0);
        // The bitmap now has the target's colours and records its version, which is what makes the
        // second call below return without touching a pixel.
        EXPECT_EQ(s.bitmap.translateTarget, &s.target);
        EXPECT_EQ(s.bitmap.translateVersion, s.target.colorVersion);
        EXPECT_EQ(Probe::UseCachedCT, cached ? 1 : 0);
        EXPECT_EQ(bool(Probe::CachedCT), cached);
        // Already mapped to this version: nothing happens.
        s.bitmap.bits[0] = 7;
        s.bitmap.MapColors(&s.target, 0, 256);
        EXPECT_EQ(s.bitmap.bits[0], 7);
        s.bitmap.CacheTranslate(0);
    }
}

TEST_F(PaletteTest, MapColorsReusesTheCachedMapping) {
    MapScene first, second;
    // The cache is keyed on the colours a bitmap had before mapping. second starts with the same
    // ones as first, so it takes over the step from 7 to 3.
    first.bitmap.CacheTranslate(1);
    first.bitmap.MapColors(&first.target, 0, 256);
    // Same old colours: the stored destinations are used as they are.
    second.bitmap.MapColors(&first.target, 0, 256);
    EXPECT_EQ(second.bitmap.bits[0], 3);
    EXPECT_EQ(second.bitmap.transparentColor, 3u);

    // Colours that already fit: no pixel changes, the mapping is the identity.
    jBitmap fits(3, 3, 8);
    fits.SetColors(first.target.colorTable, 0, 256);
    std::memset(fits.bits, 7, size_t(fits.stride) * 3);
    fits.MapColors(&first.target, 0, 256);
    EXPECT_EQ(fits.bits[0], 7);
    // fits brings other old colours, so the cache is filled anew and its state goes from 1 to 2.
    // fitsToo then finds its own colours there, and the identity leaves nothing to rewrite.
    EXPECT_EQ(Probe::UseCachedCT, 2);
    jBitmap fitsToo(3, 3, 8);
    fitsToo.SetColors(first.target.colorTable, 0, 256);
    fitsToo.bits[0] = 9;
    const int16_t version = fitsToo.colorVersion;
    fitsToo.MapColors(&first.target, 0, 256);  // same colours and identity: only recorded
    EXPECT_EQ(fitsToo.colorVersion, version);
    EXPECT_EQ(fitsToo.translateTarget, &first.target);
    EXPECT_EQ(fitsToo.bits[0], 9);
}

TEST_F(PaletteTest, MapColorsOfPackedPixelsMapsEachIndex) {
    jBitmap four(4, 1, 4), target(2, 2, 4);
    std::vector<RGBQUAD> own = Filled(Q(0, 0, 0)), t = Filled(Q(0, 0, 0));
    own[1] = Q(255, 0, 0);
    own[2] = Q(0, 255, 0);
    t[5] = Q(250, 0, 0);
    t[9] = Q(0, 250, 0);
    t[0] = Q(1, 1, 1);
    four.SetColors(own.data(), 0, 16);
    target.SetColors(t.data(), 0, 16);
    // Two pixels share a byte, the left one in the high half. Index 1 maps to 5 and index 2 to 9,
    // so 0x12 must become 0x59; looking up the byte as a whole would give a wrong result.
    four.bits[0] = 0x12;  // pixels 1, 2
    four.bits[1] = 0x21;  // pixels 2, 1
    four.MapColors(&target, 0, 16);
    EXPECT_EQ(four.bits[0], 0x59);
    EXPECT_EQ(four.bits[1], 0x95);
}

TEST_F(PaletteTest, TranslateAndTransparentFlags) {
    jBitmap b(2, 2, 8);
    b.SetTranslate(1);
    // Transparency counts 1 and translation 2 in flags, so both together give 3.
    // SetTransparentColor sets its bit along with the index, while SetTransparent(0) clears the
    // bit and keeps the index.
    EXPECT_EQ(b.flags, 2);
    b.SetTransparentColor(3);
    EXPECT_EQ(b.flags, 3);
    EXPECT_EQ(b.transparentColor, 3u);
    b.SetTransparent(0);
    EXPECT_EQ(b.flags, 2);
    EXPECT_EQ(b.transparentColor, 3u);
    b.SetTranslate(0);
    EXPECT_EQ(b.flags, 0);
    b.CacheTranslate(7);
    // The 7 is stored as 1, because the value 2 has a meaning of its own in the cache state.
    EXPECT_EQ(Probe::UseCachedCT, 1);
}

}  // namespace
