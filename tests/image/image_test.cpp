// The image base: target holds, transparency settings, stand-alone bitmaps and the row
// conversions, through a reader that draws a known pattern.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "image/image.h"
#include "image_files.h"
#include "support/notice_recorder.h"

namespace {

// A reader of a made-up picture: pixel (c, r) is (c + 16 r) & 0xFF.
class PatternImage : public jImage {
public:
    // The arguments reach the image's public state only when ReadHeader runs, so a new object
    // still counts as unread. With good false, ReadHeader fails.
    PatternImage(int width, int height, int bits = 8, int planes = 1, bool good = true)
        : w(width), h(height), bits(bits), planes(planes), good(good), colors(GreyColors()) {}

    // A bad picture gives one report and returns before the frame count is set, so the header
    // still counts as unread. On success the palette points into this object's own colours and is
    // valid only as long as the object lives.
    int ReadHeader() override {
        ++headerReads;
        if (!good) {
            Error(jErrFileType, "pattern");
            return 0;
        }
        header.frames = 1;
        header.width = current.width = int16_t(w);
        header.height = current.height = int16_t(h);
        current.bitCount = int16_t(bits);
        current.planes = int16_t(planes);
        current.frame = 0;
        current.palette = colors.data();
        return 1;
    }
    // Reads the header first if nobody has. The rectangle is ignored, and pixels outside the
    // target are skipped. A target that is not 8-bit is left untouched, yet the call still
    // succeeds.
    long ReadFrame(int x, int y, const RECT*) override {
        if (header.frames == 0 && !ReadHeader()) return -1;
        // Recorded here because BuildBitmap has put the setting back by the time it returns.
        transparentWhileDrawing = current.transparent;
        if (!targetInfo) return -1;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const int tx = x + c, ty = y + r;
                if (tx < 0 || ty < 0 || tx >= targetInfo->width || ty >= targetInfo->height) continue;
                if (targetInfo->bitCount == 8) *TargetPixel(tx, ty) = BYTE((c + 16 * r) & 0xFF);
            }
        return 0;
    }
    int WriteHeader() override { return 0; }
    long WriteFrame(int, int, const RECT*) override { return 0; }
    long SeekFrame(long, jSeekFlags) override { return 0; }
    void ColorChange() override {}

    // Changes the source format alone, so one image can convert rows of several kinds. A later
    // ReadHeader would bring the constructor's format back.
    void Format(int newBits, int newPlanes) {
        current.bitCount = int16_t(newBits);
        current.planes = int16_t(newPlanes);
    }
    void Convert(const unsigned char* src, unsigned char* dst, int count, int planeBytes) {
        ConvertFormat(src, dst, count, planeBytes);
    }
    // Builds the table anew for the present target and source format. The result is null when that
    // pair needs no table.
    const unsigned char* BuildTable() {
        ColorConvertTable();
        return convertTable;
    }

    int headerReads = 0;
    // Stays -1 until a frame is drawn, which tells "not drawn" from "drawn with transparency off".
    int16_t transparentWhileDrawing = -1;

private:
    int w, h, bits, planes;
    bool good;
    std::vector<RGBQUAD> colors;
};

TEST(ImageBase, StartsUnread) {
    PatternImage image(4, 4);
    EXPECT_TRUE(image.HasObjectID("IMAG"));
    EXPECT_EQ(image.imageInfo->frames, 0);
    EXPECT_EQ(image.imageInfo->flags, 0x70);
    EXPECT_EQ(image.imageInfo->loops, -1);
    // ReadHeader sets frame 0, so -1 shows that no header has been read.
    EXPECT_EQ(image.frameInfo->frame, -1);
    EXPECT_EQ(image.frameInfo->palette, nullptr);
    EXPECT_EQ(image.target, nullptr);
}

// Two counts are at work: targetHolds counts the SetBitmap calls on the image, while the bitmap's
// useCount rises once for the image however often it is set. Each null call gives back one hold,
// and the last one lets go of the bitmap.
TEST(ImageBase, SetBitmapNestsAndReleasesOnce) {
    jBitmap a(4, 4, 8), b(4, 4, 8);
    PatternImage image(4, 4);
    image.SetBitmap(&b);
    image.SetBitmap(&b);
    EXPECT_EQ(b.useCount, 1);
    EXPECT_EQ(image.targetHolds, 2);
    image.SetBitmap(nullptr);
    EXPECT_EQ(image.target, &b);
    EXPECT_EQ(b.useCount, 1);
    image.SetBitmap(nullptr);
    EXPECT_EQ(image.target, nullptr);
    EXPECT_EQ(image.targetInfo, nullptr);
    EXPECT_EQ(b.useCount, 0);
    image.SetBitmap(nullptr);  // nothing left to release
    EXPECT_EQ(b.useCount, 0);

    // Another bitmap replaces the target at once.
    image.SetBitmap(&a);
    image.SetBitmap(&a);
    // One call drops both holds on the old target and starts again with a single hold on the new
    // one.
    image.SetBitmap(&b);
    EXPECT_EQ(a.useCount, 0);
    EXPECT_EQ(b.useCount, 1);
    EXPECT_EQ(image.targetHolds, 1);
    EXPECT_EQ(image.targetInfo, &b);
    image.SetBitmap(nullptr);
}

// The image goes away with two holds still open. It must take one off useCount, not two, since it
// was counted once.
TEST(ImageBase, DestroyingTheImageDropsTheTargetsCount) {
    jBitmap b(4, 4, 8);
    {
        PatternImage image(4, 4);
        image.SetBitmap(&b);
        image.SetBitmap(&b);
        EXPECT_EQ(b.useCount, 1);
    }
    EXPECT_EQ(b.useCount, 0);
}

TEST(ImageBase, TransparencySettingsAndAutomaticFlags) {
    PatternImage image(4, 4);
    image.SetTransparentColor(7);
    EXPECT_EQ(image.frameInfo->transparent, 1);
    EXPECT_EQ(image.frameInfo->transparentColor, 7u);
    // Naming a colour turns off both automatic choices. SetTransparent, further down, turns off
    // only the automatic transparency and leaves the colour automatic.
    EXPECT_EQ(image.imageInfo->flags & (jImageAutoColor | jImageAutoTransparent), 0);
    image.SetTransparent(0);
    EXPECT_EQ(image.frameInfo->transparent, 0);
    EXPECT_EQ(image.frameInfo->transparentColor, 7u);

    PatternImage other(4, 4);
    other.SetTransparent(1);
    EXPECT_EQ(other.imageInfo->flags & jImageAutoTransparent, 0);
    EXPECT_EQ(other.imageInfo->flags & jImageAutoColor, jImageAutoColor);
    other.SetTranslate(1);
    other.SetFrameAdvance(1);
    EXPECT_EQ(other.frameInfo->translate, 1);
    EXPECT_EQ(other.frameInfo->frameAdvance, 1);
    EXPECT_EQ(other.IsTransparentColor(nullptr), 0);
}

TEST(ImageBase, BuildBitmapReadsTheHeaderAndCopiesTheFrame) {
    PatternImage image(5, 3);
    std::unique_ptr<jBitmap> built(image.BuildBitmap(0));
    ASSERT_TRUE(built);
    // BuildBitmap needs the size before it can make the bitmap, and one read shows that ReadFrame
    // found the header already there.
    EXPECT_EQ(image.headerReads, 1);
    EXPECT_EQ(built->width, 5);
    EXPECT_EQ(built->height, 3);
    EXPECT_EQ(built->bitCount, 8);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(built->topRow[r * built->rowStep + c], c + 16 * r);
    // Entry 200 of the image's grey ramp is 200, so the bitmap has received the source palette.
    EXPECT_EQ(built->colorTable[200].rgbRed, 200);  // the image's colours
    EXPECT_EQ(built->useCount, 0);
    EXPECT_EQ(image.target, nullptr);
}

TEST(ImageBase, BuildBitmapOfABadFileIsNullAfterOneReport) {
    NoticeRecorder rec;
    PatternImage image(5, 3, 8, 1, false);
    EXPECT_EQ(image.BuildBitmap(0), nullptr);
    // The failure is reported where it happens, and BuildBitmap must not add a second notice.
    EXPECT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().text, "File type error:pattern");
}

TEST(ImageBase, BuildBitmapOfATransparentImageCopiesEveryPixel) {
    PatternImage image(4, 2);
    image.SetTransparentColor(3);
    std::unique_ptr<jBitmap> built(image.BuildBitmap(0));
    ASSERT_TRUE(built);
    // PatternImage writes every pixel whatever the setting, so this recorded value, not the pixel
    // check below, shows that transparency was off during drawing.
    EXPECT_EQ(image.transparentWhileDrawing, 0);
    EXPECT_EQ(built->topRow[3], 3);  // the transparent colour is copied too
    // The bitmap takes over the transparency as a setting of its own, and the image has its own
    // setting back afterwards.
    EXPECT_EQ(built->flags & 1, 1);
    EXPECT_EQ(built->transparentColor, 3u);
    EXPECT_EQ(image.frameInfo->transparent, 1);
}

// BuildBitmap draws into a bitmap of its own and must then restore the earlier target with both
// holds. If only one came back, the first release would take the stage away from the second
// holder.
TEST(ImageBase, BuildBitmapGivesThePresentTargetBackWithItsHolds) {
    jBitmap stage(8, 8, 8);
    PatternImage image(4, 2);
    image.SetBitmap(&stage);
    image.SetBitmap(&stage);  // two holders share the image
    std::unique_ptr<jBitmap> built(image.BuildBitmap(0));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->useCount, 0);
    EXPECT_EQ(image.target, &stage);
    EXPECT_EQ(stage.useCount, 1);
    image.SetBitmap(nullptr);
    EXPECT_EQ(image.target, &stage);  // the second holder still draws
    image.SetBitmap(nullptr);
    EXPECT_EQ(stage.useCount, 0);
}

// An argument of 1 asks for the source's own depth. Only the depths are checked, as PatternImage
// draws nothing into a 4-bit target.
TEST(ImageBase, NativeBitmapsKeepSinglePlaneDepths) {
    PatternImage four(4, 2, 4, 1), planar(4, 2, 1, 4);
    std::unique_ptr<jBitmap> a(four.BuildBitmap(1)), b(planar.BuildBitmap(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->bitCount, 4);
    EXPECT_EQ(b->bitCount, 8);  // four planes do not fit a 1-bit bitmap
}

// A target whose colours are greys except three pure primaries at the 12-bit key levels.
std::vector<RGBQUAD> PrimaryColors() {
    std::vector<RGBQUAD> c = GreyColors();
    c[77] = Rgb(0xF00000);
    c[78] = Rgb(0x00F000);
    c[79] = Rgb(0x0000F0);
    return c;
}

TEST(ImageBase, ConvertFormatPackedAndPlanarRows) {
    PatternImage image(16, 1);
    unsigned char out[16];

    image.Format(1, 4);  // pixel j has index j: bit k of j in plane k
    // Four plane lines of two bytes each, one bit per pixel. Pixel 5 is binary 0101, so it sets
    // 0x80 >> 5 = 0x04 in planes[0] and planes[4], the lines of planes 0 and 2.
    unsigned char planes[8] = {};
    for (int j = 0; j < 16; ++j)
        for (int k = 0; k < 4; ++k)
            if (j >> k & 1) planes[2 * k + j / 8] |= BYTE(0x80 >> (j % 8));
    image.Convert(planes, out, 16, 2);
    for (int j = 0; j < 16; ++j) EXPECT_EQ(out[j], j);

    image.Format(1, 1);
    const unsigned char bits[] = {0xA5};
    image.Convert(bits, out, 8, 1);
    EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}));

    image.Format(4, 1);
    // Three pixels end in the middle of the second byte, so its low half, F, must not turn up in
    // the output.
    const unsigned char nibbles[] = {0x12, 0x3F};
    image.Convert(nibbles, out, 3, 2);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{1, 2, 3}));

    image.Format(8, 1);
    const unsigned char bytes[] = {9, 200, 0};
    image.Convert(bytes, out, 3, 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{9, 200, 0}));

    image.Format(2, 1);  // no such source: nothing is written
    // The marker value shows whether the conversion wrote anything.
    std::memset(out, 0xEE, sizeof out);
    image.Convert(bytes, out, 3, 3);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(ImageBase, ConvertFormatColourRowsGoThroughTheKeyTable) {
    jBitmap target(4, 4, 8);
    auto colors = PrimaryColors();
    target.SetColors(colors.data(), 0, 256);
    PatternImage image(4, 1, 24, 1);
    // The target must be set before the table is built, because the table's entries are indices
    // into the target's colours.
    image.SetBitmap(&target);
    ASSERT_EQ(image.ReadHeader(), 1);
    image.BuildTable();
    unsigned char out[3];

    // The target holds primaries of level 0xF0, not 0xFF, so these pixels are found by nearest
    // match and not by an exact entry.
    const unsigned char bgr[] = {0, 0, 255, 0, 255, 0, 255, 0, 0};  // red, green, blue
    image.Convert(bgr, out, 3, 9);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{77, 78, 79}));

    image.Format(16, 1);  // 5-5-5 words
    // Little-endian words 0x7C00, 0x03E0 and 0x001F: each has all five bits of one component set.
    const unsigned char words[] = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00};
    image.Convert(words, out, 3, 6);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{77, 78, 79}));

    image.Format(8, 3);  // red, green and blue lines
    // The last argument of Convert, 3, is the length of one line and so the distance from a
    // pixel's red to its green and from there to its blue.
    const unsigned char lines[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    image.Convert(lines, out, 3, 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{77, 78, 79}));
    image.SetBitmap(nullptr);
}

// Greys drawn through the key into greys sixteen apart: a colour the target holds stays exact,
// the others take the entry nearest the middle of their bin, so the picture is drawn neither
// darker nor lighter.
TEST(ImageBase, KeyTableMatchesTheMiddleOfEachBin) {
    jBitmap target(4, 4, 8);
    // Entries 17 to 255 stay black like entry 0, so expecting index 0 for level 3 below also
    // requires that the lowest of equal entries wins.
    std::vector<RGBQUAD> steps(256, RGBQUAD{0, 0, 0, 0});
    for (int i = 0; i < 16; ++i) steps[size_t(i)] = RGBQUAD{BYTE(16 * i), BYTE(16 * i), BYTE(16 * i), 0};
    steps[16] = RGBQUAD{255, 255, 255, 0};
    target.SetColors(steps.data(), 0, 256);
    PatternImage image(256, 1, 24, 1);
    image.SetBitmap(&target);
    ASSERT_EQ(image.ReadHeader(), 1);
    image.BuildTable();
    unsigned char bgr[3 * 256], out[256];
    for (int v = 0; v < 256; ++v) bgr[3 * v] = bgr[3 * v + 1] = bgr[3 * v + 2] = BYTE(v);
    image.Convert(bgr, out, 256, 3 * 256);
    double bias = 0;
    for (int v = 0; v < 256; ++v) {
        const int shown = steps[out[v]].rgbRed;
        // The sum keeps the sign, so errors in opposite directions cancel. Levels 16 to 23 are
        // shown as 16, on average 3.5 too dark, and 24 to 31 as 32, on average 4.5 too light. Over
        // all 256 levels about 0.47 is left, just inside the limit.
        bias += shown - v;
        if (v % 16 == 0 || v == 255) {
            EXPECT_EQ(shown, v);  // held exactly
        }
        EXPECT_LE(std::abs(shown - v), 12) << v;  // half a step and half a bin at most
    }
    EXPECT_LT(std::abs(bias / 256), 0.5) << bias / 256;
    EXPECT_EQ(out[3], 0);     // the bin of 0..7 is matched for 3
    EXPECT_EQ(out[252], 16);  // and that of 248..255 for 252, nearer white than 240
    image.SetBitmap(nullptr);
}

TEST(ImageBase, KeyTableFollowsTheTargetsColours) {
    jBitmap target(4, 4, 8);
    std::vector<RGBQUAD> white(256, RGBQUAD{255, 255, 255, 0});
    white[200] = RGBQUAD{0, 0, 0, 0};
    target.SetColors(white.data(), 0, 256);
    PatternImage image(4, 1, 24, 1);
    image.SetBitmap(&target);
    image.ReadHeader();
    // The second colour has no exact entry in the target. All its components lie in the bin 0..7,
    // so it is looked up as 3, 3, 3.
    const unsigned char black[3] = {0, 0, 0}, nearBlack[3] = {2, 1, 3};
    unsigned char out = 0;
    const auto shown = [&](const unsigned char* pixel) {
        // The table is rebuilt for each lookup, since a change of the target's colours or of
        // MatchReserved shows only in a new one.
        image.BuildTable();
        image.Convert(pixel, &out, 1, 3);
        return int(out);
    };
    EXPECT_EQ(shown(black), 200);  // the target's closest colour to black
    EXPECT_EQ(shown(nearBlack), 200);

    white[200] = RGBQUAD{255, 255, 255, 0};
    // Black moves from entry 200 to 31, so a table kept from before would still answer 200.
    white[31] = RGBQUAD{0, 0, 0, 0};
    target.SetColors(white.data(), 0, 256);
    EXPECT_EQ(shown(black), 31);
    EXPECT_EQ(shown(nearBlack), 31);

    // Without the reserved colours the search skips the first and last ten entries.
    white[5] = RGBQUAD{0, 0, 0, 0};
    target.SetColors(white.data(), 0, 256);
    EXPECT_EQ(shown(nearBlack), 5);
    // MatchReserved is shared by all bitmaps, so it must be set back to 1 below or later tests
    // would search with the reserved entries left out. Black is at both 5 and 31 now, and leaving
    // out the first ten moves the match to 31.
    jBitmap::MatchReserved = 0;
    EXPECT_EQ(shown(nearBlack), 31);
    EXPECT_EQ(shown(black), 31);
    jBitmap::MatchReserved = 1;
    EXPECT_EQ(shown(black), 5);
    image.SetBitmap(nullptr);
}

TEST(ImageBase, PaletteSourcesIntoDeeperTargetsGetFiveSixFiveWords) {
    jBitmap deep(4, 4, 16), flat(4, 4, 8);
    PatternImage image(4, 1, 8, 1);
    // Supplies the palette from which the 16-bit words are made, so it must come before the table
    // is built.
    image.ReadHeader();
    image.SetBitmap(&flat);
    EXPECT_EQ(image.BuildTable(), nullptr);  // palette to palette needs no table
    image.SetBitmap(&deep);
    const unsigned char* table = image.BuildTable();
    ASSERT_NE(table, nullptr);
    uint16_t white, grey128;
    // The table is a byte array with two bytes for each palette index. Copying them out avoids
    // reading it through a pointer of another type.
    std::memcpy(&white, table + 2 * 255, 2);
    std::memcpy(&grey128, table + 2 * 128, 2);
    EXPECT_EQ(white, 0xFFFF);
    // Level 128 gives 16, 32 and 16 in the three fields, which makes the word 0x8410.
    EXPECT_EQ(grey128, (128 >> 3) << 11 | (128 >> 2) << 5 | 128 >> 3);
    image.SetBitmap(nullptr);
}

}  // namespace
