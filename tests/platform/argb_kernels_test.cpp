// The conversion of window indices to 32-bit colour: every level's loop against the plain one,
// and the colour tables built again only when the colours change.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/internal/argb_kernels.h"
#include "platform/window_display.h"

namespace {

// A view of `width` x `height` random indices over random colours.
struct RandomView {
    RandomView(int w, int h, std::mt19937& random) : pixels(size_t(w) * size_t(h)) {
        for (BYTE& p : pixels) p = BYTE(random());
        view.top = pixels.data();
        view.pitch = w;
        view.width = w;
        view.height = h;
        for (PALETTEENTRY& c : view.colors) c = PALETTEENTRY{BYTE(random()), BYTE(random()), BYTE(random()), 0};
        view.colorsVersion = 7;
    }
    std::vector<BYTE> pixels;
    DCView view;
};

// The plain loop's pixels for `area`, over a destination filled with `fill`.
std::vector<uint32_t> Reference(const DCView& view, const RECT& area, const ArgbColors& colors, uint32_t fill) {
    std::vector<uint32_t> out(size_t(view.width) * size_t(view.height), fill);
    const int left = std::max<int>(area.left, 0), top = std::max<int>(area.top, 0);
    const int right = std::min<int>(area.right, view.width), bottom = std::min<int>(area.bottom, view.height);
    if (left < right && top < bottom)
        argb::ScalarRows(view.top + top * view.pitch + left, view.pitch, out.data() + top * view.width + left,
                         view.width, right - left, bottom - top, colors);
    return out;
}

class ArgbLevelTest : public ::testing::TestWithParam<simd::Level> {
protected:
    void SetUp() override {
        if (GetParam() > simd::Supported()) GTEST_SKIP() << simd::Name(GetParam()) << " is not available here";
        ASSERT_EQ(simd::Use(GetParam()), GetParam());
    }
    void TearDown() override { simd::Use(simd::Supported()); }
};

INSTANTIATE_TEST_SUITE_P(Levels, ArgbLevelTest,
                         ::testing::Values(simd::Level::Scalar, simd::Level::AVX2, simd::Level::AVX512VBMI),
                         [](const ::testing::TestParamInfo<simd::Level>& info) { return std::string(simd::Name(info.param)); });

// Every width from 1 to 140 crosses each step and tail of the vector loops; the pixels either
// side of the row stay as they were.
TEST_P(ArgbLevelTest, EveryWidthMatchesThePlainLoop) {
    std::mt19937 random(11);
    RandomView v(150, 3, random);
    ArgbColors colors;
    colors.For(v.view);
    for (int width = 1; width <= 140; ++width) {
        SCOPED_TRACE(width);
        const RECT area{3, 1, int16_t(3 + width), 2};
        std::vector<uint32_t> out(150 * 3, 0x12345678u);
        IndicesToArgb(v.view, area, out.data(), 150, colors);
        ASSERT_EQ(out, Reference(v.view, area, colors, 0x12345678u));
    }
}

// Random areas, some reaching past the window's edges, over a window of odd width.
TEST_P(ArgbLevelTest, RandomAreasMatchThePlainLoop) {
    std::mt19937 random(5);
    RandomView v(333, 61, random);
    ArgbColors colors;
    colors.For(v.view);
    for (int i = 0; i < 3000; ++i) {
        const int left = int(random() % 360) - 10, top = int(random() % 70) - 5;
        const RECT area{int16_t(left), int16_t(top), int16_t(left + int(random() % 200)), int16_t(top + int(random() % 20))};
        std::vector<uint32_t> out(size_t(333) * 61, 0xDEADBEEFu);
        IndicesToArgb(v.view, area, out.data(), 333, colors);
        ASSERT_EQ(out, Reference(v.view, area, colors, 0xDEADBEEFu)) << area.left << "," << area.top << "," << area.right << "," << area.bottom;
    }
}

TEST(ArgbColorsTest, EntriesAreOpaqueRgb) {
    DCView view;
    view.colors[7] = PALETTEENTRY{0x12, 0x34, 0x56, 0x04};  // the flags never reach the pixel
    view.colorsVersion = 1;
    ArgbColors colors;
    colors.For(view);
    EXPECT_EQ(colors.lookup[7], 0xFF123456u);
    EXPECT_EQ(colors.red[7], 0x12);
    EXPECT_EQ(colors.green[7], 0x34);
    EXPECT_EQ(colors.blue[7], 0x56);
    EXPECT_EQ(colors.lookup[8], 0xFF000000u);
}

// The tables follow the view's colours version: the same version keeps them (the colours are
// the same by the version's promise), a new one or an unknown one (0) takes the colours again.
TEST(ArgbColorsTest, TakenAgainOnlyForANewVersion) {
    DCView view;
    view.colors[1] = PALETTEENTRY{10, 20, 30, 0};
    view.colorsVersion = 5;
    ArgbColors colors;
    colors.For(view);
    view.colors[1] = PALETTEENTRY{40, 50, 60, 0};
    colors.For(view);
    EXPECT_EQ(colors.lookup[1], 0xFF0A141Eu);
    EXPECT_EQ(colors.red[1], 10);
    view.colorsVersion = 6;
    colors.For(view);
    EXPECT_EQ(colors.lookup[1], 0xFF28323Cu);
    EXPECT_EQ(colors.red[1], 40);
    view.colors[1] = PALETTEENTRY{1, 2, 3, 0};
    view.colorsVersion = 0;
    colors.For(view);
    EXPECT_EQ(colors.lookup[1], 0xFF010203u);
    EXPECT_EQ(colors.blue[1], 3);
}

}  // namespace
