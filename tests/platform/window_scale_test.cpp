// The scaling of real windows: how a client area fits an output, where an output point lies in
// it, and the one scaler, checked against a plain per-pixel reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/window_scale.h"

namespace {

// Gives a view as "left,top widthxheight", so that one string comparison checks all four values
// and a failure shows them.
std::string Str(const ScaledView& v) {
    return std::to_string(v.left) + "," + std::to_string(v.top) + " " + std::to_string(v.width) + "x" + std::to_string(v.height);
}

// For 640x480 in 1920x1080 the width allows 3x and the height 2.25x, so the smaller, rounded down
// to 2, gives 1280x960 with margins of 320 and 60. An uneven margin rounds down: a width of 5 in 7
// starts at 1.
TEST(WindowScale, FitsTheClientAreaCentredAtTheLargestFactor) {
    struct Case {
        int w, h, outW, outH;
        bool fractional;
        const char* expected;
    } cases[] = {
        {640, 480, 1920, 1080, false, "320,60 1280x960"},  // 2x: 3x would be 1440 high
        {640, 480, 640, 480, false, "0,0 640x480"},
        {640, 480, 1000, 700, false, "180,110 640x480"},   // no whole factor above 1 fits
        {640, 480, 600, 400, false, "-20,-40 640x480"},    // smaller: at least 1, centred
        {320, 240, 2560, 1440, false, "320,0 1920x1440"},  // 6x, held back by the height
        {640, 480, 1920, 1080, true, "240,0 1440x1080"},
        {320, 240, 1000, 1000, true, "0,125 1000x750"},
        {1, 1, 7, 5, false, "1,0 5x5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(FitView(c.w, c.h, c.outW, c.outH, c.fractional)), c.expected)
            << c.w << "x" << c.h << " in " << c.outW << "x" << c.outH << (c.fractional ? " fractional" : "");
}

TEST(WindowScale, AnOutputPointLiesInTheClientPixelItShows) {
    // The view is 1280x960 at (320, 60), so each client pixel covers a block of 2x2 output pixels
    // beginning there.
    const ScaledView twice = FitView(640, 480, 1920, 1080, false);
    struct Case {
        int x, y, cx, cy;
    } cases[] = {{320, 60, 0, 0}, {321, 61, 0, 0}, {322, 62, 1, 1}, {319, 59, -1, -1},
                 {1599, 1019, 639, 479}, {1600, 60, 640, 0}, {0, 0, -160, -30}, {960, 540, 320, 240}};
    for (const Case& c : cases) {
        // The division rounds down even left of and above the view: (319, 59) is one output pixel
        // before it and gives (-1, -1). Rounding toward zero would give (0, 0) and make the margin
        // look like part of the client area.
        const POINT p = twice.ClientPoint(c.x, c.y);
        EXPECT_EQ(p.x, c.cx) << "(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(p.y, c.cy) << "(" << c.x << ", " << c.y << ")";
    }
    // Fractional: 1.5 output pixels a client pixel.
    const ScaledView half = FitView(640, 480, 960, 720, true);
    // 960x720 is filled without margins. Output 1 lies at 0.67 and shows pixel 0, output 2 at 1.33
    // and shows pixel 1, and output 719 at 479.33 shows the last row.
    EXPECT_EQ(half.ClientPoint(1, 1).x, 0);
    EXPECT_EQ(half.ClientPoint(2, 2).x, 1);
    EXPECT_EQ(half.ClientPoint(959, 719).y, 479);
}

// What each output pixel shows, one at a time.
uint32_t Expected(const std::vector<uint32_t>& client, const ScaledView& v, int x, int y) {
    // The caller must pass only points that show a client pixel; a point in the margin would give
    // an index outside the buffer.
    const POINT p = v.ClientPoint(x, y);
    return client[size_t(p.y) * size_t(v.clientWidth) + size_t(p.x)];
}

TEST(WindowScale, TheScalerWritesWhatEachOutputPixelShowsAndNothingElse) {
    struct Case {
        int w, h, outW, outH;
        bool fractional;
    } cases[] = {{64, 48, 128, 96, false}, {64, 48, 200, 150, false}, {64, 48, 100, 70, true}, {37, 23, 111, 80, true},
                 {40, 30, 30, 20, false}};
    // The fixed seed gives the same areas and colours on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Client pixels are masked to 24 bits, so none can equal this value and an unwritten output
    // pixel is certain to be recognised.
    constexpr uint32_t untouched = 0xDEADBEEF;
    for (const Case& c : cases) {
        std::vector<uint32_t> client(size_t(c.w) * size_t(c.h));
        for (uint32_t& p : client) p = random() & 0xFFFFFF;
        const ScaledView view = FitView(c.w, c.h, c.outW, c.outH, c.fractional);
        for (int trial = 0; trial < 20; ++trial) {
            // The area is never empty and never leaves the client: with w = 64 and l = 60 the
            // right edge lies between 61 and 64.
            const int l = int(random() % unsigned(c.w)), t = int(random() % unsigned(c.h));
            const RECT area{int16_t(l), int16_t(t), int16_t(l + 1 + int(random() % unsigned(c.w - l))),
                            int16_t(t + 1 + int(random() % unsigned(c.h - t)))};
            std::vector<uint32_t> out(size_t(c.outW) * size_t(c.outH), untouched);
            // The two single numbers after the buffers are row lengths in pixels; the output size
            // follows separately and bounds what may be written.
            const RECT written = ScaleArea(client.data(), c.w, area, out.data(), c.outW, c.outW, c.outH, view);
            long count = 0;
            for (int y = 0; y < c.outH; ++y)
                for (int x = 0; x < c.outW; ++x) {
                    // The test goes from output to client, so it needs no rounding rule for the
                    // edges of the scaled area: a pixel belongs to it exactly when the client
                    // pixel it shows does.
                    const POINT p = view.ClientPoint(x, y);
                    const bool inside = p.x >= area.left && p.x < area.right && p.y >= area.top && p.y < area.bottom;
                    const uint32_t got = out[size_t(y) * size_t(c.outW) + size_t(x)];
                    if (inside) {
                        ASSERT_EQ(got, Expected(client, view, x, y)) << "output (" << x << ", " << y << ")";
                        ++count;
                    } else {
                        ASSERT_EQ(got, untouched) << "output (" << x << ", " << y << ") lies outside the area";
                    }
                }
            // Checks the returned rectangle by its number of pixels. Where the view is larger than
            // the output, as with 40x30 in 30x20, an area may lie wholly outside; the count is
            // then 0 and the rectangle must be empty.
            EXPECT_EQ(long(written.right - written.left) * (written.bottom - written.top), count)
                << "the rectangle returned is what was written";
        }
    }
}

TEST(WindowScale, IndicesScaleAsPixelsDo) {
    std::vector<BYTE> client(16 * 8);
    // The 128 entries all differ, so a pixel taken from the wrong place cannot pass by chance.
    for (size_t i = 0; i < client.size(); ++i) client[i] = BYTE(i);
    // 48x24 is exactly three times 16x8 with no margin, so output (x, y) shows client (x / 3, y /
    // 3).
    const ScaledView view = FitView(16, 8, 48, 24, false);
    std::vector<BYTE> out(48 * 24, 0);
    ScaleArea(client.data(), 16, RECT{0, 0, 16, 8}, out.data(), 48, 48, 24, view);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x) ASSERT_EQ(out[size_t(y) * 48 + size_t(x)], client[size_t(y / 3) * 16 + size_t(x / 3)]);
}

TEST(WindowScale, ASparseAreaScalesInProportionToItsSize) {
    // The factor is exactly 2, so the whole area writes 1280x960 pixels while the 32x16 area
    // writes only 64x32.
    const ScaledView view = FitView(640, 480, 1280, 960, false);
    std::vector<uint32_t> client(640 * 480, 1), out(1280 * 960, 0);
    const RECT whole = ScaleArea(client.data(), 640, RECT{0, 0, 640, 480}, out.data(), 1280, 1280, 960, view);
    const RECT dot = ScaleArea(client.data(), 640, RECT{100, 100, 132, 116}, out.data(), 1280, 1280, 960, view);
    EXPECT_EQ(long(whole.right - whole.left) * (whole.bottom - whole.top), 1280L * 960);
    EXPECT_EQ(long(dot.right - dot.left) * (dot.bottom - dot.top), 64L * 32);
}

}  // namespace
