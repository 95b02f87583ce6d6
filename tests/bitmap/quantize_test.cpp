// Colour counts and the median cut that makes a palette of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "bitmap/bitmap.h"
#include "bitmap/quantize.h"

namespace {

uint32_t Rgb(const RGBQUAD& c) { return uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue; }

TEST(MedianCut, FewColoursComeBackExactly) {
    jColorCounts counts;
    const uint32_t colours[] = {0x102030, 0xF0E0D0, 0x00FF00, 0x808080};
    for (int i = 0; i < 4; ++i)
        for (int n = 0; n <= i * 10; ++n) counts.Add(colours[i] >> 16, colours[i] >> 8 & 0xFF, colours[i] & 0xFF);
    RGBQUAD palette[256] = {};
    palette[4] = RGBQUAD{1, 2, 3, 0};
    ASSERT_EQ(jMedianCut(counts, palette, 256), 4);  // one entry per colour, however many are asked for
    std::set<uint32_t> made;
    for (int i = 0; i < 4; ++i) made.insert(Rgb(palette[i]));
    EXPECT_EQ(made, std::set<uint32_t>(std::begin(colours), std::end(colours)));
    EXPECT_EQ(Rgb(palette[4]), 0x030201u);  // entries past those made are left alone
    EXPECT_EQ(counts.Total(), 1u + 11u + 21u + 31u);
}

TEST(MedianCut, EntriesAreTheMeansOfTheirColours) {
    // Two colours in one bin of the key can only be one entry: their weighted mean.
    jColorCounts counts;
    for (int n = 0; n < 3; ++n) counts.Add(0x40, 0x80, 0xC0);
    counts.Add(0x44, 0x84, 0xC4);
    RGBQUAD palette[2];
    ASSERT_EQ(jMedianCut(counts, palette, 1), 1);
    EXPECT_EQ(Rgb(palette[0]), 0x4181C1u);
    ASSERT_EQ(jMedianCut(counts, palette, 2), 2);  // but two entries hold both exactly
    EXPECT_EQ(std::set<uint32_t>({Rgb(palette[0]), Rgb(palette[1])}), std::set<uint32_t>({0x4080C0u, 0x4484C4u}));
    // A third colour far away: the two near ones share an entry, their mean.
    counts.Add(0xC0, 0x00, 0x00, 2);
    ASSERT_EQ(jMedianCut(counts, palette, 2), 2);
    EXPECT_EQ(std::set<uint32_t>({Rgb(palette[0]), Rgb(palette[1])}), std::set<uint32_t>({0x4181C1u, 0xC00000u}));
}

// A smooth picture of many colours: the palette's mean error stays small and grows as fewer
// entries are allowed.
double MeanError(int entries) {
    jColorCounts counts;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const unsigned r = unsigned(x * 255 / 95), g = unsigned(y * 255 / 63), b = unsigned((x + y) * 255 / 158);
            pixels.push_back(r << 16 | g << 8 | b);
            counts.Add(r, g, b);
        }
    RGBQUAD palette[256];
    const int made = jMedianCut(counts, palette, entries);
    EXPECT_EQ(made, entries);
    double error = 0;
    for (uint32_t p : pixels) {
        double best = 1e9;
        for (int i = 0; i < made; ++i) {
            const double dr = double(p >> 16) - palette[i].rgbRed, dg = double(p >> 8 & 0xFF) - palette[i].rgbGreen,
                         db = double(p & 0xFF) - palette[i].rgbBlue;
            best = std::min(best, std::sqrt(dr * dr + dg * dg + db * db));
        }
        error += best;
    }
    return error / double(pixels.size());
}

TEST(MedianCut, ErrorShrinksWithMoreEntries) {
    const double many = MeanError(256), some = MeanError(32), few = MeanError(4);
    EXPECT_LT(many, 9.0) << many;  // measured 6.8
    EXPECT_LT(many, some);
    EXPECT_LT(some, few);
}

TEST(MedianCut, NothingCountedMakesNothing) {
    jColorCounts counts;
    RGBQUAD palette[4] = {};
    EXPECT_EQ(jMedianCut(counts, palette, 4), 0);
    counts.Add(1, 2, 3);
    EXPECT_EQ(jMedianCut(counts, palette, 0), 0);
    EXPECT_EQ(jMedianCut(counts, nullptr, 4), 0);
}

TEST(ColorCounts, BitmapsCountTheirColours) {
    jBitmap palette(3, 1, 8);
    RGBQUAD colours[256] = {};
    colours[5] = RGBQUAD{0x30, 0x20, 0x10, 0};
    palette.SetColors(colours, 0, 256);
    palette.topRow[0] = 5, palette.topRow[1] = 5, palette.topRow[2] = 0;
    jBitmap deep(2, 1, 24);
    deep.topRow[0] = 0xFF, deep.topRow[1] = 0x00, deep.topRow[2] = 0x80;  // blue, green, red
    deep.topRow[3] = 0x00, deep.topRow[4] = 0x00, deep.topRow[5] = 0x00;
    jColorCounts counts;
    counts.AddBitmap(palette);
    counts.AddBitmap(deep);
    EXPECT_EQ(counts.Total(), 5u);
    EXPECT_EQ(counts[2 << 10 | 4 << 5 | 6].count, 2u);  // red 0x10, green 0x20, blue 0x30
    EXPECT_EQ(counts[0].count, 2u);
    EXPECT_EQ(counts[16 << 10 | 31].count, 1u);
    EXPECT_EQ(counts[16 << 10 | 31].red, 0x80u);

    // A transparent bitmap's transparent pixels are not counted.
    palette.SetTransparentColor(0);
    jColorCounts shown;
    shown.AddBitmap(palette);
    EXPECT_EQ(shown.Total(), 2u);
}

}  // namespace
