/*
 * Checks the copies, the fill, the transparency test and the DC copy of jBitmap against results
 * worked out independently of them. Tables pin the exact clipping and flag behaviour, while a
 * random test compares whole pixel memory with a pixel-by-pixel model built on snapshots taken
 * before each call. Make supplies bitmaps of either row order, and At and Put hide that order, so
 * one test body serves both. The parameterised tests repeat their work for each level of copy
 * loops. That level, the display and the WinG row order are process-wide, so the fixtures set them
 * up and put them back around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/internal/blit_kernels.h"
#include "platform/wing.h"
#include "support/notice_recorder.h"

namespace {

// In a bottom-up bitmap rowStep is negative and topRow is the last row in memory, so y counts down
// from the top of the picture in both orders. There is no range check: an x past the width reaches
// padding or another row.
BYTE At(const jBitmap& b, int x, int y) { return b.topRow[y * b.rowStep + x]; }
void Put(jBitmap& b, int x, int y, BYTE v) { b.topRow[y * b.rowStep + x] = v; }

// The whole pixel memory, row padding included, so that a stray write anywhere shows.
std::vector<BYTE> Memory(const jBitmap& b) { return std::vector<BYTE>(b.bits, b.bits + b.stride * b.height); }

// A bitmap of either row order: a plain DIB (negative height: top-down) or a WinG surface.
std::unique_ptr<jBitmap> Make(int width, int height, int kind) {
    // Kinds 0 and 1 are plain DIBs, bottom-up and top-down; kind 2 is a top-down WinG surface and
    // 3 a bottom-up one.
    switch (kind) {
        case 0: return std::make_unique<jBitmap>(width, height, 8);
        case 1: return std::make_unique<jBitmap>(width, -height, 8);
        default: {
            // The preference is global and takes effect while the surface is built, so it has to
            // be set before the constructor runs and put back right after, or later surfaces would
            // inherit it.
            SetWinGPreferTopDown(kind == 2);
            auto b = std::make_unique<jBitmap>(width, height);
            SetWinGPreferTopDown(true);
            return b;
        }
    }
}

// Leaves about transparentPercent of the visible pixels equal to key. The percent draw runs from 0
// to 99, so 0 forces none and 100 forces them all; random values may still hit the key by chance.
void Paint(jBitmap& b, std::mt19937& random, int transparentPercent, BYTE key) {
    std::uniform_int_distribution<int> value(0, 255), percent(0, 99);
    for (int i = 0; i < b.stride * b.height; ++i) b.bits[i] = BYTE(value(random));  // padding too
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (percent(random) < transparentPercent) Put(b, x, y, key);
}

// What a copy must do, pixel by pixel, on a snapshot of the destination.
struct Reference {
    // Both bitmaps are held by reference and used for their geometry and key. Pixels are read from
    // snapshots, so the model's result is the same whether or not source and destination overlap.
    const jBitmap& src;
    jBitmap& dest;
    std::vector<BYTE> expected;  // dest memory
    // Takes the snapshot of the destination, so it must be constructed before the copy under test
    // runs.
    explicit Reference(const jBitmap& s, jBitmap& d) : src(s), dest(d), expected(Memory(d)) {}

    // Turns a pixel's address in the live bitmap into an offset in the snapshot, which holds for
    // either row order. With 5 bottom-up rows of stride 12, displayed row 0 starts at offset 48.
    BYTE& Dest(int x, int y) {
        const ptrdiff_t offset = (dest.topRow + y * dest.rowStep + x) - dest.bits;
        return expected[size_t(offset)];
    }
    // Copies w x h from source (x, y) to destination (left, top); `source` is a snapshot taken
    // before anything was written (the same bitmap may be both).
    void Copy(const std::vector<BYTE>& source, int left, int top, int w, int h, int x, int y, bool transparent,
              const BYTE* table) {
        // No clipping happens here: the caller must pass a rectangle that lies inside both
        // bitmaps, as ClipBoth returns it.
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                const ptrdiff_t offset = (src.topRow + (y + row) * src.rowStep + (x + col)) - src.bits;
                const BYTE v = source[size_t(offset)];
                // The key is compared with the source index before translation. A key pixel is
                // skipped whatever the table maps it to, and an opaque one is written even if its
                // translation equals the key.
                if (transparent && v == BYTE(src.transparentColor)) continue;
                Dest(left + col, top + row) = table ? table[v] : v;
            }
        }
    }
};

// Geometric clipping of the unclipped copies: what is cut from the rectangle is cut from the
// source position too, and only what lies inside both bitmaps is copied.
bool ClipBoth(const jBitmap& src, const jBitmap& dest, RECT r, int& x, int& y, int& left, int& top, int& w, int& h) {
    // x and y come in as the requested source position and go out adjusted; the other four
    // references are pure results. They are meaningful only when the function returns true.
    left = r.left, top = r.top;
    int right = r.right, bottom = r.bottom;
    // The source moves by the amount cut off, so x must change before left is zeroed: left -5 with
    // x 0 becomes left 0 with x 5.
    if (left < 0) x -= left, left = 0;
    if (top < 0) y -= top, top = 0;
    // A source position that is still negative pushes the destination instead: left 2 with x -3
    // becomes left 5 with x 0. This has to follow the destination step, which may already have
    // raised x above zero.
    if (x < 0) left -= x, x = 0;
    if (y < 0) top -= y, y = 0;
    // Sizes are measured from the adjusted corner, so cuts at the left and top shorten them too.
    // Inverted rectangles and positions beyond the source end up at zero or below, which the
    // return value reports as nothing to copy.
    w = std::min({right, int(dest.width)}) - left;
    h = std::min({bottom, int(dest.height)}) - top;
    w = std::min(w, src.width - x);
    h = std::min(h, src.height - y);
    return w > 0 && h > 0;
}

class BlitTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDisplay(); }
    void TearDown() override {
        SetWinGPreferTopDown(true);
        ResetDisplay();
        // No test of this fixture may raise a notice, not even with null pointers or rectangles
        // that miss the bitmap. The recorder is a member, so it is already listening when SetUp
        // runs.
        EXPECT_EQ(recorder.count(), 0u);
    }
    NoticeRecorder recorder;
};

// The same checks once per level of copy loops; a level this machine (or QUARROW_BLIT) does
// not allow is skipped.
class BlitKernelTest : public BlitTest, public ::testing::WithParamInterface<blit::Level> {
protected:
    void SetUp() override {
        BlitTest::SetUp();
        // The comparison relies on the levels being ordered from least to most demanding. Skipping
        // in SetUp keeps the test body from running, but TearDown still runs.
        if (GetParam() > blit::Supported()) GTEST_SKIP() << blit::Name(GetParam()) << " is not available here";
        // Without this check a refused level would quietly test some other set of loops under the
        // wrong name.
        ASSERT_EQ(blit::Use(GetParam()), GetParam());
    }
    void TearDown() override {
        // The chosen level outlives the test, so the highest supported one is restored for
        // whatever runs next.
        blit::Use(blit::Supported());
        BlitTest::TearDown();
    }
};

// The level's name becomes the test's suffix, so each name must be unique and made of letters,
// digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Levels, BlitKernelTest,
                         ::testing::Values(blit::Level::Scalar, blit::Level::AVX2, blit::Level::AVX512VBMI),
                         [](const ::testing::TestParamInfo<blit::Level>& info) { return std::string(blit::Name(info.param)); });

// Blit does not clip like the single copies that ClipBoth models: cutting off a negative left or
// top edge leaves the source position alone, and negative source positions become 0 without
// shifting the destination.
TEST_F(BlitTest, BlitClipsInItsOwnOrder) {
    struct Case {
        RECT rect;
        int x, y;
        // The rectangle expected to change and the source pixel expected in its corner. In the
        // second case the destination would allow 15 columns and rows, but from (3, 4) the source
        // has only 7 and 6 left.
        int left, top, w, h, sx, sy;  // w 0: nothing is copied
    } cases[] = {
        {{5, 5, 30, 30}, 0, 0, 5, 5, 10, 10, 0, 0},
        {{5, 5, 30, 30}, 3, 4, 5, 5, 7, 6, 3, 4},
        {{-5, 0, 5, 10}, 0, 0, 0, 0, 5, 10, 0, 0},  // the left edge moves, the source does not
        {{0, -3, 4, 4}, 2, 0, 0, 0, 4, 4, 2, 0},
        {{0, 0, 4, 4}, -3, -2, 0, 0, 4, 4, 0, 0},  // negative source positions become 0
        {{0, 5, 20, 20}, 0, 3, 0, 5, 10, 7, 0, 3},
        {{15, 15, 25, 25}, 0, 0, 15, 15, 5, 5, 0, 0},
        {{0, 0, 20, 20}, 12, 0, 0, 0, 0, 0, 0, 0},  // x beyond the source
        {{0, 0, 20, 20}, 10, 0, 0, 0, 0, 0, 0, 0},  // x at the source's edge: width 0
        {{0, 0, 20, 20}, 0, 11, 0, 0, 0, 0, 0, 0},
        {{10, 10, 5, 5}, 0, 0, 0, 0, 0, 0, 0, 0},   // inverted
        {{5, 5, 5, 10}, 0, 0, 0, 0, 0, 0, 0, 0},    // empty
        {{25, 25, 30, 30}, 0, 0, 0, 0, 0, 0, 0, 0}, // outside
        {{-10, -10, -2, -2}, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                        << c.rect.bottom << " from " << c.x << "," << c.y);
        jBitmap src(10, 10, 8), dest(20, 20, 8);
        // Values run from 1 to 100, so each source pixel is recognisable by its value and none can
        // be mistaken for the 0xEE background.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) Put(src, x, y, BYTE(1 + y * 10 + x));
        std::memset(dest.bits, 0xEE, size_t(dest.stride) * 20);
        src.Blit(&dest, &c.rect, c.x, c.y);
        // The whole destination is checked, so a copy that is too large fails as surely as one
        // that is too small.
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const bool inside = x >= c.left && x < c.left + c.w && y >= c.top && y < c.top + c.h;
                // The source pixel's value is rebuilt from its position: in the second case the
                // corner (5, 5) must hold 1 + 4 * 10 + 3 = 44.
                const int want = inside ? 1 + (c.sy + y - c.top) * 10 + (c.sx + x - c.left) : 0xEE;
                ASSERT_EQ(At(dest, x, y), want) << x << "," << y;
            }
        }
    }
}

TEST_F(BlitTest, FlagsPickTheCopy) {
    jBitmap src(4, 1, 8), dest(4, 1, 8);
    const BYTE row[4] = {0, 5, 0, 7};
    for (int x = 0; x < 4; ++x) Put(src, x, 0, row[x]);
    RECT r{0, 0, 4, 1};
    src.flags = 4;  // no copy has this number
    std::memset(dest.bits, 9, 4);
    src.Blit(&dest, &r, 0, 0);
    EXPECT_EQ(Memory(dest), std::vector<BYTE>(4, 9));
    // Flags are cleared first to leave the unknown number behind. SetTransparentColor then
    // switches transparency on as well as storing the key, so the two zeros leave the 9s in place.
    src.flags = 0;
    src.SetTransparentColor(0);
    src.Blit(&dest, &r, 0, 0);
    EXPECT_EQ(Memory(dest), (std::vector<BYTE>{9, 5, 9, 7}));
    // Turning transparency off keeps the destination from the step before, so the remaining 9s
    // show whether the zeros are now copied.
    src.SetTransparent(0);
    src.Blit(&dest, &r, 0, 0);
    EXPECT_EQ(Memory(dest), (std::vector<BYTE>{0, 5, 0, 7}));
    // Null arguments must be turned away without a crash, and without a notice, which TearDown
    // would count.
    src.Blit(nullptr, &r, 0, 0);
    src.Blit(&dest, nullptr, 0, 0);
}

// Translation 5 -> 9, everything else to itself plus one, transparent index 0, every width from
// 1 to 140 so that each tail, the last column of odd widths and every step of the vector loops
// are crossed.
TEST_P(BlitKernelTest, TransparencyAndTranslationOverEveryWidth) {
    for (int width = 1; width <= 140; ++width) {
        SCOPED_TRACE(width);
        jBitmap src(width, 1, 8), dest(width, 1, 8);
        RGBQUAD colors[256];
        for (int i = 0; i < 256; ++i) colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        src.SetColors(colors, 0, 256);
        // The pattern repeats every 3 pixels, which shares no factor with vector widths that are
        // powers of two, so over a long row each lane meets both key and opaque pixels.
        for (int x = 0; x < width; ++x) Put(src, x, 0, x % 3 == 1 ? 0 : 5);
        Put(src, width - 1, 0, 5);  // the last column is opaque
        src.SetTransparentColor(0);
        RECT r{0, 0, int16_t(width), 1};

        // 200 is neither a source value nor a translated one used here, so a pixel that was
        // skipped can be told from one that was written.
        std::memset(dest.bits, 200, size_t(dest.stride));
        src.BlitX(&dest, &r, 0, 0);
        for (int x = 0; x < width; ++x) ASSERT_EQ(At(dest, x, 0), At(src, x, 0) == 0 ? 200 : 5) << x;

        // A hand-made table through the public fields, current for this destination.
        src.ComputeTranslate(&dest);
        // ComputeTranslate has to come first: it provides the table and marks it as current for
        // this destination. Otherwise the translated copies would compute their own and overwrite
        // the entries set below.
        ASSERT_NE(src.translateTable, nullptr);
        for (int i = 0; i < 256; ++i) src.translateTable[i] = BYTE(i + 1);
        // Without translation the result would be 5 and by the plus-one rule 6, so 9 proves that
        // this entry was looked up.
        src.translateTable[5] = 9;
        // Set by hand because a computed identity table leaves it 0, and the copies would then
        // ignore the table.
        src.translateActive = 1;
        std::memset(dest.bits, 200, size_t(dest.stride));
        src.BlitTX(&dest, &r, 0, 0);
        for (int x = 0; x < width; ++x) ASSERT_EQ(At(dest, x, 0), At(src, x, 0) == 0 ? 200 : 9) << x;
        std::memset(dest.bits, 200, size_t(dest.stride));
        // The opaque translated copy ignores the key even though transparency is on: index 0 goes
        // through the table and arrives as 1.
        src.BlitTS(&dest, &r, 0, 0);
        for (int x = 0; x < width; ++x) ASSERT_EQ(At(dest, x, 0), At(src, x, 0) == 0 ? 1 : 9) << x;
    }
}

TEST_F(BlitTest, BothRowOrdersShowTheSamePicture) {
    std::mt19937 random(3);
    std::vector<BYTE> picture(13 * 7);
    for (auto& p : picture) p = BYTE(random() % 4 == 0 ? 0 : random());
    // One expected picture per kind of copy, filled by the first source and destination pair. Both
    // kind loops must therefore start at 0, before any comparison.
    std::vector<std::vector<BYTE>> seen;
    for (int srcKind = 0; srcKind < 4; ++srcKind) {
        for (int destKind = 0; destKind < 4; ++destKind) {
            for (int copy = 0; copy < 4; ++copy) {
                auto src = Make(13, 7, srcKind), dest = Make(17, 9, destKind);
                for (int y = 0; y < 7; ++y)
                    for (int x = 0; x < 13; ++x) Put(*src, x, y, picture[size_t(y * 13 + x)]);
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 17; ++x) Put(*dest, x, y, BYTE(x + y));
                RGBQUAD shifted[256];
                // Source entry i takes the destination's colour i + 1, wrapping at 255, so the
                // translation has indices to change.
                for (int i = 0; i < 256; ++i) shifted[i] = dest->colorTable[(i + 1) & 255];
                src->SetColors(shifted, 0, 256);
                src->SetTransparentColor(0);
                // The two bits of copy choose the mode: 0 plain, 1 transparent, 2 translated, 3
                // both. SetTransparent must follow SetTransparentColor, which would turn
                // transparency back on.
                src->SetTranslate(copy >= 2);
                src->SetTransparent(copy & 1);
                // 12 by 7 pixels from column 1 of a 13 by 7 source: an exact fit, so clipping
                // plays no part.
                RECT r{3, 1, 15, 8};
                src->Blit(dest.get(), &r, 1, 0);
                std::vector<BYTE> shown;
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 17; ++x) shown.push_back(At(*dest, x, y));
                if (srcKind == 0 && destKind == 0)
                    seen.push_back(shown);
                else
                    ASSERT_EQ(shown, seen[size_t(copy)]) << srcKind << " " << destKind << " " << copy;
            }
        }
    }
}

TEST_F(BlitTest, TranslatedCopiesRecomputeOnlyForNewColours) {
    jBitmap src(8, 8, 8), dest(8, 8, 8);
    RGBQUAD colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = dest.colorTable[255 - i];
    src.SetColors(colors, 0, 256);
    RECT r{0, 0, 8, 8};
    src.BlitTS(&dest, &r, 0, 0);
    EXPECT_EQ(src.translateTarget, &dest);
    EXPECT_EQ(src.translateVersion, dest.colorVersion);
    const BYTE computed = src.translateTable[3];
    src.translateTable[3] = BYTE(computed + 1);  // a mark a recomputation would wipe out
    src.BlitTS(&dest, &r, 0, 0);
    EXPECT_EQ(src.translateTable[3], BYTE(computed + 1));
    // Writes the destination's own first colour back. No colour changes, but the version moves on,
    // which alone must force a recomputation and bring the old value back.
    dest.SetColors(dest.colorTable, 0, 1);
    src.BlitTS(&dest, &r, 0, 0);
    EXPECT_EQ(src.translateTable[3], computed);
    EXPECT_EQ(src.translateVersion, dest.colorVersion);

    // An identity table falls back to the plain copies.
    jBitmap same(8, 8, 8);
    // Both bitmaps still have the default colours, so the table maps each index to itself.
    std::memset(same.bits, 77, size_t(same.stride) * 8);
    same.BlitTS(&dest, &r, 0, 0);
    EXPECT_EQ(same.translateActive, 0);
    EXPECT_EQ(At(dest, 7, 7), 77);
}

// Every copy and the fill against the reference, over random sizes, row orders, rectangles
// (reaching outside both bitmaps) and positions, and the same bitmap as source and destination.
TEST_P(BlitKernelTest, RandomisedAgainstTheReference) {
    // The fixed seed makes a failing round repeatable, though the distributions may give other
    // numbers with another standard library.
    std::mt19937 random(20240601);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 3000; ++round) {
        const int sw = pick(1, 150), sh = pick(1, 12), dw = pick(1, 150), dh = pick(1, 12);
        // Every fifth round copies a bitmap onto itself, where overlapping areas make the order of
        // reads and writes matter.
        const bool within = round % 5 == 0;
        auto src = Make(sw, sh, pick(0, 3));
        auto other = within ? nullptr : Make(dw, dh, pick(0, 3));
        jBitmap& dest = within ? *src : *other;
        const BYTE key = BYTE(pick(0, 255));
        Paint(*src, random, pick(0, 100), key);
        if (!within) Paint(dest, random, 0, key);
        src->SetTransparentColor(key);
        RGBQUAD colors[256];
        for (auto& c : colors) c = RGBQUAD{BYTE(pick(0, 255)), BYTE(pick(0, 255)), BYTE(pick(0, 255)), 0};
        if (!within) src->SetColors(colors, 0, 256);

        // The corner may lie outside the bitmap on either side, and sizes start at -3, so empty
        // and inverted rectangles occur too.
        RECT r{int16_t(pick(-20, dest.width + 5)), int16_t(pick(-8, dest.height + 3)), 0, 0};
        r.right = int16_t(r.left + pick(-3, 160));
        r.bottom = int16_t(r.top + pick(-3, 14));
        int x = pick(-20, sw + 3), y = pick(-5, sh + 2);
        const int copy = pick(0, 4);
        SCOPED_TRACE(testing::Message() << "round " << round << " copy " << copy << " src " << sw << "x" << sh
                                        << " td " << src->topDown << " dest " << dest.width << "x" << dest.height
                                        << " td " << dest.topDown << " rect " << r.left << "," << r.top << ","
                                        << r.right << "," << r.bottom << " at " << x << "," << y);

        // Must be taken before anything is written: when both bitmaps are one, the live source
        // pixels change during the copy.
        const std::vector<BYTE> source = Memory(*src);
        if (copy == 4) {
            RECT rects[2] = {r, {int16_t(pick(-3, 20)), int16_t(pick(-3, 10)), int16_t(pick(-3, 95)), int16_t(pick(-3, 14))}};
            // Only the snapshot and Dest are needed for a fill, so the same bitmap stands in for
            // the source.
            Reference ref(dest, dest);
            for (const RECT& f : rects)
                for (int yy = std::max<int>(f.top, 0); yy < std::min<int>(f.bottom, dest.height); ++yy)
                    for (int xx = std::max<int>(f.left, 0); xx < std::min<int>(f.right, dest.width); ++xx)
                        ref.Dest(xx, yy) = key;
            dest.Fill(key, rects, 2);
            ASSERT_EQ(Memory(dest), ref.expected);
            continue;
        }
        Reference ref(*src, dest);
        // A bitmap copied onto itself has the same colours on both sides, so even the translated
        // copies must leave the indices as they are.
        const bool translate = copy >= 2 && !within;
        const BYTE* table = nullptr;
        if (translate) {
            // The model borrows the table the copy will use, so this test checks how pixels are
            // moved, not which colours were matched. An inactive table means a plain copy.
            src->ComputeTranslate(&dest);
            if (src->translateActive) table = src->translateTable;
        }
        // ClipBoth changes the position it is given, so it gets copies; the call under test must
        // see the original x and y.
        int left, top, w, h, sx = x, sy = y;
        if (ClipBoth(*src, dest, r, sx, sy, left, top, w, h))
            ref.Copy(source, left, top, w, h, sx, sy, copy == 1 || copy == 3, table);
        // These are called directly, not through Blit, whose clipping differs from the model's.
        switch (copy) {
            case 0: src->BlitS(&dest, &r, x, y); break;
            case 1: src->BlitX(&dest, &r, x, y); break;
            case 2: src->BlitTS(&dest, &r, x, y); break;
            case 3: src->BlitTX(&dest, &r, x, y); break;
        }
        ASSERT_EQ(Memory(dest), ref.expected);
        if (!within) {
            ASSERT_EQ(Memory(*src), source);
        }
    }
}

TEST_F(BlitTest, FillLooksTheSameInBothRowOrders) {
    jBitmap up(6, 5, 8), down(6, -5, 8);
    const RECT rects[2] = {{1, 1, 3, 4}, {4, 0, 6, 2}};
    // Only the low byte of the colour is used, so 0x1207 fills with 7.
    up.Fill(0x1207, rects, 2);
    down.Fill(0x1207, rects, 2);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inFirst = x >= 1 && x < 3 && y >= 1 && y < 4, inSecond = x >= 4 && y < 2;
            EXPECT_EQ(At(up, x, y), inFirst || inSecond ? 7 : 0) << x << "," << y;
            EXPECT_EQ(At(down, x, y), At(up, x, y));
        }
    }
    // Bottom-up: displayed row 0 is the last row in memory.
    EXPECT_EQ(up.bits[4 * up.stride + 4], 7);
    EXPECT_EQ(down.bits[4], 7);
    jBitmap deep(4, 4, 24);
    deep.Fill(5, rects, 2);  // only 8-bit pixels are filled
    EXPECT_EQ(deep.bits[up.stride + 3], 0);
    // A null list must be refused even when the count says there are rectangles to read.
    up.Fill(1, nullptr, 3);
}

TEST_F(BlitTest, IsTransparentColor) {
    jBitmap b(7, 5, 8);
    std::memset(b.bits, 4, size_t(b.stride) * 5);
    const RECT outside{10, 10, 20, 20}, all{-3, -3, 30, 30}, corner{5, 3, 7, 5};
    EXPECT_EQ(b.IsTransparentColor(&outside), 1);  // nothing left after clipping
    EXPECT_EQ(b.IsTransparentColor(&all), 0);      // transparency off
    b.SetTransparentColor(4);
    EXPECT_EQ(b.IsTransparentColor(&all), 1);
    Put(b, 6, 4, 5);  // the very last pixel
    EXPECT_EQ(b.IsTransparentColor(&all), 0);
    EXPECT_EQ(b.IsTransparentColor(&corner), 0);
    // Leaves out column 6, and with it the one differing pixel.
    const RECT beside{0, 0, 6, 5};
    EXPECT_EQ(b.IsTransparentColor(&beside), 1);
    b.transparentColor = 0x504;  // only the low byte counts
    EXPECT_EQ(b.IsTransparentColor(&beside), 1);
}

TEST_F(BlitTest, BlitDCCopiesTheIndicesToTheDC) {
    HDC screen = GetDC(nullptr);
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        auto b = Make(12, 6, kind);
        // Values run from 1 to 72, so 0 on the screen means that nothing was drawn there.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) Put(*b, x, y, BYTE(1 + y * 12 + x));
        RECT r{100, 50, 105, 53};
        b->BlitDC(screen, &r, 4, 2);
        // The area read back is wider than the rectangle on each side, so drawing past an edge
        // shows. The first pixel drawn, at (100, 50), comes from (4, 2) and must be 1 + 2 * 12 + 4
        // = 29.
        for (int y = 48; y < 56; ++y) {
            for (int x = 98; x < 108; ++x) {
                const bool inside = x >= 100 && x < 105 && y >= 50 && y < 53;
                ASSERT_EQ(GetDCIndex(screen, x, y), inside ? 1 + (y - 50 + 2) * 12 + (x - 100 + 4) : 0)
                    << x << "," << y;
            }
        }
        // The next round expects zeros around its rectangle, so the screen is blackened between
        // kinds.
        BitBlt(screen, 0, 0, 640, 480, nullptr, 0, 0, BLACKNESS);
    }
    // A bitmap with neither a DC nor a DIB draws nothing.
    jBitmap empty;
    // A nonzero stub pixel would show up on the cleared screen if it were drawn.
    empty.stubPixel[0] = 3;
    RECT r{0, 0, 1, 1};
    empty.BlitDC(screen, &r, 0, 0);
    EXPECT_EQ(GetDCIndex(screen, 0, 0), 0);
    ReleaseDC(nullptr, screen);
}

}  // namespace
