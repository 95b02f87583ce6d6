// The frame-list image: seeking without wrap-around, changed rectangles on steps and jumps,
// frame advance, clamped and refused frames, shared bitmaps and copies, removal, colours and
// transparency handed to the bitmaps; and Load from files the factory knows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/rect.h"
#include "support/writers/flic_writer.h"
#include "platform/gif_writer.h"
#include "image/image_bitmap.h"
#include "image/image_gif.h"
#include "image_files.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// A heap bitmap whose pixel (x, y) is (x + 16 y + seed) & 0xFF, with grey colours; `gone` is set
// when it is deleted.
class Watched : public jBitmap {
public:
    // A null `gone` asks for no report. Pixels are a pure function of position and seed, so a
    // drawn or shared pixel can be traced to its source: with seed 2, pixel (3, 1) is 3 + 16 + 2 =
    // 21.
    Watched(int w, int h, int seed = 0, bool* gone = nullptr) : jBitmap(w, h, 8), gone(gone) {
        const auto grey = GreyColors();
        SetColors(grey.data(), 0, 256);
        // Rows are reached through topRow and rowStep, so y counts down from the top of the
        // picture however the rows are stored.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) topRow[y * rowStep + x] = BYTE((x + 16 * y + seed) & 0xFF);
    }
    // Runs when the last holder lets the bitmap go. The flag is written here, so it must outlive
    // the bitmap: the tests declare it before the lists, which are destroyed first.
    ~Watched() override {
        if (gone) *gone = true;
    }
    bool* gone;
};

// The pixels of the current frame, drawn whole into a target of the frame's size.
Picture Shown(jImage& image) {
    // The target starts as 0xEE throughout, so a pixel that was not drawn shows up as 0xEE in the
    // result.
    Target target(image.frameInfo->width, image.frameInfo->height, 0xEE);
    // Draws whichever frame is current, so callers seek first. The target is local: it has to be
    // detached again before it goes out of scope, or the image would keep a pointer to a dead
    // bitmap.
    image.SetBitmap(&target.bitmap);
    image.ReadFrame(0, 0, nullptr);
    image.SetBitmap(nullptr);
    return target.Pixels();
}

// The pixels of part `r` of a bitmap.
Picture Part(const jBitmap& b, RECT r) {
    // Rows and columns of the result count from zero whatever the corner of `r`. Right and bottom
    // are exclusive, and nothing is clipped, so `r` must lie within the bitmap.
    Picture out;
    for (int y = r.top; y < r.bottom; ++y) {
        out.emplace_back();
        for (int x = r.left; x < r.right; ++x) out.back().push_back(b.topRow[y * b.rowStep + x]);
    }
    return out;
}

// A list of `n` frames of distinct sizes: frame i is (4 + i) × 4 with time 10 (i + 1) and
// changed rectangle (i, 0, i + 1, 1).
void Fill(jImageBitmap& list, int n) {
    // The widths tell the frames apart through frameInfo alone, and the seed i tells them apart by
    // pixels. Each changed rectangle is a single pixel inside its frame: for i = 4 it is column 4
    // of 8. The list's holds are the only ones on these bitmaps.
    for (int i = 0; i < n; ++i) {
        const RECT changed{int16_t(i), 0, int16_t(i + 1), 1};
        list.InsertFrame(new Watched(4 + i, 4, i), nullptr, 0, 0, 10u * unsigned(i + 1), &changed);
    }
}

TEST(FrameListTest, EmptyListHasNoFramesToSeekOrDraw) {
    jImageBitmap list;
    EXPECT_EQ(std::string(list.objectID, 4), "IMAP");
    EXPECT_TRUE(list.imageInfo->flags & jImageFrameList);
    EXPECT_EQ(list.frameInfo->frame, 0);
    // With no frames there is no number to clamp to, so the seek answers -1 instead of 0.
    EXPECT_EQ(list.SeekFrame(0, jSeekStart), -1);
    EXPECT_EQ(list.ReadFrame(0, 0, nullptr), -1);  // no target
    EXPECT_EQ(list.IsTransparentColor(nullptr), 0);
}

TEST(FrameListTest, SeeksStopAtEitherEnd) {
    jImageBitmap list;
    Fill(list, 3);
    ASSERT_EQ(list.imageInfo->frames, 3);
    EXPECT_EQ(list.frameInfo->frame, 2);  // the last inserted is current
    // jSeekEnd counts back from the last frame: of three frames, 0 gives 2 and 1 gives 1. Results
    // are clamped: from 2, a step of -7 would be -5 and becomes 0, and 5 from the start becomes 2.
    struct Case {
        long from, frame;
        jSeekFlags how;
        long expected;
    } cases[] = {
        {0, 5, jSeekStart, 2}, {0, -1, jSeekCurrent, 0}, {0, 0, jSeekEnd, 2},  {2, 2, jSeekEnd, 0},
        {1, 1, jSeekCurrent, 2}, {2, -7, jSeekCurrent, 0}, {1, -3, jSeekStart, 0}, {0, 1, jSeekEnd, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.frame) + " " + std::to_string(c.how));
        // The relative seeks count from here, so a wrong starting frame ends the test instead of
        // giving misleading failures below.
        ASSERT_EQ(list.SeekFrame(c.from, jSeekStart), c.from);
        EXPECT_EQ(list.SeekFrame(c.frame, c.how), c.expected);
        EXPECT_EQ(list.frameInfo->frame, c.expected);
        EXPECT_EQ(list.frameInfo->width, 4 + c.expected);  // the description is that frame's
        EXPECT_EQ(list.frameInfo->frameTime, 10 * (c.expected + 1));
    }
}

TEST(FrameListTest, AStepReportsTheFramesChangedRectangleAJumpTheWholeFrame) {
    jImageBitmap list;
    Fill(list, 5);
    // Stands the list on frame 3, so that the next seek goes forward by exactly one and counts as
    // a step.
    list.SeekFrame(3, jSeekStart);
    list.SeekFrame(4, jSeekStart);
    EXPECT_EQ(list.frameInfo->changed, (RECT{4, 0, 5, 1}));
    // From 1 to 4 skips frames 2 and 3, whose changes were not drawn, so frame 4's own rectangle
    // would be too little. The whole frame, 4 + 4 = 8 wide, is reported.
    list.SeekFrame(1, jSeekStart);
    list.SeekFrame(4, jSeekStart);
    EXPECT_EQ(list.frameInfo->changed, (RECT{0, 0, 8, 4}));
    // Frame 3 is 7 wide. Its rectangle describes the change from frame 2, not from frame 4, so
    // going back needs the whole frame too.
    list.SeekFrame(-1, jSeekCurrent);  // a step back is no step forward
    EXPECT_EQ(list.frameInfo->changed, (RECT{0, 0, 7, 4}));
}

TEST(FrameListTest, FrameAdvanceOnTheLastFrameDrawsItThenGoesToTheFirst) {
    jImageBitmap list;
    Fill(list, 3);
    list.SetFrameAdvance(1);
    list.SeekFrame(2, jSeekStart);
    Target target(6, 4, 0xEE);
    list.SetBitmap(&target.bitmap);
    EXPECT_EQ(list.ReadFrame(0, 0, nullptr), 0);
    list.SetBitmap(nullptr);
    // Built with the size and seed Fill gave frame 2, so its pixels are what that frame must have
    // drawn.
    Watched last(6, 4, 2);
    EXPECT_EQ(target.Pixels(), Part(last, RECT{0, 0, 6, 4}));
    // The move happens after drawing: the target holds frame 2 while the description is already
    // that of frame 0. Frame advance wraps round here, unlike SeekFrame.
    EXPECT_EQ(list.frameInfo->frame, 0);
    EXPECT_EQ(list.frameInfo->width, 4);
}

TEST(FrameListTest, ReadFrameDrawsTheSourcePartPlacedAndClipped) {
    jImageBitmap list;
    auto* strip = new Watched(16, 8, 0);
    const RECT part{4, 2, 10, 7};  // 6 × 5
    list.InsertFrame(strip, &part, 0, 0, 0, nullptr);
    Target target(20, 12, 0xEE);
    list.SetBitmap(&target.bitmap);
    const RECT clip{0, 0, 12, 8};
    // Placed at (9, 5), the 6 × 5 part would cover columns 9 to 14 and rows 5 to 9. The clip, in
    // target coordinates, ends at column 12 and row 8, leaving 3 × 3 pixels.
    EXPECT_EQ(list.ReadFrame(9, 5, &clip), 0);
    list.SetBitmap(nullptr);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 9 && x < 12 && y >= 5 && y < 8;
            // Undo the placement, then add the corner of the part: target (9, 5) shows bitmap
            // pixel (4, 2), which is 4 + 32 = 36. Everything outside keeps the fill.
            const BYTE want = inside ? BYTE((x - 9 + 4) + 16 * (y - 5 + 2)) : 0xEE;
            ASSERT_EQ(target.At(x, y), want) << x << "," << y;
        }
}

TEST(FrameListTest, RectanglesAreClampedAndEmptyOnesRefused) {
    jImageBitmap list;
    auto* square = new Watched(8, 8);
    // Overhangs the 8 × 8 bitmap on all four sides, so clamping must cut each edge. It serves as
    // both the source and the changed rectangle.
    const RECT wide{-5, -5, 10, 10};
    list.InsertFrame(square, &wide, 0, 0, 0, &wide);
    EXPECT_EQ(list.imageInfo->frames, 1);
    EXPECT_EQ(list.currentNode->source, (RECT{0, 0, 8, 8}));
    EXPECT_EQ(list.frameInfo->width, 8);
    EXPECT_EQ(list.frameInfo->height, 8);

    NoticeRecorder notices;
    // Starts at column 8, the first one past the bitmap: clamping leaves no width, so the frame is
    // refused.
    const RECT outside{8, 0, 12, 4};
    list.InsertFrame(square, &outside, 0, 0, 0, nullptr);
    // Left equals right, so the rectangle is empty although it lies inside. Here the source is
    // good and the changed rectangle alone causes the refusal.
    const RECT nothing{2, 2, 2, 6};
    list.InsertFrame(square, nullptr, 0, 0, 0, &nothing);
    EXPECT_EQ(notices.texts(), (std::vector<std::string>{"Bad rectangle", "Bad rectangle"}));
    EXPECT_EQ(list.imageInfo->frames, 1);
    EXPECT_EQ(square->useCount, 1);  // refused frames hold nothing
}

TEST(FrameListTest, TilesShareTheirBitmapUntilTheLastFrameGoes) {
    bool gone = false;
    jImageBitmap list;
    auto* strip = new Watched(16, 8, 0, &gone);
    const RECT left{0, 0, 8, 8}, right{8, 0, 16, 8};
    list.InsertFrame(strip, &left, 0, 0, 50, nullptr);
    list.InsertFrame(strip, &right, 0, 0, 50, nullptr);
    // One hold for each frame, not for each list.
    EXPECT_EQ(strip->useCount, 2);
    // Removes the current frame, which is the one inserted last. The other tile still holds the
    // strip, so reading its count afterwards is valid.
    list.RemoveFrame();
    EXPECT_FALSE(gone);
    EXPECT_EQ(strip->useCount, 1);
    list.RemoveFrame();
    EXPECT_TRUE(gone);
    EXPECT_EQ(list.imageInfo->frames, 0);
}

TEST(FrameListTest, RemovingTheMiddleFrameMakesTheNextCurrentWithItsNumber) {
    jImageBitmap list;
    Fill(list, 3);
    list.SeekFrame(1, jSeekStart);
    list.RemoveFrame();
    EXPECT_EQ(list.imageInfo->frames, 2);
    EXPECT_EQ(list.frameInfo->frame, 1);
    // Widths are 4, 5 and 6: with frame 1 gone, the old frame 2 takes its number but keeps its
    // size.
    EXPECT_EQ(list.frameInfo->width, 6);  // the old frame 2
    // The last frame removed: its successor is the first.
    list.RemoveFrame();
    EXPECT_EQ(list.frameInfo->frame, 0);
    EXPECT_EQ(list.frameInfo->width, 4);
    // The nodes form a ring, so a single node is its own neighbour.
    EXPECT_EQ(list.firstNode->prev, list.firstNode);
}

// The only frame's removal leaves no description pointing into its deleted bitmap.
TEST(FrameListTest, RemovingTheOnlyFrameLeavesNothingPointingIntoItsBitmap) {
    bool gone = false;
    jImageBitmap list;
    list.InsertFrame(new Watched(4, 4, 0, &gone), nullptr, 3, 2, 40, nullptr);
    // The palette points into the bitmap's colour table. It must be set here, or finding it null
    // after the removal would prove nothing.
    ASSERT_NE(list.frameInfo->palette, nullptr);
    list.RemoveFrame();
    EXPECT_TRUE(gone);
    EXPECT_EQ(list.frameInfo->palette, nullptr);
    EXPECT_EQ(list.frameInfo->width, 0);
    EXPECT_EQ(list.frameInfo->frameTime, 0);
    EXPECT_EQ(list.currentNode, nullptr);
    EXPECT_EQ(list.firstNode, nullptr);
    EXPECT_EQ(list.SeekFrame(0, jSeekStart), -1);
    // Removing from an empty list must cope with a null current node and must not take the count
    // below zero.
    list.RemoveFrame();  // nothing left: nothing happens
    EXPECT_EQ(list.imageInfo->frames, 0);
}

TEST(FrameListTest, ACopySharesTheBitmapsAndOutlivesTheSource) {
    bool gone = false;
    auto source = std::make_unique<jImageBitmap>();
    auto* strip = new Watched(16, 8, 5, &gone);
    const RECT left{0, 0, 8, 8}, right{8, 0, 16, 8};
    source->InsertFrame(strip, &left, 1, 2, 30, nullptr);
    source->InsertFrame(strip, &right, 3, 4, 60, nullptr);
    jImageBitmap copy(*source);
    // Two frames in each of two lists make four holds on the one strip; no pixels are copied.
    EXPECT_EQ(strip->useCount, 4);
    // Gives back the source's two holds, leaving the copy's two to keep the strip alive.
    source.reset();
    EXPECT_FALSE(gone);
    EXPECT_EQ(strip->useCount, 2);
    ASSERT_EQ(copy.imageInfo->frames, 2);
    copy.SeekFrame(0, jSeekStart);
    EXPECT_EQ(Shown(copy), Part(*strip, left));
    EXPECT_EQ(copy.frameInfo->originX, 1);
    copy.SeekFrame(1, jSeekStart);
    EXPECT_EQ(Shown(copy), Part(*strip, right));
    EXPECT_EQ(copy.frameInfo->frameTime, 60);

    jImageBitmap other;
    Fill(other, 2);
    other = copy;  // other's own frames are let go first
    EXPECT_EQ(other.imageInfo->frames, 2);
    // The copy's two holds plus two new ones in `other`.
    EXPECT_EQ(strip->useCount, 4);
    jImageBitmap& same = other;
    // If the list let its own frames go before noticing that it is also the source, there would be
    // nothing left to copy and the count would drop to 2.
    other = same;  // assigning a list to itself keeps its holds
    EXPECT_EQ(strip->useCount, 4);
}

TEST(FrameListTest, ColourChangeMapsEachBitmapToTheTargetsColours) {
    // The frame's colours are the target's in reverse order.
    std::vector<RGBQUAD> reversed(256);
    const auto grey = GreyColors();
    // Index 0 gets the grey of 255 and so on, so a pixel v has the same colour as the target's
    // index 255 - v.
    for (int i = 0; i < 256; ++i) reversed[size_t(i)] = grey[size_t(255 - i)];
    jImageBitmap list;
    auto* strip = new Watched(8, 4, 0);
    strip->SetColors(reversed.data(), 0, 256);
    const RECT left{0, 0, 4, 4}, right{4, 0, 8, 4};
    list.InsertFrame(strip, &left, 0, 0, 0, nullptr);
    list.InsertFrame(strip, &right, 0, 0, 0, nullptr);  // shared: mapped once
    Target target(8, 4, 0);
    target.bitmap.SetColors(grey.data(), 0, 256);
    list.SetBitmap(&target.bitmap);
    // Needs the target set first, since the frames are mapped to the colours of that target.
    // Unlike translation, this rewrites the bitmaps themselves.
    list.ColorChange();
    list.SeekFrame(0, jSeekStart);
    list.ReadFrame(0, 0, nullptr);
    list.SeekFrame(1, jSeekStart);
    // Drawn at column 4, the right half lands beside the left one, so the target shows the whole
    // strip again.
    list.ReadFrame(4, 0, nullptr);
    list.SetBitmap(nullptr);
    // Pixel (5, 1) was 21 and must now be 234. Mapped a second time by the same table it would be
    // 21 again, so this also catches a shared strip mapped once for each frame.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(target.At(x, y), 255 - ((x + 16 * y) & 0xFF)) << x << "," << y;
    EXPECT_EQ(list.frameInfo->palette[0].rgbRed, grey[0].rgbRed);  // the description has the new colours
}

TEST(FrameListTest, TranslationDrawsTheFramesColoursWithTheTargetsIndexes) {
    std::vector<RGBQUAD> reversed(256);
    const auto grey = GreyColors();
    for (int i = 0; i < 256; ++i) reversed[size_t(i)] = grey[size_t(255 - i)];
    jImageBitmap list;
    // Set before there are any frames: the list keeps the choice and passes it to the bitmap when
    // that is inserted, which shows as flag 2 below.
    list.SetTranslate(1);
    EXPECT_EQ(list.frameInfo->paletteChanged, 0);
    auto* frame = new Watched(8, 4, 0);
    frame->SetColors(reversed.data(), 0, 256);
    list.InsertFrame(frame, nullptr, 0, 0, 0, nullptr);
    EXPECT_TRUE(frame->flags & 2);
    EXPECT_EQ(list.ReadHeader(), 1);
    EXPECT_EQ(list.frameInfo->paletteChanged, 0);  // translating, its colours are not handed over
    Target target(8, 4, 0);
    target.bitmap.SetColors(grey.data(), 0, 256);
    list.SetBitmap(&target.bitmap);
    list.ColorChange();
    list.ReadFrame(0, 0, nullptr);
    list.SetBitmap(nullptr);
    // The same result as mapping the bitmap would give, but reached while drawing: the conversion
    // leaves the frame's own pixels alone.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(target.At(x, y), 255 - ((x + 16 * y) & 0xFF));
    EXPECT_EQ(frame->topRow[1], 1);  // the bitmap's own pixels stay as they are
    // Reaches bitmaps already in the list, and the frame's colours are offered to the target's
    // owner again.
    list.SetTranslate(0);
    EXPECT_FALSE(frame->flags & 2);
    EXPECT_EQ(list.frameInfo->paletteChanged, 1);
}

TEST(FrameListTest, TransparencyGoesToEveryBitmapAndIsAskedOfTheFramesPart) {
    jImageBitmap list;
    auto* a = new Watched(8, 4, 0);
    auto* b = new Watched(8, 4, 0);
    for (int y = 0; y < 4; ++y) std::memset(a->topRow + y * a->rowStep + 4, 3, 4);  // the right half is colour 3
    const RECT right{4, 0, 8, 4};
    list.InsertFrame(a, &right, 0, 0, 0, nullptr);
    list.InsertFrame(b, nullptr, 0, 0, 0, nullptr);
    // Called after both inserts, so the colour has to be passed on to bitmaps the list already
    // holds.
    list.SetTransparentColor(3);
    EXPECT_TRUE((a->flags & 1) && (b->flags & 1));
    EXPECT_EQ(a->transparentColor, 3u);
    EXPECT_EQ(b->transparentColor, 3u);
    list.SeekFrame(0, jSeekStart);
    // `whole` maps to bitmap columns 4 to 7, all colour 3. `beyond` runs to column 9 of a frame 4
    // wide, so only its columns 2 and 3 count.
    const RECT whole{0, 0, 4, 4}, beyond{2, 0, 9, 4};
    EXPECT_EQ(list.IsTransparentColor(&whole), 1);   // frame coordinates: the bitmap's right half
    EXPECT_EQ(list.IsTransparentColor(&beyond), 1);  // nothing beyond the frame is looked at
    list.SeekFrame(1, jSeekStart);
    // Pixel (3, 0) of b is 3 as well, but its neighbours are not: the answer is 1 only when the
    // whole part is transparent.
    EXPECT_EQ(list.IsTransparentColor(&whole), 0);
    list.SetTransparent(0);
    EXPECT_FALSE((a->flags & 1) || (b->flags & 1));
}

// A colour chosen and transparency then turned off: frames inserted afterwards are opaque.
TEST(FrameListTest, InsertedFramesKeepTheListsChoiceOfTransparency) {
    jImageBitmap list;
    list.SetTransparentColor(5);
    // Turns transparency off without forgetting colour 5, so an inserted frame gets the colour but
    // not flag 1.
    list.SetTransparent(0);
    auto* frame = new Watched(4, 4);
    list.InsertFrame(frame, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(frame->transparentColor, 5u);
    EXPECT_FALSE(frame->flags & 1);
}

TEST(FrameListTest, TheListRefusesMoreThanABitmapCanCount) {
    jImageBitmap list;
    auto* strip = new Watched(4, 1);
    NoticeRecorder notices;
    // One small strip serves every insertion, so its use count rises with the frame count. The
    // limit of 32767 is the largest signed 16-bit value.
    for (int i = 0; i < 32800; ++i) list.InsertFrame(strip, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(list.imageInfo->frames, 32767);
    EXPECT_EQ(strip->useCount, 32767);
    // The 33 insertions past the limit leave a single text.
    EXPECT_EQ(notices.texts(), (std::vector<std::string>{"Value out of range:InsertFrame()"}));
}

// Load: the frames the reader builds, with their times, origins and changes.
GifPicture ThreeFrames() {
    GifPicture fixture;
    fixture.width = 12;
    fixture.height = 10;
    fixture.globalColors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0x101010, 0xF0F0F0};
    fixture.loops = 3;
    // Each frame covers only part of the 12 × 10 picture: frame 2 lies at (4, 2) and ends at
    // column 10 and row 7. The shifted indexes make every frame's pixels differ.
    for (int i = 0; i < 3; ++i) {
        GifFrame f;
        f.left = i * 2;
        f.top = i;
        f.width = 6;
        f.height = 5;
        for (int p = 0; p < 30; ++p) f.pixels.push_back(uint8_t((p + i) % 8));
        // GIF delays are in hundredths of a second, so 5, 6 and 7 become frame times of 50, 60 and
        // 70 milliseconds.
        f.delay = 5 + i;
        // Disposal 1 leaves the frame in place, so later pictures are built on top of earlier
        // ones.
        f.disposal = 1;
        fixture.frames.push_back(f);
    }
    return fixture;
}

TEST(FrameListLoadTest, AGifGivesTheFramesItsReaderBuilds) {
    TempDir dir;
    const std::vector<uint8_t> gif = EncodeGIF(ThreeFrames());
    const std::string name = dir.Write("walk.gif", gif);
    NoticeRecorder notices;
    jImageBitmap list;
    list.Load(name.c_str(), nullptr);
    EXPECT_EQ(notices.count(), 0u);
    ASSERT_EQ(list.imageInfo->frames, 3);
    EXPECT_EQ(list.imageInfo->loops, 3);
    EXPECT_EQ(list.madeTransparent, 0);  // the GIF chose for itself
    // Loading ends on the first frame, whereas InsertFrame leaves the last one current.
    EXPECT_EQ(list.frameInfo->frame, 0);

    // A second reader on the same bytes supplies the expected pictures, so the list is compared
    // with what the reader itself builds.
    Bytes bytes(gif.begin(), gif.end());
    jImageGIF reader;
    ASSERT_TRUE(OpenMemory(reader, bytes));
    ASSERT_EQ(reader.ReadHeader(), 1);
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(reader.SeekFrame(i, jSeekStart), i);
        std::unique_ptr<jBitmap> built(reader.BuildBitmap(0));
        ASSERT_TRUE(built);
        ASSERT_EQ(list.SeekFrame(i, jSeekStart), i);
        // Compared over the full 12 × 10: a loaded frame holds the complete picture at that
        // moment, not just the 6 × 5 piece stored in the file.
        EXPECT_EQ(Part(*list.currentNode->bitmap, list.currentNode->source), Part(*built, RECT{0, 0, 12, 10}));
        EXPECT_EQ(list.frameInfo->frameTime, reader.frameInfo->frameTime);
        EXPECT_EQ(list.frameInfo->frameTime, 10 * (5 + i));
        EXPECT_EQ(std::memcmp(list.frameInfo->palette, built->colorTable, 8 * sizeof(RGBQUAD)), 0);
    }
    EXPECT_EQ(list.frameInfo->frame, 2);
    EXPECT_EQ(list.SeekFrame(1, jSeekCurrent), 2);  // no wrap-around
}

// The GIF reader learns its frame count at the trailer: a cut file yields the frames before the
// cut, with the reader's one notice, and no passes beyond them.
TEST(FrameListLoadTest, AReaderThatLearnsItsCountLateStopsTheLoadThere) {
    TempDir dir;
    std::vector<uint8_t> gif = EncodeGIF(ThreeFrames());
    ASSERT_EQ(jImageGIF::UnknownFrames > 1000, true);
    // The trailer is the last byte, so all three frames are still complete and must all load.
    std::vector<uint8_t> cut(gif.begin(), gif.end() - 1);  // no trailer
    NoticeRecorder notices;
    jImageBitmap whole, shortened;
    whole.Load(dir.Write("a.gif", gif).c_str(), nullptr);
    shortened.Load(dir.Write("b.gif", cut).c_str(), nullptr);
    EXPECT_EQ(whole.imageInfo->frames, 3);
    EXPECT_EQ(shortened.imageInfo->frames, 3);
    EXPECT_LE(notices.count(), 1u);
    std::vector<uint8_t> broken(gif.begin(), gif.begin() + long(gif.size() / 2));
    // Drops what the first two loads may have reported, so the count below belongs to the broken
    // file alone.
    notices.clear();
    jImageBitmap half;
    half.Load(dir.Write("c.gif", broken).c_str(), nullptr);
    EXPECT_GE(half.imageInfo->frames, 1);
    EXPECT_LT(half.imageInfo->frames, 3);
    EXPECT_EQ(notices.count(), 1u);
}

TEST(FrameListLoadTest, FilesThatCannotBeReadLeaveTheListEmptyWithOneNotice) {
    TempDir dir;
    struct Case {
        std::string name;
        std::string text;
    } cases[] = {
        {(dir.path() / "none.bmp").string(), "File open error:" + (dir.path() / "none.bmp").string() + ": No such file or directory"},
        {dir.Write("notes.txt", std::string("hello")), "File type error:" + (dir.path() / "notes.txt").string()},
        {dir.Write("fake.gif", std::string("GIF00 is no picture")), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so one notice means one from this load.
        NoticeRecorder notices;
        jImageBitmap list;
        list.Load(c.name.c_str(), nullptr);
        EXPECT_EQ(list.imageInfo->frames, 0);
        ASSERT_EQ(notices.count(), 1u);
        if (!c.text.empty()) {
            EXPECT_EQ(notices.last().text, c.text);
        }
    }
}

TEST(FrameListLoadTest, APictureBecomesOneTransparentFrameKeyedByItsTopLeftPixel) {
    TempDir dir;
    // Six rows of five pixels, all colour 9 except the one at column 3, row 2. The top-left 9
    // becomes the transparent colour, leaving that one pixel to be drawn.
    Picture picture(6, std::vector<uint32_t>(5, 9));
    picture[2][3] = 4;
    const std::string name = dir.Write("ball.bmp", SimpleBMP(picture, 8, GreyColors()));
    jImageBitmap list(name.c_str());
    ASSERT_EQ(list.imageInfo->frames, 1);
    EXPECT_EQ(list.frameInfo->width, 5);
    EXPECT_EQ(list.frameInfo->height, 6);
    EXPECT_EQ(list.frameInfo->transparent, 1);
    EXPECT_EQ(list.madeTransparent, 1);
    EXPECT_EQ(list.frameInfo->transparentColor & 0xFF, 9u);  // an index in the low byte
    Target target(5, 6, 0xEE);
    list.SetBitmap(&target.bitmap);
    list.ReadFrame(0, 0, nullptr);
    list.SetBitmap(nullptr);
    EXPECT_EQ(target.At(3, 2), 4);
    EXPECT_EQ(target.At(0, 0), 0xEE);  // transparent
}

// Frames with colour tables of their own come to share one holding every colour they use.
TEST(FrameListLoadTest, FramesWithTablesOfTheirOwnShareOne) {
    GifPicture fixture;
    fixture.width = 4;
    fixture.height = 2;
    fixture.globalColors = {0x000000, 0xFF0000};
    const uint32_t shown[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        GifFrame f;
        f.width = 4;
        f.height = 2;
        // Index 1 everywhere except column 2 of row 1, which is index 0: both colours of each
        // frame's table are in use and have to survive the merge.
        f.pixels = {1, 1, 1, 1, 1, 1, 0, 1};
        if (i > 0) f.localColors = {0x101010, shown[i]};
        fixture.frames.push_back(f);
    }
    TempDir dir;
    jImageBitmap list(dir.Write("lights.gif", EncodeGIF(fixture)).c_str());
    ASSERT_EQ(list.imageInfo->frames, 3);
    const RGBQUAD* table = list.firstNode->bitmap->colorTable;
    for (long i = 0; i < 3; ++i) {
        list.SeekFrame(i, jSeekStart);
        const jBitmap& b = *list.currentNode->bitmap;
        // Equal contents are enough; the frames need not point at the same table. It must hold
        // red, green, blue, black and 0x101010, more than any one of the file's tables.
        EXPECT_EQ(std::memcmp(b.colorTable, table, 256 * sizeof(RGBQUAD)), 0) << i;
        // Looked up through the table, because merging may give a colour another index. The first
        // pixel shows the frame's bright colour and column 2 of row 1 its dark one.
        const RGBQUAD& c = b.colorTable[b.topRow[0]];
        EXPECT_EQ(uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue, shown[i]) << i;
        const RGBQUAD& d = b.colorTable[b.topRow[b.rowStep + 2]];
        EXPECT_EQ(uint32_t(d.rgbRed) << 16 | uint32_t(d.rgbGreen) << 8 | d.rgbBlue, i == 0 ? 0u : 0x101010u) << i;
    }
}

// A true-colour picture brings no colours: its frame gets colours made for its own.
TEST(FrameListLoadTest, ATrueColourPictureIsDrawnInColoursOfItsOwn) {
    const uint32_t colours[] = {0x123456, 0xA0B0C0, 0xF01020, 0x20F040, 0x8080F0};
    // Five distinct colours fit easily in 256 entries, so each must come back exactly, not as a
    // near match.
    Picture picture(8, std::vector<uint32_t>(10));
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 10; ++x) picture[y][x] = colours[(x + 2 * y) % 5];
    TempDir dir;
    const std::string name = dir.Write("photo.bmp", SimpleBMP(picture, 24, {}));
    jImageBitmap list(name.c_str());
    ASSERT_EQ(list.imageInfo->frames, 1);
    const jBitmap& frame = *list.currentNode->bitmap;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // Which index a colour gets is left open; only the colour found through the table is
            // compared.
            const RGBQUAD& c = frame.colorTable[frame.topRow[y * frame.rowStep + x]];
            const uint32_t rgb = uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
            ASSERT_EQ(rgb, picture[size_t(y)][size_t(x)]) << x << "," << y;
        }
    EXPECT_EQ(list.frameInfo->transparentColor & 0xFF, frame.topRow[0]);  // keyed by its top-left pixel as drawn
}

// The further names of a format (after the factory's own) are taken too.
TEST(FrameListLoadTest, FurtherNamesOfAFormatAreTaken) {
    TempDir dir;
    Picture picture(3, std::vector<uint32_t>(4, 6));
    NoticeRecorder notices;
    // The extension is in capitals, so the match must ignore case as well as know the further
    // name.
    jImageBitmap list(dir.Write("icon.DIB", SimpleBMP(picture, 8, GreyColors())).c_str());
    EXPECT_EQ(list.imageInfo->frames, 1);
    EXPECT_EQ(list.frameInfo->width, 4);
    EXPECT_EQ(notices.count(), 0u);
}

TEST(FrameListLoadTest, ATypeNamesTheFormatWhenTheNameDoesNot) {
    TempDir dir;
    const std::vector<uint8_t> gif = EncodeGIF(ThreeFrames());
    const std::string name = dir.Write("walk.bin", gif);
    // The type may be a bare extension in either case or a whole file name, of which the extension
    // counts.
    for (const char* type : {"GIF", "gif", "x.gif"}) {
        SCOPED_TRACE(type);
        NoticeRecorder notices;
        jImageBitmap list;
        list.Load(name.c_str(), type);
        EXPECT_EQ(list.imageInfo->frames, 3);
        EXPECT_EQ(notices.count(), 0u);
    }
    NoticeRecorder notices;
    jImageBitmap list;
    // Without a type the name decides, and its extension is known to no format, although the
    // contents are a valid GIF.
    list.Load(name.c_str(), nullptr);
    EXPECT_EQ(notices.texts(), (std::vector<std::string>{"File type error:" + name}));
}

// A FLIC frame with no chunks changes nothing: it is a frame all the same, showing the picture
// it leaves.
TEST(FrameListLoadTest, AnAnimationFrameThatChangesNothingIsKept) {
    const int w = 8, h = 4;
    std::vector<uint8_t> first(w * h), second(w * h);
    for (int i = 0; i < w * h; ++i) {
        first[size_t(i)] = uint8_t(i % 5);
        // Differs from the first picture only where that has 0, which becomes 7, so the delta
        // chunk has real changes to carry.
        second[size_t(i)] = uint8_t(i % 5 == 0 ? 7 : i % 5);
    }
    std::vector<uint32_t> colors(256);
    for (int i = 0; i < 256; ++i) colors[size_t(i)] = uint32_t(i * 0x010101);
    FlicAnimation fixture;
    fixture.width = w;
    fixture.height = h;
    fixture.speed = 70;
    fixture.frameCount = 3;  // no ring frame
    // The first frame brings the colours and the full picture, the second has no chunks, and the
    // third holds the differences from the first picture, which still stands after the empty
    // frame.
    fixture.frames = {{ColorChunk(colors, false), ByteRunChunk(first, w, h)}, {}, {DeltaFLCChunk(first, second, w, h)}};
    TempDir dir;
    const std::string name = dir.Write("still.flc", EncodeFLIC(fixture));
    NoticeRecorder notices;
    jImageBitmap list(name.c_str());
    EXPECT_EQ(notices.count(), 0u);
    ASSERT_EQ(list.imageInfo->frames, 3);
    // Turns the flat pixel array into rows, so that it compares with Part: index 11 goes to row 1,
    // column 3.
    const auto rows = [&](const std::vector<uint8_t>& p) {
        Picture out(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(w)));
        for (int i = 0; i < w * h; ++i) out[size_t(i / w)][size_t(i % w)] = p[size_t(i)];
        return out;
    };
    for (long i = 0; i < 3; ++i) {
        list.SeekFrame(i, jSeekStart);
        EXPECT_EQ(list.frameInfo->frameTime, 70);
        EXPECT_EQ(Part(*list.currentNode->bitmap, list.currentNode->source), rows(i < 2 ? first : second)) << i;
    }
    // From 0 to 1 is a step, so the frame's own rectangle is reported. It is the whole frame
    // although nothing changed: an empty changed rectangle would be refused by InsertFrame and the
    // frame lost.
    list.SeekFrame(0, jSeekStart);
    list.SeekFrame(1, jSeekStart);
    EXPECT_EQ(list.frameInfo->changed, (RECT{0, 0, int16_t(w), int16_t(h)}));
}

}  // namespace
