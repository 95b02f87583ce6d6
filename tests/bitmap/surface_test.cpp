/*
 * Checks how jBitmap gets, replaces and gives up its pixel memory: its own block through Build, a
 * WinG surface through BuildDC, or the caller's memory through AttachDIB. Each test compares the
 * public fields with geometry worked out by hand, above all stride, rowStep and topRow, which
 * together define the row order. Failures are forced by bad arguments, by the WinG failure switch
 * or by a memory limit, and then both the notice and the state left behind are checked. Further
 * tests cover flipping the row order, copying, destruction while in use and the colour version.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "platform/wing.h"
#include "support/notice_recorder.h"

namespace {

BYTE At(const jBitmap& b, int x, int y) { return b.topRow[y * b.rowStep + x]; }
void Put(jBitmap& b, int x, int y, BYTE v) { b.topRow[y * b.rowStep + x] = v; }

// The state of a bitmap without a surface: one pixel held inside the object itself. bits and
// topRow stay valid pointers, so code that reads pixel (0, 0) needs no null check.
void ExpectEmpty(const jBitmap& b) {
    EXPECT_EQ(b.width, 1);
    EXPECT_EQ(b.height, 1);
    EXPECT_EQ(b.bitCount, 8);
    EXPECT_EQ(b.stride, 1);
    EXPECT_EQ(b.rowStep, 1);
    EXPECT_EQ(b.topDown, 1);
    EXPECT_EQ(b.bits, b.stubPixel);
    EXPECT_EQ(b.topRow, b.stubPixel);
    EXPECT_EQ(b.colorTable, nullptr);
    EXPECT_EQ(b.info, nullptr);
    EXPECT_EQ(b.wingDC, nullptr);
    EXPECT_FALSE(b.dibMemory);
}

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The failure switch and the row order are global, so both are set before each test and
        // again after it, even when an assertion has ended the test early.
        SetWinGFailure(WinGFailure::None);
        SetWinGPreferTopDown(true);
    }
    void TearDown() override {
        SetWinGFailure(WinGFailure::None);
        SetWinGPreferTopDown(true);
    }
    // Many tests here expect notices, so the fixture does not check the count; each test does so
    // where it matters.
    NoticeRecorder recorder;
};

TEST_F(SurfaceTest, EmptyBitmapIsOneStubPixel) {
    jBitmap b;
    ExpectEmpty(b);
    EXPECT_TRUE(b.HasObjectID("BMAP"));
    EXPECT_EQ(b.colorVersion, 0);
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.transparentColor, 0u);
}

TEST_F(SurfaceTest, BuildGeometryTable) {
    struct Case {
        int width, height, bitCount;
        // Rows are rounded up to 4 bytes: 33 pixels of 1 bit need 5 bytes and get 8. Depths up to
        // 8 bits have a table of 2 to the power of the depth, deeper ones have none.
        int stride, colors;
        bool topDown;
    } cases[] = {
        {10, 5, 8, 12, 256, false}, {10, -5, 8, 12, 256, true}, {9, 2, 4, 8, 16, false},
        {100, 100, 24, 300, 0, false}, {1, 1, 1, 4, 2, false}, {33, 3, 1, 8, 2, false},
        {3, 2, 32, 12, 0, false}, {5, -7, 16, 12, 0, true}, {7, 1, 2, 4, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bitCount);
        jBitmap b;
        ASSERT_EQ(b.Build(c.width, c.height, c.bitCount), 1);
        const int height = c.height < 0 ? -c.height : c.height;
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, height);
        EXPECT_EQ(b.stride, c.stride);
        EXPECT_EQ(b.topDown, c.topDown ? 1 : 0);
        EXPECT_EQ(b.rowStep, c.topDown ? c.stride : -c.stride);
        // A bottom-up bitmap displays its last row in memory first: for 10 by 5 pixels that is
        // bits + 12 * 4.
        EXPECT_EQ(b.topRow, c.topDown ? b.bits : b.bits + c.stride * (height - 1));
        EXPECT_EQ(b.colorTable == nullptr, c.colors == 0);
        // One block: header, table, pixels.
        const BYTE* block = b.dibMemory.get();
        // The header opens the block, so info, the colour table and bits all point into dibMemory
        // and go away together with it. At 8 bits the pixels start at 40 + 4 * 256 = 1064.
        EXPECT_EQ(reinterpret_cast<BYTE*>(b.info), block);
        EXPECT_EQ(b.bits, block + 40 + 4 * c.colors);
        BITMAPINFOHEADER h;
        // The header is copied out, so its fields can be read without relying on the alignment or
        // type of the raw bytes.
        std::memcpy(&h, block, sizeof h);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, height);  // positive whatever the row order
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.bitCount);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biClrUsed, DWORD(c.colors));
        // Padding bytes count too: the whole pixel area must start out as zero.
        for (int i = 0; i < c.stride * height; ++i) ASSERT_EQ(b.bits[i], 0) << i;
    }
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(SurfaceTest, FreshBuildTakesDefaultColoursRebuildKeepsThem) {
    jBitmap b(4, 4, 8);
    RGBQUAD defaults[256];
    b.GetDefaultColorTable(defaults);
    EXPECT_EQ(std::memcmp(b.colorTable, defaults, sizeof defaults), 0);

    RGBQUAD mine[256];
    // Differs from the defaults, so a rebuild that loaded them again would be noticed.
    for (int i = 0; i < 256; ++i) mine[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
    b.SetColors(mine, 0, 256);
    ASSERT_EQ(b.Build(30, 20, 8), 1);
    EXPECT_EQ(std::memcmp(b.colorTable, mine, sizeof mine), 0);
    // A 4-bit rebuild keeps the first 16 entries.
    ASSERT_EQ(b.Build(3, 3, 4), 1);
    EXPECT_EQ(std::memcmp(b.colorTable, mine, 16 * sizeof(RGBQUAD)), 0);
}

TEST_F(SurfaceTest, BadSizesLeaveTheBitmapEmpty) {
    struct Case {
        // code is the error expected. Sizes of zero, negative widths and unknown depths are bitmap
        // errors; sizes or strides too large for 16 bits are reported as lack of memory. The
        // smallest int has no positive counterpart, so that height cannot simply be negated.
        int width, height, bitCount, code;
    } cases[] = {
        {0, 10, 8, jErrBitmap},          {-3, 10, 8, jErrBitmap},         {10, 0, 8, jErrBitmap},
        {10, 10, 3, jErrBitmap},         {10, 10, 0, jErrBitmap},         {10, 10, 64, jErrBitmap},
        {40000, 10, 8, jErrOutOfMemory}, {10, 40000, 8, jErrOutOfMemory}, {10, -40000, 8, jErrOutOfMemory},
        {9000, 10, 32, jErrOutOfMemory},  // 36000 bytes per row: more than a 16-bit stride
        {10, -2147483647 - 1, 8, jErrOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bitCount);
        // Starts from a working bitmap, so the test shows that a refused Build also discards the
        // old surface.
        jBitmap b(5, 5, 8);
        recorder.clear();
        EXPECT_EQ(b.Build(c.width, c.height, c.bitCount), 0);
        ExpectEmpty(b);
        // Exactly one notice per failure; the caption shows that it names the object that failed.
        ASSERT_EQ(recorder.count(), 1u);
        EXPECT_EQ(recorder.last().text, jErrorText(c.code));
        EXPECT_EQ(recorder.last().caption, "Object ID BMAP");
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define QUARROW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for __has_feature needs its own nested #if: a preprocessor without that feature could
// not parse the call, even behind a defined() check on the same line.
#define QUARROW_ASAN 1
#endif
#endif

#if defined(__EMSCRIPTEN__)
TEST_F(SurfaceTest, AllocationFailureIsReportedAndLeavesTheBitmapEmpty) { GTEST_SKIP() << "a child process with an address-space limit: WebAssembly has neither"; }
#elif !defined(QUARROW_ASAN)  // the sanitizer needs far more address space than the limit leaves
// Runs in a child process with too little address space for a 900 MB block.
void BuildWithoutMemory() {
    NoticeRecorder inChild;
    // Built before the limit is set, so there is a real surface for the failing Build to give up.
    jBitmap b(4, 4, 8);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(256) << 20;
    // The hard limit is lowered as well, and an ordinary process cannot raise it again, so this
    // must not run in the test process itself.
    setrlimit(RLIMIT_AS, &limit);
    // Both sizes and the stride of 30000 fit in 16 bits, so the request passes the size checks.
    // What fails is the allocation of about 900 MB under a limit of 256 MB.
    int built = b.Build(30000, 30000, 8);
    bool empty = b.width == 1 && b.height == 1 && b.bits == b.stubPixel && !b.colorTable;
    bool reported = inChild.count() == 1 && inChild.last().text == "Out of memory";
    // The exit code carries the verdict to the parent. _Exit skips destructors and exit handlers,
    // which might need memory that is no longer there.
    std::_Exit(built == 0 && empty && reported ? 0 : 1);
}

TEST_F(SurfaceTest, AllocationFailureIsReportedAndLeavesTheBitmapEmpty) {
    // The statement runs in a child process, so the limit ends with it and the remaining tests
    // keep their memory.
    EXPECT_EXIT(BuildWithoutMemory(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(SurfaceTest, BuildDCTakesTheRecommendedFormatInBothOrders) {
    for (bool topDown : {true, false}) {
        // Must come before the constructor, which asks WinG for its format while it builds.
        SetWinGPreferTopDown(topDown);
        jBitmap b(10, -5);  // the sign is ignored: the order comes from WinG
        ASSERT_NE(b.wingDC, nullptr);
        ASSERT_NE(b.wingBitmap, nullptr);
        EXPECT_EQ(b.info, nullptr);
        EXPECT_EQ(b.width, 10);
        EXPECT_EQ(b.height, 5);
        EXPECT_EQ(b.bitCount, 8);
        EXPECT_EQ(b.stride, 12);
        EXPECT_EQ(b.topDown, topDown ? 1 : 0);
        EXPECT_EQ(b.rowStep, topDown ? 12 : -12);
        EXPECT_EQ(b.topRow, topDown ? b.bits : b.bits + 48);
        // The pixels are the DC's: what is drawn into the bitmap is what the DC holds.
        Put(b, 3, 1, 77);
        EXPECT_EQ(GetDCIndex(b.wingDC, 3, 1), 77);
        RGBQUAD defaults[256], inDC[256];
        b.GetDefaultColorTable(defaults);
        EXPECT_EQ(std::memcmp(b.colorTable, defaults, sizeof defaults), 0);
        // The colours exist twice, in the bitmap's table and in the DC, and the two have to agree,
        // or the picture would be shown in other colours than the table says.
        ASSERT_EQ(WinGGetDIBColorTable(b.wingDC, 0, 256, inDC), 256u);
        EXPECT_EQ(std::memcmp(inDC, defaults, sizeof defaults), 0);
    }
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(SurfaceTest, BuildDCKeepsColoursAcrossResizes) {
    jBitmap b(8, 8);
    RGBQUAD red{0, 0, 255, 0};
    // RGBQUAD stores blue, green, red, so this is pure red.
    b.SetColors(&red, 5, 1);
    ASSERT_EQ(b.BuildDC(20, 10, 0), 1);
    EXPECT_EQ(b.colorTable[5].rgbRed, 255);
    EXPECT_EQ(b.colorTable[5].rgbGreen, 0);
    RGBQUAD inDC;
    // A resize makes a new surface, so the kept colours must be handed to its DC as well as to the
    // bitmap's own table.
    ASSERT_EQ(WinGGetDIBColorTable(b.wingDC, 5, 1, &inDC), 1u);
    EXPECT_EQ(inDC.rgbRed, 255);
}

// What remains depends on how far BuildDC got: without WinG the old bitmap is untouched, without a
// DC the pixels are gone but the colour table stays, and without a surface the bitmap is empty.
TEST_F(SurfaceTest, BuildDCFailures) {
    {
        jBitmap b(6, 6, 8);
        SetWinGFailure(WinGFailure::NoWinG);
        EXPECT_EQ(b.BuildDC(10, 10, 0), 0);
        EXPECT_EQ(recorder.last().text, "No WinG support");
        EXPECT_EQ(b.width, 6);  // unchanged
        EXPECT_NE(b.colorTable, nullptr);
    }
    {
        jBitmap b(6, 6, 8);
        SetWinGFailure(WinGFailure::CreateDC);
        EXPECT_EQ(b.BuildDC(10, 10, 0), 0);
        EXPECT_EQ(recorder.last().text, "Can't get a DC");
        EXPECT_EQ(b.width, 1);
        EXPECT_EQ(b.wingDC, nullptr);
        EXPECT_NE(b.colorTable, nullptr);  // empty, with its colour table
    }
    {
        jBitmap b(6, 6, 8);
        SetWinGFailure(WinGFailure::CreateBitmap);
        EXPECT_EQ(b.BuildDC(10, 10, 0), 0);
        EXPECT_EQ(recorder.last().text, "Bitmap error");
        ExpectEmpty(b);
    }
    // With the switch off, the remaining failures come from the arguments alone.
    SetWinGFailure(WinGFailure::None);
    {
        jBitmap b;
        recorder.clear();
        EXPECT_EQ(b.BuildDC(10, 10, 24), 0);  // the display's surfaces are 8-bit
        EXPECT_EQ(recorder.last().text, "Bitmap error");
        ExpectEmpty(b);
        EXPECT_EQ(b.BuildDC(0, 10, 0), 0);
        ExpectEmpty(b);
    }
}

// A DIB as a caller would own it, with a full table of 256 colours. A negative height means
// top-down and stays negative in the header.
struct Dib {
    WinGBitmapInfo header{};
    std::vector<BYTE> pixels;
    explicit Dib(int width, int height, int bitCount = 8) {
        header.bmiHeader.biSize = 40;
        header.bmiHeader.biWidth = width;
        header.bmiHeader.biHeight = height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = WORD(bitCount);
        for (int i = 0; i < 256; ++i) header.bmiColors[i] = RGBQUAD{BYTE(i), 0, 0, 0};
        // The division must come before the multiplication, since it is what rounds up to whole
        // 32-bit units: 10 pixels of 8 bits give 111 / 32 = 3 units, or 12 bytes.
        const int stride = (width * bitCount + 31) / 32 * 4;
        pixels.assign(size_t(stride) * size_t(height < 0 ? -height : height), 0xAB);
    }
};

TEST_F(SurfaceTest, AttachDIBUsesTheCallersMemory) {
    // Declared outside the inner block, so it outlives the bitmap that borrows its memory and can
    // be inspected afterwards.
    Dib dib(10, -20);
    {
        jBitmap b;
        ASSERT_EQ(b.AttachDIB(dib.header.get(), dib.pixels.data()), 1);
        EXPECT_EQ(b.width, 10);
        EXPECT_EQ(b.height, 20);
        EXPECT_EQ(b.topDown, 1);
        EXPECT_EQ(b.rowStep, 12);
        EXPECT_EQ(b.bits, dib.pixels.data());
        EXPECT_EQ(b.topRow, dib.pixels.data());
        EXPECT_EQ(b.colorTable, dib.header.bmiColors);
        EXPECT_EQ(b.info, dib.header.get());
        Put(b, 2, 3, 9);
    }
    EXPECT_EQ(dib.pixels[3 * 12 + 2], 9);  // the caller's memory, still there
    // The caller's header must keep its sign; attaching only reads the row order from it.
    EXPECT_EQ(dib.header.bmiHeader.biHeight, -20);

    Dib up(7, 3);
    jBitmap b;
    ASSERT_EQ(b.AttachDIB(up.header.get(), up.pixels.data()), 1);
    EXPECT_EQ(b.topDown, 0);
    EXPECT_EQ(b.rowStep, -8);
    // 7 pixels take a stride of 8, and the top row of a bottom-up DIB is the last of its 3 rows,
    // at offset 16.
    EXPECT_EQ(b.topRow, up.pixels.data() + 16);
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(SurfaceTest, AttachDIBRefusesNonsenseHeaders) {
    struct Case {
        const char* what;
        // Changes a valid 4 by 4 header in the one respect that the case names, so a refusal can
        // only be due to that. The last case needs two fields, because 10000 pixels are refused
        // for their 40000-byte stride and not for the width.
        void (*spoil)(BITMAPINFOHEADER&);
    } cases[] = {
        {"size 12", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
        {"size 4000", [](BITMAPINFOHEADER& h) { h.biSize = 4000; }},
        {"3 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 3; }},
        {"0 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 0; }},
        {"2 planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
        {"RLE8", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
        {"width 0", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"width -5", [](BITMAPINFOHEADER& h) { h.biWidth = -5; }},
        {"height 0", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
        {"width 100000", [](BITMAPINFOHEADER& h) { h.biWidth = 100000; }},
        {"height min", [](BITMAPINFOHEADER& h) { h.biHeight = -2147483647 - 1; }},
        {"stride beyond 16 bits", [](BITMAPINFOHEADER& h) { h.biWidth = 10000, h.biBitCount = 32; }},
    };
    Dib dib(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dib bad(4, 4);
        c.spoil(bad.header.bmiHeader);
        // A refused DIB must also cost the bitmap its earlier surface, so there has to be one to
        // lose.
        jBitmap b(3, 3, 8);
        recorder.clear();
        EXPECT_EQ(b.AttachDIB(bad.header.get(), bad.pixels.data()), 0);
        ExpectEmpty(b);
        EXPECT_EQ(recorder.count(), 1u);
    }
    jBitmap b;
    // Null pointers are refused as well and leave the bitmap empty.
    EXPECT_EQ(b.AttachDIB(nullptr, dib.pixels.data()), 0);
    EXPECT_EQ(b.AttachDIB(dib.header.get(), nullptr), 0);
    ExpectEmpty(b);
}

TEST_F(SurfaceTest, AttachDIBWithShortColourTableCompletesItsOwnCopy) {
    // A header followed by only 16 colours: nothing may read or write entries 16 to 255 there.
    struct Short {
        BITMAPINFOHEADER h;
        RGBQUAD colors[16];
    } dib{};
    dib.h.biSize = 40;
    dib.h.biWidth = 4;
    dib.h.biHeight = 2;
    dib.h.biPlanes = 1;
    dib.h.biBitCount = 8;
    // Tells the reader how many colours follow the header; an 8-bit DIB would otherwise be taken
    // to have 256.
    dib.h.biClrUsed = 16;
    for (int i = 0; i < 16; ++i) dib.colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    BYTE pixels[8] = {};
    jBitmap b;
    ASSERT_EQ(b.AttachDIB(reinterpret_cast<BITMAPINFO*>(&dib), pixels), 1);
    ASSERT_NE(b.colorTable, nullptr);
    // Because the caller's table is too short, the bitmap must hold its own full one, unlike the
    // complete table in AttachDIBUsesTheCallersMemory, which is used in place.
    EXPECT_NE(b.colorTable, dib.colors);
    EXPECT_EQ(b.colorTable[15].rgbRed, 15);
    EXPECT_EQ(b.colorTable[16].rgbRed, 0);
    RGBQUAD white[256];
    std::memset(white, 255, sizeof white);
    b.SetColors(white, 0, 256);  // all 256 entries of our copy, none of the caller's
    EXPECT_EQ(dib.colors[3].rgbRed, 3);
}

TEST_F(SurfaceTest, SetTopDownSwapsRowsAndKeepsThePicture) {
    // An odd height has a middle row that stays, an even one has none, and a single row has
    // nothing to swap.
    for (int height : {3, 4, 1}) {
        SCOPED_TRACE(height);
        jBitmap b(5, height, 8);
        ASSERT_EQ(b.topDown, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 5; ++x) Put(b, x, y, BYTE(10 * y + x));
        // The first row in memory is still the bottom row of the picture here.
        std::vector<BYTE> rowZeroBefore(b.bits, b.bits + 5);
        b.SetTopDown(1);
        EXPECT_EQ(b.topDown, 1);
        EXPECT_EQ(b.rowStep, 8);
        EXPECT_EQ(b.topRow, b.bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(At(b, x, y), 10 * y + x);
        // In memory the first row is now the top one; the middle row of an odd height stayed.
        EXPECT_EQ(b.bits[0], 0);
        if (height == 3) {
            // The old first row must now be the last of three, at 2 * 8 = 16. Five bytes are
            // compared, so the padding does not matter.
            EXPECT_EQ(std::vector<BYTE>(b.bits + 16, b.bits + 21), rowZeroBefore);
        }
        BYTE* before = b.bits;
        // Any nonzero value asks for top-down, so 5 must compare equal to the current order and
        // not swap the rows once more.
        b.SetTopDown(5);  // already top-down: nothing happens
        EXPECT_EQ(b.topRow, before);
        EXPECT_EQ(b.bits[0], 0);
        // The way back has to restore both the pointers and the picture.
        b.SetTopDown(0);
        EXPECT_EQ(b.rowStep, -8);
        EXPECT_EQ(b.topRow, b.bits + 8 * (height - 1));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(At(b, x, y), 10 * y + x);
    }
}

TEST_F(SurfaceTest, CopyHasItsOwnMemoryAndTheSamePicture) {
    jBitmap src(7, -5, 8);
    RGBQUAD c{1, 2, 3, 0};
    src.SetColors(&c, 200, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) Put(src, x, y, BYTE(x * 5 + y));
    src.SetTransparentColor(0x1234);
    src.SetTranslate(1);

    jBitmap copy(src);
    EXPECT_TRUE(copy.HasObjectID("BMAP"));
    EXPECT_EQ(copy.useCount, 0);
    EXPECT_EQ(copy.width, 7);
    EXPECT_EQ(copy.height, 5);
    EXPECT_EQ(copy.topDown, 0);  // a copy of a plain DIB is bottom-up
    EXPECT_NE(copy.bits, src.bits);
    EXPECT_EQ(std::memcmp(copy.colorTable, src.colorTable, 256 * sizeof(RGBQUAD)), 0);
    // Transparency and translation are both on, and both switches are copied.
    EXPECT_EQ(copy.flags, 3);
    // The full value is kept, although pixel comparisons use only its low byte.
    EXPECT_EQ(copy.transparentColor, 0x1234u);
    // The table is not copied; the copy computes its own when a translation needs one.
    EXPECT_EQ(copy.translateTable, nullptr);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(At(copy, x, y), At(src, x, y));

    jBitmap dc(6, 4);
    Put(dc, 5, 3, 42);
    jBitmap assigned(2, 2, 8);
    // Replaces a plain DIB with a WinG surface, so assignment has to change the kind of memory as
    // well as the size.
    assigned = dc;
    EXPECT_NE(assigned.wingDC, nullptr);
    // Each bitmap needs its own DC: with a shared one, destroying either bitmap would take the
    // surface from the other.
    EXPECT_NE(assigned.wingDC, dc.wingDC);
    EXPECT_EQ(At(assigned, 5, 3), 42);
    const jBitmap& same = assigned;
    // This has to be noticed before the old surface is released, or there would be no picture left
    // to copy.
    assigned = same;  // itself: nothing happens
    EXPECT_EQ(At(assigned, 5, 3), 42);

    jBitmap deep(3, 2, 24);
    deep.topRow[0] = 9;
    // Byte 8 is the last byte of the third 24-bit pixel. A copy that took the width of 3 as a byte
    // count would miss it.
    deep.topRow[8] = 8;
    jBitmap deepCopy(deep);
    EXPECT_EQ(deepCopy.bitCount, 24);
    EXPECT_EQ(deepCopy.topRow[0], 9);
    EXPECT_EQ(deepCopy.topRow[8], 8);
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(SurfaceTest, DestroyingAHeldBitmapWarnsOnce) {
    {
        jBitmap b(2, 2, 8);
        // Two holders must still give one notice, not one each. The inner block runs the
        // destructor before the checks.
        b.useCount = 2;
    }
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().text, "Still in use");
    EXPECT_EQ(recorder.last().icon, MB_ICONEXCLAMATION);
}

TEST_F(SurfaceTest, RebuildingMovesTheColourVersionOn) {
    jBitmap target(4, 4, 8), source(4, 4, 8);
    RGBQUAD other[256];
    for (int i = 0; i < 256; ++i) other[i] = RGBQUAD{BYTE(255 - i), BYTE(i), 0, 0};
    source.SetColors(other, 0, 256);
    source.ComputeTranslate(&target);
    const int16_t computedAt = target.colorVersion;
    ASSERT_EQ(target.Build(8, 8, 8), 1);
    // A translation table counts as current while target and version match. Build keeps the
    // object's address, so only a new version tells the source that its table is out of date.
    EXPECT_NE(target.colorVersion, computedAt);
}

}  // namespace
