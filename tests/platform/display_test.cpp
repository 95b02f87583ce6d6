/*
 * Exercises the GDI palette calls, WinG surfaces and block copies of a 640 x 480, 8-bit display.
 * Colours take a two-step path: a palette is selected into a DC, then RealizePalette maps its
 * entries onto the 256 system entries that the DCs share. GetDCView tells which colours a DC's
 * indices then show, and GetDCIndex reads the indices that drawing left. The system palette, its
 * static-colour mode and the handlers outlive a DC, so the fixture resets them around each test. A
 * palette or bitmap has to leave its DC before DeleteObject accepts it, which is why the tests end
 * by selecting the stock palette.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi.h"
#include "platform/wing.h"

namespace {

PALETTEENTRY E(int r, int g, int b, BYTE flags = 0) { return PALETTEENTRY{BYTE(r), BYTE(g), BYTE(b), flags}; }

// Leaves peFlags out on purpose: tests compare an entry made with PC_NOCOLLAPSE or PC_RESERVED
// against a system entry or a flagless Ramp, where only the colour has to agree.
bool Same(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

// The caller owns the palette. CreatePalette takes version 0x300 and 1 to 256 entries, so an empty
// vector gives nullptr.
HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
    LOGPALETTE description{};
    description.palVersion = 0x300;
    description.palNumEntries = WORD(entries.size());
    std::copy(entries.begin(), entries.end(), description.palPalEntry);
    return CreatePalette(&description);
}

// Distinct colours, one per entry.
std::vector<PALETTEENTRY> Ramp(int count, BYTE flags, int seed = 0) {
    // Red is the index, so up to 256 entries stay distinct, and blue carries the seed, so ramps of
    // different seeds share no colour. Entry 10 is (10, 31, 101) for seed 1 and (10, 32, 102) for
    // seed 2, which lets a test tell whose entry is on display.
    std::vector<PALETTEENTRY> entries;
    for (int i = 0; i < count; ++i) entries.push_back(E(i, (i * 3 + seed) & 255, 100 + seed, flags));
    return entries;
}

// A snapshot of all 256 entries: it does not follow later changes, so tests call it again after
// each realization or change of mode.
std::vector<PALETTEENTRY> System(HDC dc) {
    std::vector<PALETTEENTRY> entries(256);
    GetSystemPaletteEntries(dc, 0, 256, entries.data());
    return entries;
}

// An 8-bit DIB section of the given size, selected into a fresh memory DC.
struct MemorySurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // What the DC held before `bitmap`, kept so that the destructor can put it back.
    HGDIOBJ old = nullptr;
    BYTE* bits = nullptr;
    int stride = 0;
    MemorySurface(int width, int height) {
        WinGBitmapInfo info{};
        WinGRecommendDIBFormat(info.get());
        info.bmiHeader.biWidth = width;
        // The recommended height is 1 or -1 and holds only the row order. Multiplying keeps that
        // sign: -1 times 4 gives -4, a top-down bitmap of four rows.
        info.bmiHeader.biHeight *= height;
        dc = WinGCreateDC();
        void* pixels = nullptr;
        bitmap = WinGCreateBitmap(dc, info.get(), &pixels);
        bits = static_cast<BYTE*>(pixels);
        old = SelectObject(dc, bitmap);
        // DIB rows are padded to a multiple of four bytes: a width of 10 gives a stride of 12.
        stride = (width + 3) & ~3;
    }
    // The order matters: DeleteObject refuses a bitmap that is still selected, so the old one goes
    // back first. `bits` points into the bitmap and ends with it.
    ~MemorySurface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

class DisplayTest : public ::testing::Test {
protected:
    // Each test starts from the reset display, because modes and system entries set by an earlier
    // one would shift the slots that the tests expect.
    void SetUp() override {
        ResetDisplay();
        screen = GetDC(nullptr);
        ASSERT_NE(screen, nullptr);
    }
    // The colour handler and the DC provider are set apart from any DC and would stay for the next
    // test. The handler of the animation test refers to a counter local to that test.
    void TearDown() override {
        ReleaseDC(nullptr, screen);
        SetDisplayColorHandler(nullptr);
        SetWindowDCProvider(WindowDCProvider{});
        ResetDisplay();
    }
    HDC screen = nullptr;
};

TEST_F(DisplayTest, ThePaletteDisplayHasNoStaticColoursUntilAsked) {
    EXPECT_EQ(GetSystemPaletteUse(screen), SYSPAL_NOSTATIC256);
    EXPECT_TRUE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(screen, NUMRESERVED), 0);
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), 0);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 480);
    // With no entries asked for and no buffer, the call only reports the size of the system
    // palette.
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 0, nullptr), 256u);

    // Without static colours a palette gets every entry, its ends included.
    HPALETTE p = MakePalette(Ramp(256, PC_NOCOLLAPSE));
    // The last argument 0 selects p as a foreground palette, which may take entries already in
    // use; 1 would make it a background one. Selecting alone maps nothing until RealizePalette
    // runs.
    SelectPalette(screen, p, 0);
    RealizePalette(screen);
    std::vector<PALETTEENTRY> system = System(screen);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(Same(system[size_t(i)], Ramp(256, 0)[size_t(i)])) << i;

    // The call returns the mode it replaces. The statics come back at both ends at once, with no
    // realization between, while entry 100 still shows the ramp.
    EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_STATIC), SYSPAL_NOSTATIC256);
    EXPECT_EQ(GetSystemPaletteUse(screen), SYSPAL_STATIC);
    EXPECT_EQ(GetDeviceCaps(screen, NUMRESERVED), 20);
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), 20);
    system = System(screen);
    EXPECT_TRUE(Same(system[0], E(0, 0, 0)));
    EXPECT_TRUE(Same(system[1], E(0xBF, 0, 0)));
    EXPECT_TRUE(Same(system[9], E(0xA4, 0xC8, 0xF0)));
    EXPECT_TRUE(Same(system[246], E(0xFF, 0xFB, 0xF0)));
    EXPECT_TRUE(Same(system[249], E(255, 0, 0)));
    EXPECT_TRUE(Same(system[255], E(255, 255, 255)));
    EXPECT_TRUE(Same(system[100], Ramp(256, 0)[100]));  // the middle is left as it was
    // Now the statics are kept: the palette gets the 236 entries between them.
    RealizePalette(screen);
    system = System(screen);
    EXPECT_TRUE(Same(system[255], E(255, 255, 255)));
    // Entries 0 to 9 and 246 to 255 are static, so the first free one is 10 and the ramp's entry 0
    // lands there.
    EXPECT_TRUE(Same(system[10], Ramp(256, 0)[0]));
    EXPECT_EQ(SetSystemPaletteUse(screen, 7), SYSPAL_ERROR);
    SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    DeleteObject(p);
}

TEST_F(DisplayTest, TheTwoColourModeKeepsBlackAndWhiteAtTheEnds) {
    HPALETTE p = MakePalette(Ramp(256, PC_NOCOLLAPSE));
    SelectPalette(screen, p, 0);
    RealizePalette(screen);  // takes every entry, the ends too
    // p holds all 256 entries here, so black and white at the ends must come from the change of
    // mode itself, before anything is realized again.
    EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_NOSTATIC), SYSPAL_NOSTATIC256);
    EXPECT_EQ(GetSystemPaletteUse(screen), SYSPAL_NOSTATIC);
    EXPECT_EQ(GetDeviceCaps(screen, NUMRESERVED), 2);
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), 2);
    std::vector<PALETTEENTRY> system = System(screen);
    EXPECT_TRUE(Same(system[0], E(0, 0, 0)));
    EXPECT_TRUE(Same(system[255], E(255, 255, 255)));
    // Realized again, the palette gets the 254 entries between them, in order.
    RealizePalette(screen);
    system = System(screen);
    EXPECT_TRUE(Same(system[0], E(0, 0, 0)));
    EXPECT_TRUE(Same(system[255], E(255, 255, 255)));
    // The ramp is shifted by one: system entry 1 holds ramp entry 0, and 254 holds ramp entry 253.
    // Ramp entries 254 and 255 get no slot of their own.
    for (int i = 1; i < 255; ++i) ASSERT_TRUE(Same(system[size_t(i)], Ramp(256, 0)[size_t(i - 1)])) << i;
    // Back to all 256 for the application.
    EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_NOSTATIC256), SYSPAL_NOSTATIC);
    EXPECT_EQ(GetDeviceCaps(screen, NUMRESERVED), 0);
    // The DC and the palette are the same as at the last realization; only the mode differs. The
    // mapping made for two static colours must not be used again, or the ramp would stay shifted
    // by one.
    RealizePalette(screen);
    system = System(screen);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(Same(system[size_t(i)], Ramp(256, 0)[size_t(i)])) << i;
    SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    DeleteObject(p);
}

TEST_F(DisplayTest, RealizingMapsEntriesTheWayTheFlagsSay) {
    // With 20 static colours the first free entry is 10, which is where the slots below start.
    // Each case expects 10 again, so a foreground palette must be able to take the entries that
    // the case before it used.
    SetSystemPaletteUse(screen, SYSPAL_STATIC);
    struct Case {
        const char* what;
        std::vector<PALETTEENTRY> entries;
        std::vector<int> slots;  // system entry of each palette entry
    } cases[] = {
        {"plain entries take free entries in order", {E(1, 2, 3), E(4, 5, 6), E(7, 8, 9)}, {10, 11, 12}},
        {"an equal colour collapses", {E(1, 2, 3), E(4, 5, 6), E(1, 2, 3), E(7, 8, 9)}, {10, 11, 10, 12}},
        {"no-collapse entries keep their own", {E(1, 2, 3), E(1, 2, 3, PC_NOCOLLAPSE)}, {10, 11}},
        {"reserved entries are never shared", {E(1, 2, 3, PC_RESERVED), E(1, 2, 3)}, {10, 11}},
        {"static colours are matched", {E(255, 255, 255), E(5, 5, 5), E(0xBF, 0, 0)}, {255, 10, 1}},
        {"explicit entries name a system entry", {E(200, 0, 0, PC_EXPLICIT), E(5, 5, 5)}, {200, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HPALETTE p = MakePalette(c.entries);
        HPALETTE old = SelectPalette(screen, p, 0);
        RealizePalette(screen);
        DCView view;
        ASSERT_TRUE(GetDCView(screen, &view));
        std::vector<PALETTEENTRY> system = System(screen);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            // The slot is checked through its colour: what the DC shows for entry i must be what
            // the system shows at the expected slot. For the collapsing case, entries 0 and 2 both
            // show system entry 10.
            EXPECT_TRUE(Same(view.colors[i], system[size_t(c.slots[i])])) << i;
            // An explicit entry's red byte is a system index, 200 in the last case, and not a
            // colour, so the view need not show the entry's own bytes.
            if (!(c.entries[i].peFlags & PC_EXPLICIT)) {
                EXPECT_TRUE(Same(view.colors[i], c.entries[i])) << i;
            }
        }
        // Indices beyond the palette show the system entry of the same number.
        EXPECT_TRUE(Same(view.colors[255], system[255]));
        SelectPalette(screen, old, 0);
        DeleteObject(p);
    }
}

TEST_F(DisplayTest, RealizeCountsChangesAndBackgroundTakesOnlyFreeEntries) {
    HPALETTE a = MakePalette(Ramp(200, PC_NOCOLLAPSE, 1));
    SelectPalette(screen, a, 0);
    // The result counts the entries that changed. PC_NOCOLLAPSE gives each of the 200 its own
    // slot, so the count is exact.
    EXPECT_EQ(RealizePalette(screen), 200u);
    EXPECT_EQ(RealizePalette(screen), 0u);  // already there

    HDC other = GetDC(nullptr);
    HPALETTE b = MakePalette(Ramp(100, PC_NOCOLLAPSE, 2));
    // Selected as a background palette, b may not displace a. Of 256 entries a holds 0 to 199, so
    // b's first 56 go to 200 to 255 and its other 44 have to share colours already shown.
    SelectPalette(other, b, 1);
    RealizePalette(other);
    std::vector<PALETTEENTRY> system = System(screen);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(Same(system[size_t(i)], Ramp(200, 0, 1)[size_t(i)])) << i;
    for (int i = 0; i < 56; ++i) ASSERT_TRUE(Same(system[size_t(200 + i)], Ramp(100, 0, 2)[size_t(i)])) << i;
    // The rest of b found no free entry and shows the nearest colour on display.
    DCView view;
    GetDCView(other, &view);
    for (int i = 56; i < 100; ++i) {
        bool shown = false;
        for (const auto& s : system) shown = shown || Same(s, view.colors[i]);
        ASSERT_TRUE(shown) << i;
    }
    // a in the foreground again: b's entries are given back to it.
    SelectPalette(screen, a, 0);
    RealizePalette(screen);
    // The call before this one may change entries, and its count is not checked; this one must
    // find a completely in place.
    EXPECT_EQ(RealizePalette(screen), 0u);
    EXPECT_FALSE(DeleteObject(b));  // still selected
    SelectPalette(other, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    EXPECT_TRUE(DeleteObject(b));
    ReleaseDC(nullptr, other);
    SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_FALSE(DeleteObject(a));  // gone
}

// Realizing a palette again in a new DC, as a window's DC is got every frame, gives what the
// first realization gave while nothing changed, and follows every change of the display.
TEST_F(DisplayTest, RealizingAgainFollowsEveryChangeOfTheDisplay) {
    const std::vector<PALETTEENTRY> entries = Ramp(200, PC_NOCOLLAPSE, 1);
    HPALETTE p = MakePalette(entries);
    // Realizes p in a DC of its own and tells whether all 200 entries show exactly. The view is
    // read while p is still selected, because it follows the DC's palette. p then leaves the DC,
    // so the next call can rely on nothing the DC remembered.
    auto realizeInNewDC = [&](UINT* changed) {
        HDC dc = GetDC(nullptr);
        SelectPalette(dc, p, 0);
        *changed = RealizePalette(dc);
        DCView view;
        GetDCView(dc, &view);
        SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
        ReleaseDC(nullptr, dc);
        for (size_t i = 0; i < entries.size(); ++i)
            if (!Same(view.colors[i], entries[i])) return false;
        return true;
    };
    UINT changed = 0;
    EXPECT_TRUE(realizeInNewDC(&changed));
    EXPECT_EQ(changed, 200u);
    EXPECT_TRUE(realizeInNewDC(&changed));
    EXPECT_EQ(changed, 0u);

    // Another palette in the foreground takes every entry; p gets them back.
    HPALETTE q = MakePalette(Ramp(250, PC_NOCOLLAPSE, 2));
    SelectPalette(screen, q, 0);
    RealizePalette(screen);
    SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    EXPECT_TRUE(realizeInNewDC(&changed));
    EXPECT_EQ(changed, 200u);

    // Static colours come back at both ends: p moves past them.
    EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_STATIC), UINT(SYSPAL_NOSTATIC256));
    EXPECT_TRUE(realizeInNewDC(&changed));
    // p's 200 entries fit in the 236 between the statics, so each still shows its exact colour,
    // only at another slot. The test leaves the number of changes open.
    EXPECT_GT(changed, 0u);
    EXPECT_TRUE(Same(System(screen)[0], E(0, 0, 0)));
    EXPECT_TRUE(Same(System(screen)[255], E(255, 255, 255)));

    // New entries of p itself.
    const PALETTEENTRY other = E(7, 8, 9, PC_NOCOLLAPSE);
    // p is selected in no DC at this moment, so the new colour can only show up when p is realized
    // next. A mapping remembered from before would still give the old entry 5.
    SetPaletteEntries(p, 5, 1, &other);
    std::vector<PALETTEENTRY> now = entries;
    now[5] = other;
    HDC dc = GetDC(nullptr);
    SelectPalette(dc, p, 0);
    RealizePalette(dc);
    DCView view;
    GetDCView(dc, &view);
    EXPECT_TRUE(Same(view.colors[5], other));
    SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    ReleaseDC(nullptr, dc);
    DeleteObject(q);
    DeleteObject(p);
}

TEST_F(DisplayTest, AnimatedEntriesChangeWhatIsShownAtOnce) {
    int told = 0;
    SetDisplayColorHandler([&told] { ++told; });
    HPALETTE p = MakePalette({E(10, 10, 10, PC_RESERVED), E(20, 20, 20, PC_NOCOLLAPSE), E(30, 30, 30, PC_RESERVED)});
    SelectPalette(screen, p, 0);
    RealizePalette(screen);
    const DWORD version = GetDisplayColorVersion();
    // Selecting and realizing may already have called the handler; from here only the animation
    // counts.
    told = 0;
    const PALETTEENTRY next[3] = {E(99, 0, 0, PC_RESERVED), E(98, 0, 0, PC_RESERVED), E(97, 0, 0, PC_RESERVED)};
    EXPECT_TRUE(AnimatePalette(p, 0, 3, next));
    DCView view;
    GetDCView(screen, &view);
    EXPECT_TRUE(Same(view.colors[0], E(99, 0, 0)));
    EXPECT_TRUE(Same(view.colors[1], E(20, 20, 20)));  // not reserved: not animated
    EXPECT_TRUE(Same(view.colors[2], E(97, 0, 0)));
    EXPECT_GT(GetDisplayColorVersion(), version);
    // Two entries changed, yet the handler is told once for the whole call.
    EXPECT_EQ(told, 1);
    PALETTEENTRY kept[3];
    GetPaletteEntries(p, 0, 3, kept);
    // Animation also writes the new colour into the palette itself, so a later realization does
    // not bring the old one back. Entry 1, which is not reserved, keeps its colour here too.
    EXPECT_TRUE(Same(kept[0], E(99, 0, 0)));
    EXPECT_EQ(kept[0].peFlags, PC_RESERVED);
    EXPECT_TRUE(Same(kept[1], E(20, 20, 20)));

    // SetPaletteEntries on the realized palette shows its colours at once too.
    const PALETTEENTRY set = E(1, 2, 3, PC_NOCOLLAPSE);
    // The result is the number of entries set. No RealizePalette follows: the view read next must
    // already show the colour.
    EXPECT_EQ(SetPaletteEntries(p, 1, 1, &set), 1u);
    GetDCView(screen, &view);
    EXPECT_TRUE(Same(view.colors[1], E(1, 2, 3)));
    EXPECT_EQ(SetPaletteEntries(p, 3, 1, &set), 0u);  // beyond the palette
    EXPECT_FALSE(AnimatePalette(nullptr, 0, 1, &set));
    SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    DeleteObject(p);
}

TEST_F(DisplayTest, PaletteCreationRefusesBadDescriptions) {
    LOGPALETTE d{};
    d.palVersion = 0x300;
    d.palNumEntries = 0;
    EXPECT_EQ(CreatePalette(&d), nullptr);
    // One field is wrong at a time: first the count, just below and just above 1 to 256, then the
    // version with a good count.
    d.palNumEntries = 257;
    EXPECT_EQ(CreatePalette(&d), nullptr);
    d.palNumEntries = 4;
    d.palVersion = 0x200;
    EXPECT_EQ(CreatePalette(&d), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
    HGDIOBJ stock = GetStockObject(DEFAULT_PALETTE);
    EXPECT_EQ(GetObjectType(stock), OBJ_PAL);
    EXPECT_EQ(GetPaletteEntries(stock, 0, 0, nullptr), 20u);
    // Deleting a stock object reports success and does nothing, which the unchanged count of 20
    // confirms.
    EXPECT_TRUE(DeleteObject(stock));  // stock objects stay
    EXPECT_EQ(GetPaletteEntries(stock, 0, 0, nullptr), 20u);
    // The address of a plain int stands for a handle that was never given out; it must be told
    // apart from a real object and refused.
    int notAnObject = 0;
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(&notAnObject)), 0u);
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(&notAnObject)));
    EXPECT_EQ(RealizePalette(nullptr), GDI_ERROR);
    EXPECT_EQ(GetDeviceCaps(nullptr, RASTERCAPS), 0);
}

TEST_F(DisplayTest, WinGSurfacesAndTheirDCs) {
    WinGBitmapInfo info{};
    ASSERT_TRUE(WinGRecommendDIBFormat(info.get()));
    EXPECT_EQ(info.bmiHeader.biSize, 40u);
    EXPECT_EQ(info.bmiHeader.biBitCount, 8);
    EXPECT_EQ(info.bmiHeader.biPlanes, 1);
    EXPECT_EQ(info.bmiHeader.biHeight, -1);
    SetWinGPreferTopDown(false);
    WinGRecommendDIBFormat(info.get());
    EXPECT_EQ(info.bmiHeader.biHeight, 1);
    // The row order is a setting beyond this call, and the surface made next is read as top-down,
    // so it has to be set back first.
    SetWinGPreferTopDown(true);

    MemorySurface s(10, 4);
    ASSERT_NE(s.bits, nullptr);
    for (int i = 0; i < s.stride * 4; ++i) EXPECT_EQ(s.bits[i], 0);
    s.bits[2 * s.stride + 7] = 42;  // top-down: row 2, column 7
    EXPECT_EQ(GetDCIndex(s.dc, 7, 2), 42);
    // Column 10 is outside although the stride of 12 has a byte there: the width is the limit, not
    // the padded row.
    EXPECT_EQ(GetDCIndex(s.dc, 10, 0), -1);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BITMAP), s.bitmap);

    // A bitmap lives in one DC at a time, and is not deleted while it is there.
    HDC second = WinGCreateDC();
    EXPECT_EQ(SelectObject(second, s.bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(s.bitmap));
    DeleteDC(second);

    RGBQUAD colors[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    // Only entries 254 and 255 exist from there on, so two of the three colours are taken.
    EXPECT_EQ(WinGSetDIBColorTable(s.dc, 254, 3, colors), 2u);
    RGBQUAD back[2];
    EXPECT_EQ(WinGGetDIBColorTable(s.dc, 254, 2, back), 2u);
    EXPECT_EQ(back[1].rgbBlue, 4);
    EXPECT_EQ(WinGSetDIBColorTable(s.dc, 256, 1, colors), 0u);

    // Copies keep the indices and stay inside both surfaces.
    EXPECT_TRUE(WinGBitBlt(screen, 630, 475, 20, 20, s.dc, 0, 0));
    EXPECT_EQ(GetDCIndex(screen, 637, 477), 42);
    // A negative destination skips the same amount of the source: at -7, -2 the pixel (7, 2) falls
    // on (0, 0), and the empty one beside it on (1, 0).
    EXPECT_TRUE(WinGBitBlt(screen, -7, -2, 10, 4, s.dc, 0, 0));
    EXPECT_EQ(GetDCIndex(screen, 0, 0), 42);
    EXPECT_EQ(GetDCIndex(screen, 1, 0), 0);

    for (int bitCount : {1, 4, 16, 24, 32}) {
        WinGBitmapInfo deep{};
        WinGRecommendDIBFormat(deep.get());
        deep.bmiHeader.biBitCount = WORD(bitCount);
        deep.bmiHeader.biWidth = 4;
        // Starts as a non-null pointer, so the check below proves that the refused call cleared
        // it.
        void* bits = &deep;
        EXPECT_EQ(WinGCreateBitmap(s.dc, deep.get(), &bits), nullptr) << bitCount;
        EXPECT_EQ(bits, nullptr);
    }
    WinGBitmapInfo wide{};
    WinGRecommendDIBFormat(wide.get());
    wide.bmiHeader.biWidth = 40000;
    EXPECT_EQ(WinGCreateBitmap(s.dc, wide.get(), nullptr), nullptr);
    wide.bmiHeader.biWidth = 0;
    EXPECT_EQ(WinGCreateBitmap(s.dc, wide.get(), nullptr), nullptr);
}

TEST_F(DisplayTest, BitBltWithinOneSurfaceOverlaps) {
    MemorySurface s(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s.bits[y * s.stride + x] = BYTE(y * 8 + x);
    // Copied from the top left onwards, (1, 1) would be overwritten before it is read for (2, 2),
    // and index 0 would run down the diagonal. The pixel at (2, 2) must become 9. The copy back
    // needs the opposite order.
    EXPECT_TRUE(BitBlt(s.dc, 1, 1, 7, 7, s.dc, 0, 0, SRCCOPY));  // down and right by one
    for (int y = 1; y < 8; ++y)
        for (int x = 1; x < 8; ++x) ASSERT_EQ(GetDCIndex(s.dc, x, y), (y - 1) * 8 + (x - 1)) << x << "," << y;
    EXPECT_TRUE(BitBlt(s.dc, 0, 0, 7, 7, s.dc, 1, 1, SRCCOPY));  // and back
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(GetDCIndex(s.dc, x, y), y * 8 + x) << x << "," << y;
    EXPECT_TRUE(BitBlt(s.dc, 2, 2, 2, 2, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(GetDCIndex(s.dc, 3, 3), 255);
    EXPECT_FALSE(BitBlt(s.dc, 0, 0, 2, 2, s.dc, 0, 0, 0x00EE0086));  // only copies and fills
}

TEST_F(DisplayTest, StretchDIBitsCopiesIndicesFromEitherRowOrder) {
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        WinGBitmapInfo info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = 5;
        info.bmiHeader.biHeight = 3 * sign;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 8;
        std::vector<BYTE> bits(8 * 3);
        for (int y = 0; y < 3; ++y) {  // displayed row y holds 10 * y + x
            // A positive height means bottom-up: displayed row 0 lies in memory row 2. Both signs
            // then hold the same picture, so the same results are expected.
            const int memoryRow = sign < 0 ? y : 2 - y;
            for (int x = 0; x < 5; ++x) bits[size_t(memoryRow * 8 + x)] = BYTE(10 * y + x);
        }
        // The source position counts displayed rows from the top in both orders: (1, 1) holds 11
        // and (3, 2) holds 23. The result is the number of rows copied.
        EXPECT_EQ(StretchDIBits(screen, 20, 30, 3, 2, 1, 1, 3, 2, bits.data(), info.get(), DIB_RGB_COLORS, SRCCOPY), 2);
        EXPECT_EQ(GetDCIndex(screen, 20, 30), 11);
        EXPECT_EQ(GetDCIndex(screen, 22, 31), 23);
        EXPECT_EQ(GetDCIndex(screen, 23, 31), 0);
        // Twice the size: each source pixel covers two by two.
        EXPECT_EQ(StretchDIBits(screen, 40, 40, 10, 6, 0, 0, 5, 3, bits.data(), info.get(), DIB_PAL_COLORS, SRCCOPY), 6);
        EXPECT_EQ(GetDCIndex(screen, 40, 40), 0);
        // Halving the offset gives the source pixel: (3, 1) comes from (1, 0), which holds 1, and
        // (9, 5) from (4, 2), which holds 24.
        EXPECT_EQ(GetDCIndex(screen, 43, 41), 1);
        EXPECT_EQ(GetDCIndex(screen, 49, 45), 24);
        // A source area reaching outside the DIB copies only what the DIB has.
        EXPECT_EQ(StretchDIBits(screen, 60, 60, 4, 4, 3, 1, 4, 4, bits.data(), info.get(), DIB_RGB_COLORS, SRCCOPY), 2);
        EXPECT_EQ(GetDCIndex(screen, 61, 61), 24);
        EXPECT_EQ(GetDCIndex(screen, 62, 61), 0);
        // Clears the screen to index 0, so that the second row order cannot pass on pixels left by
        // the first.
        BitBlt(screen, 0, 0, 640, 480, nullptr, 0, 0, BLACKNESS);
    }
    WinGBitmapInfo bad{};
    bad.bmiHeader.biSize = 40;
    bad.bmiHeader.biWidth = 4;
    bad.bmiHeader.biHeight = 4;
    bad.bmiHeader.biPlanes = 1;
    bad.bmiHeader.biBitCount = 8;
    bad.bmiHeader.biCompression = 1;  // RLE: not copied
    BYTE pixels[16] = {};
    EXPECT_EQ(StretchDIBits(screen, 0, 0, 4, 4, 0, 0, 4, 4, pixels, bad.get(), DIB_RGB_COLORS, SRCCOPY), 0);
    bad.bmiHeader.biCompression = 0;
    EXPECT_EQ(StretchDIBits(screen, 0, 0, -4, 4, 0, 0, 4, 4, pixels, bad.get(), DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(screen, 0, 0, 4, 4, 0, 0, 4, 4, nullptr, bad.get(), DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST_F(DisplayTest, SurfaceDCsReportWhatTheyDrewAndBrushesPickIndices) {
    std::vector<BYTE> pixels(16 * 8, 0);
    std::vector<RECT> changes;
    DCSurface surface;
    surface.top = pixels.data();
    surface.pitch = 16;
    surface.width = 16;
    surface.height = 8;
    surface.changed = [&changes](const RECT& r) { changes.push_back(r); };
    // Only the handle's value matters here; it is compared and passed on, so any distinct address
    // will do.
    HWND owner = reinterpret_cast<HWND>(&surface);
    HDC dc = CreateSurfaceDC(surface, owner);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowFromDC(dc), owner);

    HPALETTE p = MakePalette({E(0, 0, 0), E(250, 0, 0), E(0, 0, 250)});
    SelectPalette(dc, p, 0);
    RECT all{-5, -5, 100, 100};
    HBRUSH blue = CreateSolidBrush(RGB(10, 10, 240));
    EXPECT_TRUE(FillRect(dc, &all, blue));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].left, 0);
    EXPECT_EQ(changes[0].top, 0);
    EXPECT_EQ(changes[0].right, 16);
    EXPECT_EQ(changes[0].bottom, 8);
    // p was selected but not realized: the brush colour (10, 10, 240) is matched against the DC's
    // own entries, and (0, 0, 250) at index 2 is the closest.
    EXPECT_EQ(pixels[0], 2);  // the nearest entry of the DC's palette
    EXPECT_EQ(pixels[pixels.size() - 1], 2);

    RECT frame{2, 1, 6, 5};
    // PALETTEINDEX names entry 1 directly, without matching a colour.
    HBRUSH indexed = CreateSolidBrush(PALETTEINDEX(1));
    EXPECT_TRUE(FrameRect(dc, &frame, indexed));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The frame is one pixel thick and lies inside the rectangle, whose right and bottom
            // edges are exclusive: columns 2 and 5, rows 1 and 4.
            const bool border = x >= 2 && x < 6 && y >= 1 && y < 5 && (x == 2 || x == 5 || y == 1 || y == 4);
            ASSERT_EQ(pixels[size_t(y * 16 + x)], border ? 1 : 2) << x << "," << y;
        }
    }
    EXPECT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
    EXPECT_EQ(pixels[0], 2);
    EXPECT_FALSE(DeleteObject(p));
    SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    DeleteObject(p);
    DeleteObject(blue);
    DeleteObject(indexed);

    // Window DCs come from the window service.
    EXPECT_EQ(GetDC(owner), nullptr);
    // Static so that the provider lambda can read it without a capture.
    static HDC provided;
    provided = dc;
    SetWindowDCProvider(WindowDCProvider{[](HWND) { return provided; }, [](HWND, HDC) { return 1; }});
    EXPECT_EQ(GetDC(owner), dc);
    EXPECT_EQ(ReleaseDC(owner, dc), 1);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(CreateSurfaceDC(DCSurface{}, nullptr), nullptr);
}

// A surface keeps every area drawn as it was drawn, however many (no box around them all that
// would show what did not change), and lets one join the area before it only where the box
// around both shows no more than a few pixels per row besides the two.
TEST_F(DisplayTest, SurfaceDCsKeepTheAreasDrawnApart) {
    std::vector<BYTE> pixels(640 * 480, 0);
    std::vector<RECT> areas;
    DCSurface surface;
    surface.top = pixels.data();
    surface.pitch = 640;
    surface.width = 640;
    surface.height = 480;
    // The surface appends to the test's own vector, which has to outlive the DC. The test empties
    // it between cases, so a new area may only join one still in the list.
    surface.changedAreas = &areas;
    HDC dc = CreateSurfaceDC(surface, nullptr);
    ASSERT_NE(dc, nullptr);
    HBRUSH brush = CreateSolidBrush(PALETTEINDEX(1));
    struct Case {
        const char* what;
        std::vector<RECT> drawn;
        std::vector<RECT> kept;
    };
    std::vector<RECT> spread;
    for (int i = 0; i < 300; ++i) {
        const int16_t x = int16_t(i % 16 * 40), y = int16_t(i / 16 * 24);
        spread.push_back(RECT{x, y, int16_t(x + 8), int16_t(y + 8)});
    }
    // What decides is the extra area per row. A gap of 4 columns joins; one of 92 does not. The
    // diagonal pair covers 2048 of the 4096 pixels in its 64 x 64 box, 32 extra per row, and stays
    // apart.
    const Case cases[] = {
        {"300 apart", spread, spread},
        {"the next band of a strip", {{0, 0, 8, 8}, {0, 8, 8, 16}}, {{0, 0, 8, 16}}},
        {"neighbours on the same rows", {{0, 0, 64, 8}, {64, 0, 72, 8}}, {{0, 0, 72, 8}}},
        {"a gap worth less than a row's set-up", {{0, 0, 64, 8}, {68, 0, 132, 8}}, {{0, 0, 132, 8}}},
        {"apart by more", {{0, 0, 8, 8}, {100, 0, 108, 8}}, {{0, 0, 8, 8}, {100, 0, 108, 8}}},
        {"diagonal neighbours", {{0, 0, 32, 32}, {32, 32, 64, 64}}, {{0, 0, 32, 32}, {32, 32, 64, 64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        areas.clear();
        for (const RECT& r : c.drawn) EXPECT_TRUE(FillRect(dc, &r, brush));
        ASSERT_EQ(areas.size(), c.kept.size());
        for (size_t i = 0; i < areas.size(); ++i) {
            EXPECT_EQ(areas[i].left, c.kept[i].left) << i;
            EXPECT_EQ(areas[i].top, c.kept[i].top) << i;
            EXPECT_EQ(areas[i].right, c.kept[i].right) << i;
            EXPECT_EQ(areas[i].bottom, c.kept[i].bottom) << i;
        }
    }
    // Without end, the list stops growing: one box around everything drawn.
    areas.clear();
    // The 2 x 2 squares stand 10 apart on a grid of 60 by 48, which 9000 steps go round about
    // three times.
    for (int i = 0; i < 9000; ++i) {
        const RECT r{int16_t(i % 60 * 10), int16_t(i / 60 % 48 * 10), int16_t(i % 60 * 10 + 2), int16_t(i / 60 % 48 * 10 + 2)};
        FillRect(dc, &r, brush);
    }
    EXPECT_LE(areas.size(), 8192u);
    RECT box = areas[0];
    // Joins whatever is listed, one box or many, to show that no drawn area was lost when the list
    // was cut short. The last column ends at 59 * 10 + 2 = 592 and the last row at 47 * 10 + 2 =
    // 472.
    for (const RECT& r : areas) box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 592);
    EXPECT_EQ(box.bottom, 472);
    DeleteObject(brush);
    EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
