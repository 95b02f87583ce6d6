// The GIF reader: pictures and animations written here (and by ImageMagick and gifsicle) decode
// to the screens giflib's frames compose to; records, seeking, clipping; hostile files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "gif_reference.h"
#include "platform/gif_writer.h"
#include "image/image_gif.h"
#include "image_files.h"
#include "independent_decode.h"
#include "reader_suite.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// Keeps a file's bytes next to the image opened on them. The member order matters: bytes is
// declared before image, so it is built first and destroyed last, and the memory outlives the
// image that was opened on it. Opening reads no header here; the tests call ReadHeader themselves.
struct Reader {
    explicit Reader(std::vector<uint8_t> file) : bytes(std::move(file)) { ok = OpenMemory(image, bytes); }
    Bytes bytes;
    jImageGIF image;
    bool ok;
};

// Makes n repeatable 0xRRGGBB colours from a linear congruential generator whose unsigned
// arithmetic wraps at 32 bits. The same seed gives the same sequence, so Palette(4) equals the
// first four entries of Palette(64); pass another seed when a local table must differ from the
// global one.
std::vector<uint32_t> Palette(int n, uint32_t seed = 7) {
    std::vector<uint32_t> colors;
    uint32_t s = seed;
    for (int i = 0; i < n; ++i) {
        // The low bits of such a generator repeat after short periods, so the colour is taken from
        // bits 8 to 31.
        s = s * 1103515245u + 12345u;
        colors.push_back((s >> 8) & 0xFFFFFF);
    }
    return colors;
}

// Makes repeatable palette indexes below `colors`, which must lie between 1 and 256 when there are
// pixels. Asking for one colour fewer than the table holds leaves its last index free to mean
// transparent. A width or height of 0 gives an empty vector.
std::vector<uint8_t> Pixels(int width, int height, int colors, uint32_t seed = 1) {
    std::vector<uint8_t> p(size_t(width) * size_t(height));
    uint32_t s = seed;
    for (size_t i = 0; i < p.size(); ++i) {
        // The generator steps for each pixel, used or not, so the noise depends on position and
        // seed alone. Pixels 0 to 6 are noise, 7 to 12 hold 0 and 13 to 20 hold 1; then seven
        // pixels of noise follow again.
        s = s * 1103515245u + 12345u;
        // Runs and noise, so that the code table fills, grows and is cleared.
        p[i] = (i / 7) % 3 == 0 ? uint8_t((s >> 16) % unsigned(colors)) : uint8_t((i / 13) % unsigned(colors));
    }
    return p;
}

// A frame with generated pixels and a delay of 4 hundredths (40 ms). Its transparency, disposal,
// interlacing and local table stay at the defaults of GifFrame, so replacing a frame of a fixture
// by a new one also drops those settings.
GifFrame Frame(int left, int top, int width, int height, int colors, uint32_t seed) {
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.pixels = Pixels(width, height, colors, seed);
    f.delay = 4;
    return f;
}

// The screens that giflib's frames compose to.
std::vector<std::vector<int64_t>> GiflibScreens(const std::vector<uint8_t>& file, GifMovie* movie = nullptr) {
    GifMovie m;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one
    // to return. A refused file therefore fails the test, yet composition still runs on whatever
    // was decoded.
    EXPECT_TRUE(DecodeWithGiflib(file, m));
    if (movie) *movie = m;
    return Compose(m);
}

// Optimised animations: small frames over a full first one, transparent pixels keeping what
// lies below, each disposal method.
GifPicture Animation(int disposal) {
    // Six frames on a 40 x 30 screen with 64 global colours. `disposal` applies to frames 1 to 5;
    // frame 0 is kept in place. Many tests count on these sizes, on the six frames and on indexes
    // 0 to 62 being the ones the generator uses.
    GifPicture fixture;
    fixture.width = 40;
    fixture.height = 30;
    fixture.globalColors = Palette(64);
    fixture.background = 5;
    fixture.frames.push_back(Frame(0, 0, 40, 30, 63, 1));
    fixture.frames[0].disposal = 1;
    for (int i = 1; i < 6; ++i) {
        // The frames walk down and to the right and stay on the screen: the last one, at (15, 10),
        // ends before column 32 and row 21. Neighbours overlap, so a wrong disposal shows up in
        // the frame that follows.
        GifFrame f = Frame(3 * i, 2 * i, 17, 11, 63, uint32_t(i + 10));
        for (size_t p = 0; p < f.pixels.size(); p += 3) f.pixels[p] = 63;  // kept from below
        f.transparent = 63;
        f.disposal = disposal;
        fixture.frames.push_back(f);
    }
    return fixture;
}

// Checks the header records and the raw indexes of a one-frame file, then the composed colours.
// Without a control block or a loop count the picture is opaque and loops is -1; bitCount is 8
// although the table has just 32 colours.
TEST(GifReader, AStillPictureAndItsRecords) {
    GifPicture fixture;
    fixture.width = 23;
    fixture.height = 17;
    fixture.globalColors = Palette(32);
    fixture.frames.push_back(Frame(0, 0, 23, 17, 32, 3));
    fixture.frames[0].control = false;
    Reader r(EncodeGIF(fixture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    const jImageInfo& i = *r.image.imageInfo;
    const jFrameInfo& f = *r.image.frameInfo;
    EXPECT_EQ(i.frames, 1);  // the trailer follows frame 0
    EXPECT_EQ(i.width, 23);
    EXPECT_EQ(i.height, 17);
    EXPECT_EQ(i.loops, -1);
    EXPECT_EQ(f.frame, 0);
    EXPECT_EQ(f.bitCount, 8);
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.paletteChanged, 1);
    EXPECT_EQ(f.transparent, 0);
    EXPECT_EQ(f.changed.right, 23);
    EXPECT_EQ(f.changed.bottom, 17);
    ASSERT_NE(f.palette, nullptr);
    // The table is written as 0xRRGGBB, so red is what remains after a shift by 16. Entry 31 is
    // the last one of the 32, which a table read too short would miss.
    EXPECT_EQ(f.palette[31].rgbRed, fixture.globalColors[31] >> 16);
    EXPECT_TRUE(r.image.HasObjectID("IGIF"));

    Target t(23, 17);
    r.image.SetBitmap(&t.bitmap);
    EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_EQ(t.At(x, y), fixture.frames[0].pixels[size_t(y * 23 + x)]) << x << "," << y;
    // The target is declared after the reader and so is destroyed first. Detaching it keeps the
    // image from holding a pointer to a bitmap that is gone; the other tests do the same.
    r.image.SetBitmap(nullptr);
    ExpectFramesMatch(r.bytes, GiflibScreens(r.bytes));
}

TEST(GifReader, AnInterlacedImageFillsItsRowsPassByPass) {
    // Line k of the data holds the value k: row r of the picture tells which line filled it.
    const int width = 5;
    // Sixteen rows use all four passes. The small heights leave passes empty: with 1 row just the
    // first pass has anything, with 3 rows the order is 0, 2, 1, and with 5 it is 0, 4, 2, 1, 3.
    for (int height : {16, 1, 2, 3, 5, 9}) {
        SCOPED_TRACE(height);
        std::vector<uint8_t> lines;
        for (int k = 0; k < height; ++k) lines.insert(lines.end(), size_t(width), uint8_t(k));
        // The file is written by hand so that the rows do not pass through InterlaceRows, which
        // the end of this test checks separately. 0x87 announces a global table of 256 colours;
        // sizes are little-endian 16-bit numbers.
        std::vector<uint8_t> file = {'G', 'I', 'F', '8', '7', 'a', width, 0, uint8_t(height), 0, 0x87, 0, 0};
        for (int c = 0; c < 256; ++c) file.insert(file.end(), {uint8_t(c), uint8_t(c), uint8_t(c)});
        // The descriptor places the image at (0, 0); 0x40 is its interlace flag, and the closing 8
        // is the minimum code size for 256 indexes.
        file.insert(file.end(), {0x2C, 0, 0, 0, 0, width, 0, uint8_t(height), 0, 0x40, 8});
        AppendSubBlocks(file, EncodeLZW(lines.data(), lines.size(), 8));
        file.push_back(0x3B);
        Reader r(file);
        ASSERT_EQ(r.image.ReadHeader(), 1);
        Target t(width, height);
        r.image.SetBitmap(&t.bitmap);
        r.image.ReadFrame(0, 0, nullptr);
        std::vector<int> order;
        for (int y = 0; y < height; ++y) order.push_back(t.At(0, y));
        std::vector<int> expected(static_cast<size_t>(height));
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        int k = 0;
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < height; y += step[pass]) expected[size_t(y)] = k++;
        EXPECT_EQ(order, expected);
        r.image.SetBitmap(nullptr);
    }
    // Rows 0, 8, 4, 12, 2, 6, 10, 14, 1, 3, ... for 16 lines.
    const int expected16[] = {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
    std::vector<uint8_t> picture(16);
    // Puts value k into the row that data line k fills. Bringing the rows into file order must
    // then yield 0 to 15 in sequence, which ties the writer's helper to the same row order as the
    // reader.
    for (int k = 0; k < 16; ++k) picture[size_t(expected16[k])] = uint8_t(k);
    EXPECT_EQ(InterlaceRows(picture, 1, 16), std::vector<uint8_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// Frame 0 uses the global table, frame 1 its own of 4 colours, frame 2 the global one again. The
// palette is compared by pointer, so the test tells which table is in use and not merely that the
// colours agree.
TEST(GifReader, LocalTablesComeAndGo) {
    GifPicture fixture;
    fixture.width = 12;
    fixture.height = 8;
    fixture.globalColors = Palette(16, 1);
    fixture.frames.push_back(Frame(0, 0, 12, 8, 16, 1));
    fixture.frames.push_back(Frame(0, 0, 12, 8, 4, 2));
    fixture.frames[1].localColors = Palette(4, 99);
    fixture.frames.push_back(Frame(0, 0, 12, 8, 16, 3));
    Reader r(EncodeGIF(fixture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    // A reference is enough for the whole test: seeking updates this same record, and the later
    // checks read the new values through it.
    const jFrameInfo& f = *r.image.frameInfo;
    EXPECT_EQ(f.palette, r.image.globalColors);
    ASSERT_EQ(r.image.SeekFrame(1, jSeekStart), 1);
    EXPECT_EQ(f.palette, r.image.localColors);
    EXPECT_EQ(f.paletteChanged, 1);
    EXPECT_EQ(f.palette[3].rgbGreen, (fixture.frames[1].localColors[3] >> 8) & 0xFF);
    Target t(12, 8);
    r.image.SetBitmap(&t.bitmap);
    r.image.ReadFrame(0, 0, nullptr);
    EXPECT_EQ(f.paletteChanged, 0);  // drawing takes the news
    ASSERT_EQ(r.image.SeekFrame(2, jSeekStart), 2);
    EXPECT_EQ(f.palette, r.image.globalColors);
    // Returning to the global table counts as a change too, though that table was announced
    // before: whoever shows the frames still has frame 1's colours set.
    EXPECT_EQ(f.paletteChanged, 1);
    r.image.SetBitmap(nullptr);
    ExpectFramesMatch(r.bytes, GiflibScreens(r.bytes));
}

TEST(GifReader, LoopCountsDelaysAndSkippedExtensions) {
    struct Case {
        int loops;
        int16_t expected;
    };
    // A count of -1 writes no loop record and reads back as -1, while 0 is a count of its own. The
    // record is a signed 16-bit number, so 40000 must end at 32767 and not wrap to a negative
    // count.
    for (Case c : {Case{-1, -1}, Case{0, 0}, Case{3, 3}, Case{40000, 32767}}) {
        GifPicture fixture = Animation(1);
        fixture.loops = c.loops;
        Reader r(EncodeGIF(fixture));
        ASSERT_EQ(r.image.ReadHeader(), 1);
        EXPECT_EQ(r.image.imageInfo->loops, c.expected) << c.loops;
    }
    // Frames without a delay of their own (none, 0 or 1 hundredth) last 100 ms, as browsers
    // show them; the others their own delay.
    GifPicture fixture = Animation(1);
    fixture.frames[0].delay = 5;
    fixture.frames[1].delay = 0;
    fixture.frames[2].delay = 12;
    // Without a control block the delay of 12 never reaches the file, so this frame is expected to
    // last 100 ms and not 120.
    fixture.frames[2].control = false;
    fixture.frames[3].delay = 1;
    fixture.frames[4].delay = 2;
    Reader r(EncodeGIF(fixture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    // Hundredths become milliseconds: 5 gives 50 and 2 gives 20, while 0, 1 and no delay give 100.
    // Frame 5 keeps the fixture's 4, hence 40. Frame 0 is visited again at the end to see that its
    // time returns after a seek backwards.
    for (auto [frame, time] : {std::pair{0, 50}, {1, 100}, {2, 100}, {3, 100}, {4, 20}, {5, 40}, {0, 50}}) {
        r.image.SeekFrame(frame, jSeekStart);
        EXPECT_EQ(r.image.frameInfo->frameTime, time) << "frame " << frame;
    }

    // Comments and plain text change nothing.
    std::vector<uint8_t> plain = EncodeGIF(fixture);
    fixture.comment = "made for the reader's tests";
    std::vector<uint8_t> commented = EncodeGIF(fixture);
    // A plain text extension: introducer and label, a block of 12 bytes with the grid and colours,
    // a block of 4 characters, and the terminator. Both kinds of block must be stepped over by
    // their lengths.
    const std::vector<uint8_t> text = {0x21, 0x01, 12, 0, 0, 0, 0, 10, 0, 10, 0, 8, 8, 1, 0, 4, 'a', 'b', 'c', 'd', 0};
    commented.insert(commented.end() - 1, text.begin(), text.end());  // before the trailer
    // The reference comes from the file without the extra blocks, so any influence they had on the
    // pixels would show as a mismatch.
    const auto screens = GiflibScreens(plain);
    ExpectFramesMatch(commented, screens);
}

// GIF stores no frame count, so the number is known once the trailer has been met behind the last
// frame. Until then it reads UnknownFrames, even with frame 8 of 0 to 9 already decoded.
TEST(GifReader, TheFrameCountIsLearnedFromTheTrailer) {
    GifPicture fixture = Animation(1);
    // Copies of frames 1 to 4 are appended to the six frames, which makes ten.
    for (int i = 0; i < 4; ++i) fixture.frames.push_back(fixture.frames[1 + size_t(i)]);
    ASSERT_EQ(fixture.frames.size(), 10u);
    Reader r(EncodeGIF(fixture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    EXPECT_EQ(r.image.imageInfo->frames, jImageGIF::UnknownFrames);
    for (int f = 1; f < 9; ++f) ASSERT_EQ(r.image.SeekFrame(f, jSeekStart), f);
    EXPECT_EQ(r.image.imageInfo->frames, jImageGIF::UnknownFrames);
    ASSERT_EQ(r.image.SeekFrame(9, jSeekStart), 9);
    EXPECT_EQ(r.image.imageInfo->frames, 10);
    // Seeking past the end stops at the last frame there is.
    Reader far(EncodeGIF(fixture));
    ASSERT_EQ(far.image.ReadHeader(), 1);
    EXPECT_EQ(far.image.SeekFrame(500, jSeekStart), 9);
    EXPECT_EQ(far.image.imageInfo->frames, 10);
    // A seek from the end counts backwards from the number of frames: 10 - 2 = 8. The next seek is
    // relative to that one: 8 - 3 = 5.
    EXPECT_EQ(far.image.SeekFrame(2, jSeekEnd), 8);
    EXPECT_EQ(far.image.SeekFrame(-3, jSeekCurrent), 5);
}

TEST(GifReader, EveryDisposalComposesAsGiflibsFramesDo) {
    // The four methods are 0 unspecified, 1 keep, 2 clear the frame's area and 3 restore what was
    // there before. Each runs over a first frame with holes and over a solid one, since the two
    // differ in what a cleared area shows.
    for (int disposal : {0, 1, 2, 3}) {
        SCOPED_TRACE(disposal);
        GifPicture fixture = Animation(disposal);
        // A transparent first frame: cleared areas show the stage.
        for (size_t p = 0; p < fixture.frames[0].pixels.size(); p += 5) fixture.frames[0].pixels[p] = 63;
        fixture.frames[0].transparent = 63;
        std::vector<uint8_t> file = EncodeGIF(fixture);
        ExpectFramesMatch(file, GiflibScreens(file));
        // And an opaque one: cleared areas take the screen's background.
        fixture.frames[0].transparent = -1;
        // The file must be encoded anew, as the fixture has changed. The pixels of index 63 in
        // frame 0, holes a moment ago, are now drawn as an ordinary colour.
        file = EncodeGIF(fixture);
        ExpectFramesMatch(file, GiflibScreens(file));
    }
}

// The image has one transparent colour for its whole run, taken from frame 0, because whoever
// draws the canvas keys on a single index. The indexes of later frames say which pixels to leave
// alone and must not replace it.
TEST(GifReader, TheFirstFramesTransparentIndexIsTheImagesColour) {
    GifPicture fixture = Animation(2);
    fixture.frames[0].transparent = 9;
    fixture.frames[2].transparent = 20;  // marks kept pixels only
    Reader r(EncodeGIF(fixture));
    NoticeRecorder notices;
    ASSERT_EQ(r.image.ReadHeader(), 1);
    const jFrameInfo& f = *r.image.frameInfo;
    EXPECT_EQ(f.transparent, 1);
    EXPECT_EQ(f.transparentColor, 9u);
    EXPECT_FALSE(r.image.imageInfo->flags & jImageAutoColor);
    // Bit 1 of the canvas flags goes with transparency; bit 2, tested further down, goes with
    // translation.
    EXPECT_EQ(r.image.canvas->flags & 1, 1);
    // Frame 4 lies beyond frame 2, whose own index is 20, so decoding has passed the frame that
    // could have changed the colour.
    r.image.SeekFrame(4, jSeekStart);
    EXPECT_EQ(f.transparentColor, 9u);
    // Without any transparent index the automatic colour is the top-left pixel, and the image
    // stays opaque.
    fixture.frames[0].transparent = -1;
    Reader opaque(EncodeGIF(fixture));
    ASSERT_EQ(opaque.image.ReadHeader(), 1);
    EXPECT_EQ(opaque.image.frameInfo->transparent, 0);
    EXPECT_EQ(opaque.image.frameInfo->transparentColor, fixture.frames[0].pixels[0]);
    EXPECT_EQ(notices.count(), 0u);
}

// A frame is drawn over what the earlier ones left, so a jump must give the same canvas as playing
// in order. One image plays straight through to record the screens, a second jumps about and is
// compared with them.
TEST(GifReader, SeekingBackAndForthShowsWhatDecodingInOrderShows) {
    GifPicture fixture = Animation(3);
    // Frames 1, 2, 4 and 5 restore what was below them and frame 3 clears its area, so a jump has
    // to replay both kinds. Frame 4 brings its own table, so the colours shown must follow the
    // seek as well.
    fixture.frames[3].disposal = 2;
    fixture.frames[4].localColors = Palette(64, 5);
    Reader inOrder(EncodeGIF(fixture)), r(EncodeGIF(fixture));
    ASSERT_EQ(inOrder.image.ReadHeader(), 1);
    std::vector<std::vector<int64_t>> screens;
    for (long f = 0; f < 6; ++f) {
        inOrder.image.SetFrameAdvance(1);
        screens.push_back(Shown(inOrder.image));  // draws frame f, and steps to the next
    }
    // The sixth draw also asked for a step, but there is no frame after 5, so the last one stays
    // decoded.
    EXPECT_EQ(inOrder.image.decodedFrame, 5);
    ASSERT_EQ(r.image.ReadHeader(), 1);
    // The order holds long jumps forward and back, a seek to the frame already shown (2 after 2)
    // and returns to frame 0.
    for (long f : {5L, 2L, 2L, 0L, 4L, 1L, 5L, 3L, 0L, 5L}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(r.image.SeekFrame(f, jSeekStart), f);
        EXPECT_EQ(r.image.frameInfo->frame, f);
        // Checked before anything is drawn: seeking itself has to bring the canvas to the frame,
        // not the later ReadFrame.
        EXPECT_EQ(r.image.decodedFrame, f);
        EXPECT_EQ(Shown(r.image), screens[size_t(f)]);
    }
}

// With an advance of 1, ReadFrame returns the number of the frame it drew and then steps. Six
// calls give 0 to 5; the seventh draws 5 again and does not wrap to 0.
TEST(GifReader, FrameAdvanceStepsAndStopsAtTheLastFrame) {
    Reader r(EncodeGIF(Animation(1)));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    r.image.SetFrameAdvance(1);
    Target t(40, 30);
    r.image.SetBitmap(&t.bitmap);
    for (long f = 0; f < 6; ++f) EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), f);
    EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), 5);
    EXPECT_EQ(r.image.frameInfo->frame, 5);
    r.image.SetBitmap(nullptr);
}

TEST(GifReader, ANullClipDrawsTheFrameWhereItIsPlacedWithinTheTarget) {
    GifPicture fixture = Animation(1);
    Reader r(EncodeGIF(fixture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    Target small(10, 6), other(60, 50);
    r.image.SetBitmap(&small.bitmap);
    // Placed at (-3, -2), target pixel (0, 0) shows canvas pixel (3, 2), which is index 2 * 40 + 3
    // = 83. The target's last pixel (9, 5) shows (12, 7), index 292.
    EXPECT_EQ(r.image.ReadFrame(-3, -2, nullptr), 0);  // the canvas is larger than the target
    EXPECT_EQ(small.At(0, 0), fixture.frames[0].pixels[size_t(2 * 40 + 3)]);
    EXPECT_EQ(small.At(9, 5), fixture.frames[0].pixels[size_t(7 * 40 + 12)]);
    r.image.SetBitmap(&other.bitmap);
    r.image.ReadFrame(15, 12, nullptr);
    // 0xEE is what a target pixel holds before anything is drawn there. The canvas covers columns
    // 15 to 54 and rows 12 to 41, so the pixels just outside two of its corners must still hold
    // it.
    EXPECT_EQ(other.At(14, 12), 0xEE);
    EXPECT_EQ(other.At(15, 12), fixture.frames[0].pixels[0]);
    EXPECT_EQ(other.At(54, 41), fixture.frames[0].pixels[size_t(29 * 40 + 39)]);
    EXPECT_EQ(other.At(55, 42), 0xEE);
    r.image.SetBitmap(nullptr);
}

// Image rectangles may lie partly or wholly off the logical screen. The pixel data still has to be
// read in the frame's full width so that rows stay aligned, while just the part on the screen is
// stored.
TEST(GifReader, FramesReachingOutsideTheScreenDrawOnlyWhatIsOnIt) {
    GifPicture fixture = Animation(1);
    // Of these 20 x 9 pixels, 10 columns and 5 rows fall on the 40 x 30 screen.
    fixture.frames[1] = Frame(30, 25, 20, 9, 63, 5);      // over the right and bottom edges
    fixture.frames[2] = Frame(60, 2, 10, 10, 63, 6);      // wholly right of the screen
    fixture.frames[3] = Frame(2, 2, 0, 9, 63, 7);         // no columns
    fixture.frames[3].disposal = 3;                       // and nothing of them to keep
    fixture.frames[4] = Frame(1, 1, 3, 0, 63, 8);         // no rows
    fixture.frames[4].disposal = 3;
    // Just row 29 and 40 of the 300 columns are visible. With interlacing, that row is the first
    // in the data and nearly all that follows lands below the screen.
    fixture.frames[5] = Frame(0, 29, 300, 200, 63, 9);    // far larger than the screen
    fixture.frames[5].interlaced = true;
    // giflib refuses images without pixels: the screens come from the frames as written.
    GifMovie movie;
    // Built by hand from the fixture. The interlace flag need not be carried over, since the
    // fixture's pixels are stored top row first, as a layer expects them.
    movie.width = fixture.width;
    movie.height = fixture.height;
    for (const GifFrame& f : fixture.frames)
        movie.layers.push_back(GifLayer{f.left, f.top, f.width, f.height, f.pixels, fixture.globalColors, f.transparent, f.disposal, f.delay});
    ExpectFramesMatch(EncodeGIF(fixture), Compose(movie));
    // Takes out frames 3 and 4, the two without pixels, so that giflib accepts the rest and can
    // confirm the hand-made reference for the other odd rectangles.
    fixture.frames.erase(fixture.frames.begin() + 3, fixture.frames.begin() + 5);
    std::vector<uint8_t> file = EncodeGIF(fixture);
    ExpectFramesMatch(file, GiflibScreens(file));
}

// A frame is finished once its pixels are filled, with or without an end code, and whatever
// sub-blocks remain must be skipped up to the terminator. Two frames are used because a wrong stop
// would make the second one unreadable.
TEST(GifReader, DataWithoutEndCodeOrPastIt) {
    GifPicture fixture;
    fixture.width = 9;
    fixture.height = 4;
    fixture.globalColors = Palette(4);
    fixture.frames.push_back(Frame(0, 0, 9, 4, 4, 2));
    fixture.frames.push_back(Frame(0, 0, 9, 4, 4, 3));
    const std::vector<uint8_t> good = EncodeGIF(fixture);
    const auto screens = GiflibScreens(good);

    // The codes of both frames as they are written, and without their end code: 9 × 4 roots of
    // 3 bits after a clear code, no table growth that matters, then the end code.
    auto rawFrame = [&](const GifFrame& f, bool endCode, const std::vector<uint8_t>& extraBlocks) {
        std::vector<uint8_t> out = {0x2C, 0, 0, 0, 0, 9, 0, 4, 0, 0, 2};
        std::vector<uint8_t> codes;
        uint32_t bits = 0;
        int count = 0;
        // GIF packs codes from the lowest bit upwards. Code 4 followed by 1 leaves 4 + (1 << 3) =
        // 12 in `bits`; whole bytes are moved out as soon as 8 bits are there.
        auto put = [&](unsigned code) {
            bits |= code << count;
            count += 3;
            while (count >= 8) codes.push_back(uint8_t(bits)), bits >>= 8, count -= 8;
        };
        // A clear before every code keeps the width at 3 bits.
        for (uint8_t p : f.pixels) put(4), put(p);
        if (endCode) put(5);
        if (count) codes.push_back(uint8_t(bits));
        // Sub-blocks of 10 bytes, so codes run across the boundaries: 3-bit codes do not end
        // evenly after 80 bits.
        for (size_t at = 0; at < codes.size(); at += 10) {
            const size_t n = std::min<size_t>(10, codes.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), codes.begin() + ptrdiff_t(at), codes.begin() + ptrdiff_t(at + n));
        }
        out.insert(out.end(), extraBlocks.begin(), extraBlocks.end());
        out.push_back(0);
        return out;
    };
    // Header (13 bytes) and global table (4 colours of 3 bytes) of the regular file; the frames
    // written above follow directly.
    std::vector<uint8_t> head(good.begin(), good.begin() + 13 + 12);
    // The extra bytes are two sub-blocks, of 3 bytes and of 1. The first holds the values that
    // introduce an extension, an image and the trailer, so a reader that searches for the next
    // block instead of following the lengths would be led astray.
    for (bool endCode : {true, false})
        for (const std::vector<uint8_t>& extra : {std::vector<uint8_t>{}, std::vector<uint8_t>{3, 0x21, 0x2C, 0x3B, 1, 0}}) {
            SCOPED_TRACE(testing::Message() << endCode << " " << extra.size());
            std::vector<uint8_t> file = head;
            for (const GifFrame& f : fixture.frames) {
                const auto frame = rawFrame(f, endCode, extra);
                file.insert(file.end(), frame.begin(), frame.end());
            }
            file.push_back(0x3B);
            ExpectFramesMatch(file, screens);
        }
}

// Frame 1 runs out of data before its pixels are complete. Its decoded part is shown with one
// notice, and because the terminator is intact, frame 2 is found in its place and decoded in full.
TEST(GifReader, AnEarlyTerminatorEndsTheFrameAndTheNextOneFollows) {
    GifPicture fixture;
    fixture.width = 30;
    fixture.height = 20;
    fixture.globalColors = Palette(256);
    for (uint32_t f = 0; f < 3; ++f) fixture.frames.push_back(Frame(0, 0, 30, 20, 256, f + 1));
    std::vector<uint8_t> file = EncodeGIF(fixture);
    // Frame 1's data keeps only its first sub-block before the terminator.
    size_t at = 13 + 3 * 256, images = 0;
    // Walks the blocks by their lengths. An extension has 2 bytes before its sub-blocks and an
    // image 11, as there are no local tables here. The walk stops at the first sub-block of the
    // second image.
    for (;;) {
        if (file[at] == 0x21) {
            at += 2;
            while (file[at]) at += file[at] + 1u;
            ++at;
            continue;
        }
        at += 11;  // the descriptor and the code size
        if (images++ == 1) break;
        while (file[at]) at += file[at] + 1u;
        ++at;
    }
    // `end` lies behind the first sub-block and `last` moves on to the terminator, whose length
    // byte is 0. Erasing from one to the other keeps that terminator.
    size_t end = at + file[at] + 1u;
    size_t last = end;
    while (file[last]) last += file[last] + 1u;
    // With a single sub-block there would be nothing to cut, and the test would pass without
    // testing anything.
    ASSERT_GT(last, end);
    file.erase(file.begin() + ptrdiff_t(end), file.begin() + ptrdiff_t(last));
    NoticeRecorder notices;
    Reader r(file);
    ASSERT_EQ(r.image.ReadHeader(), 1);
    Target t(30, 20);
    r.image.SetBitmap(&t.bitmap);
    r.image.SeekFrame(1, jSeekStart);
    r.image.ReadFrame(0, 0, nullptr);
    for (int x = 0; x < 30; ++x) EXPECT_EQ(t.At(x, 0), fixture.frames[1].pixels[size_t(x)]) << x;  // what its data held
    EXPECT_EQ(r.image.SeekFrame(2, jSeekStart), 2);
    r.image.ReadFrame(0, 0, nullptr);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(t.At(x, y), fixture.frames[2].pixels[size_t(y * 30 + x)]) << x << "," << y;
    EXPECT_EQ(r.image.imageInfo->frames, 3);
    EXPECT_EQ(notices.texts(), std::vector<std::string>{"File read error:MEMORY: its data ends early: shown as far as it goes"});
    r.image.SetBitmap(nullptr);
}

// After Close the object must be as good as new. If the number of the decoded frame or its canvas
// survived, the reopened image could show frame 3 where frame 0 is due.
TEST(GifReader, CloseForgetsTheDecodedFrame) {
    std::vector<uint8_t> file = EncodeGIF(Animation(1));
    const auto screens = GiflibScreens(file);
    jImageGIF image;
    ASSERT_TRUE(OpenMemory(image, file));
    ASSERT_EQ(image.ReadHeader(), 1);
    image.SeekFrame(3, jSeekStart);
    image.Close();
    EXPECT_EQ(image.imageInfo->frames, 0);
    EXPECT_EQ(image.decodedFrame, -1);
    EXPECT_EQ(image.canvas, nullptr);
    ASSERT_TRUE(OpenMemory(image, file));
    ASSERT_EQ(image.ReadHeader(), 1);
    EXPECT_EQ(image.frameInfo->frame, 0);
    // Drawn without a seek, so this is the frame that ReadHeader itself left current.
    EXPECT_EQ(Shown(image), screens[0]);
    image.Close();
}

// Frames are drawn as 8-bit indexes, so other bitmap depths are refused with one notice each. The
// operations this reader does not offer are refused the same way: direct video, writing a header
// and writing a frame each add one notice.
TEST(GifReader, TargetsOfOtherDepthsAreRefused) {
    Reader r(EncodeGIF(Animation(1)));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    for (int bits : {4, 24}) {
        NoticeRecorder notices;
        jBitmap other(8, 8, bits);
        EXPECT_EQ(r.image.SetBitmap(&other), 0);
        ASSERT_EQ(notices.count(), 1u);
        EXPECT_NE(notices.last().text.find("Bitmap wrong format"), std::string::npos);
        // `other` ends with this pass of the loop, so the image must not keep its address.
        r.image.SetBitmap(nullptr);
    }
    NoticeRecorder notices;
    r.image.SetVideoDirect(1);
    EXPECT_EQ(r.image.WriteHeader(), 0);
    EXPECT_EQ(r.image.WriteFrame(0, 0, nullptr), 0);
    ASSERT_EQ(notices.count(), 3u);
    EXPECT_NE(notices.notices()[0].text.find("SetVideoDirect()"), std::string::npos);
}

TEST(GifReader, TranslationAndTransparencyReachTheCanvas) {
    GifPicture fixture = Animation(1);
    Reader r(EncodeGIF(fixture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    r.image.SetTranslate(1);
    EXPECT_EQ(r.image.canvas->flags & 2, 2);
    EXPECT_EQ(r.image.frameInfo->paletteChanged, 0);
    Target t(40, 30);
    std::vector<RGBQUAD> reversed(256);
    // The target has the same colours in opposite order, so copying indexes unchanged would give
    // wrong colours. With a working translation, index p ends up at 255 - p or at another entry of
    // the same colour.
    for (int i = 0; i < 256; ++i) reversed[size_t(i)] = r.image.frameInfo->palette[255 - i];
    t.bitmap.SetColors(reversed.data(), 0, 256);
    r.image.SetBitmap(&t.bitmap);
    // The translation depends on both tables, so it is brought up to date after the target and its
    // colours are set and before the frame is drawn.
    r.image.ColorChange();
    EXPECT_EQ(r.image.translateActive, 1);
    r.image.ReadFrame(0, 0, nullptr);
    const RGBQUAD* palette = r.image.frameInfo->palette;
    for (int x = 0; x < 40; ++x) {
        const RGBQUAD want = palette[fixture.frames[0].pixels[size_t(x)]];
        const RGBQUAD got = reversed[t.At(x, 0)];
        // Compared by colour and not by index, since a palette may hold the same colour more than
        // once and either entry would be right.
        ASSERT_EQ(want.rgbRed << 16 | want.rgbGreen << 8 | want.rgbBlue, got.rgbRed << 16 | got.rgbGreen << 8 | got.rgbBlue) << x;
    }
    r.image.SetTranslate(0);
    r.image.SetTransparentColor(fixture.frames[0].pixels[0]);
    // Both bits are examined together: translation was switched off, so bit 2 must be gone, while
    // naming a transparent colour sets bit 1.
    EXPECT_EQ(r.image.canvas->flags & 3, 1);
    // A rectangle of one pixel, the top left one, whose index has just been made the transparent
    // colour.
    RECT corner{0, 0, 1, 1};
    EXPECT_EQ(r.image.IsTransparentColor(&corner), 1);
    r.image.SetBitmap(nullptr);
}

// Hostile files.

std::vector<uint8_t> SmallAnimation() {
    // A short file with many kinds of block: loop count, comment, control blocks, an interlaced
    // frame and a local table. It is kept small because the truncation test decodes it once for
    // each of its bytes.
    GifPicture fixture = Animation(3);
    fixture.width = 12;
    fixture.height = 9;
    fixture.loops = 0;
    fixture.comment = "x";
    for (GifFrame& f : fixture.frames) {
        f.width = std::min(f.width, 6);
        f.height = std::min(f.height, 5);
        // The offsets become at most 4 and 2, so with frames of at most 6 x 5 all of them fit on
        // the 12 x 9 screen.
        f.left %= 5;
        f.top %= 4;
        f.pixels.resize(size_t(f.width) * size_t(f.height));
    }
    fixture.frames[2].interlaced = true;
    fixture.frames[3].localColors = Palette(8, 3);
    // The local table has 8 colours, so indexes are cut to 0 to 7. The frame's transparent index
    // remains 63, which no longer occurs, so this frame has no see-through pixels.
    for (uint8_t& p : fixture.frames[3].pixels) p &= 7;
    return EncodeGIF(fixture);
}

// Every frame drawn, sought back and forth, then drawn again: what a sprite does.
void Exercise(jImageGIF& image) {
    // Return values are ignored on purpose: this also runs on images whose header failed, and the
    // callers judge by the notices and the state left behind. The loop asks for frames 0 to 7
    // although the fixtures have at most six, and one draw starts at negative coordinates.
    Target t(20, 15);
    image.SetBitmap(&t.bitmap);
    for (long f = 0; f < 8; ++f) {
        image.SeekFrame(f, jSeekStart);
        image.ReadFrame(2, 1, nullptr);
    }
    image.SeekFrame(1, jSeekStart);
    image.ReadFrame(-3, -4, nullptr);
    image.SeekFrame(0, jSeekEnd);
    image.ReadFrame(0, 0, nullptr);
    image.SetBitmap(nullptr);
}

// Cuts the file at each length from 0 to one byte short of complete. Whatever the cut hits, the
// reader must come back from all calls and complain at most once, even when it is played twice.
TEST(GifHostile, TruncatedAtEveryByte) {
    const std::vector<uint8_t> file = SmallAnimation();
    for (size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE(n);
        // The cut is a copy of its own, so the bytes behind it are really absent from the buffer
        // and not just outside the stated length.
        std::vector<uint8_t> cut(file.begin(), file.begin() + ptrdiff_t(n));
        NoticeRecorder notices;
        jImageGIF image;
        if (!image.Open(cut.data(), long(cut.size()))) continue;
        image.ReadHeader();
        Exercise(image);
        Exercise(image);
        EXPECT_LE(notices.count(), 1u) << testing::PrintToString(notices.texts());
        if (image.imageInfo->frames > 0 && image.imageInfo->frames != jImageGIF::UnknownFrames) {
            // Exercise finishes with a seek to the end, so once the count is known the current
            // frame must be the last one that could be read.
            EXPECT_EQ(image.frameInfo->frame, image.imageInfo->frames - 1);
        }
    }
}

// Minimum code sizes above the table's depth are valid while the first code still fits 12 bits:
// encoders of wide tables write 10 and 11, and they decode as libavcodec decodes them.
TEST(GifReader, WideMinimumCodeSizesAsLibavcodecShowsThem) {
    // With size 11 the clear code is 2048 and the codes start at 12 bits, the widest GIF allows;
    // with size 10 it is 1024 and they start at 11. The pixels still lie below 256, so the roots
    // above that go unused.
    const int width = 40, height = 30;
    const std::vector<uint32_t> colours = Palette(256);
    const std::vector<uint8_t> pixels = Pixels(width, height, 256, 7);
    for (int size : {8, 10, 11}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', width, 0, height, 0, 0xF7, 0, 0};
        for (uint32_t c : colours) file.insert(file.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        file.insert(file.end(), {0x2C, 0, 0, 0, 0, width, 0, height, 0, 0, uint8_t(size)});
        AppendSubBlocks(file, EncodeLZW(pixels.data(), pixels.size(), size));
        file.push_back(0x3B);
        Decoded reference;
        ASSERT_TRUE(DecodeWithAvcodec(AV_CODEC_ID_GIF, file.data(), file.size(), reference));
        NoticeRecorder notices;
        Reader r(file);
        ASSERT_EQ(r.image.ReadHeader(), 1);
        Target target(width, height);
        r.image.SetBitmap(&target.bitmap);
        ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
        r.image.SetBitmap(nullptr);
        std::vector<uint32_t> shown;
        // libavcodec delivers colours, so the indexes drawn are looked up in the table before the
        // comparison.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) shown.push_back(colours[target.At(x, y)]);
        EXPECT_EQ(shown, reference.rgb);
        EXPECT_EQ(notices.count(), 0u);
    }
}

// The smallest code size GIF knows is 2, and at 12 the clear code 4096 would no longer fit 12
// bits. A bad frame 0 makes the header fail; a bad frame 2 leaves a movie of the two frames before
// it.
TEST(GifHostile, CodeSizesOutOfRange) {
    for (int size : {0, 1, 12, 255}) {
        for (int frame : {0, 2}) {
            SCOPED_TRACE(testing::Message() << size << " in frame " << frame);
            std::vector<uint8_t> file = EncodeGIF(Animation(1));
            // The code size byte of image `frame`: after its descriptor (and no local table).
            size_t at = 13 + 3 * 64, seen = 0;
            while (at < file.size()) {
                if (file[at] == 0x21) {
                    at += 2;
                    while (file[at]) at += file[at] + 1u;
                    ++at;
                } else if (file[at] == 0x2C) {
                    // Stops with `at` on the image's introducer. The descriptor takes bytes 0 to 9
                    // from there, so the code size is byte 10.
                    if (seen++ == size_t(frame)) break;
                    at += 11;
                    while (file[at]) at += file[at] + 1u;
                    ++at;
                }
            }
            ASSERT_LT(at + 10, file.size());
            file[at + 10] = uint8_t(size);
            NoticeRecorder notices;
            Reader r(file);
            EXPECT_EQ(r.image.ReadHeader(), frame == 0 ? 0 : 1);
            Exercise(r.image);
            Exercise(r.image);
            ASSERT_EQ(notices.count(), 1u);
            // rfind with position 0 looks at the start of the text alone, so this tests that the
            // notice begins with the error's text.
            EXPECT_EQ(notices.last().text.rfind(jErrorText(jErrBadChunkType), 0), 0u) << notices.last().text;
            if (frame) {
                EXPECT_EQ(r.image.imageInfo->frames, frame);
            }
            // The frame that stays current is the last good one, 1 when frame 2 is bad, and -1
            // when there is none.
            EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), frame ? frame - 1 : -1);
        }
    }
}

// A frame's data as codes of the given widths, cut into sub-blocks.
std::vector<uint8_t> CodeData(const std::vector<std::pair<unsigned, int>>& codes) {
    // Packs the codes lowest bit first, with the width stated for each one by the caller. That
    // lets a test write sequences no encoder would produce; the caller must widen the codes where
    // the decoder does.
    std::vector<uint8_t> bytes;
    uint64_t bits = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        bits |= uint64_t(code) << count;
        count += width;
        while (count >= 8) bytes.push_back(uint8_t(bits)), bits >>= 8, count -= 8;
    }
    if (count) bytes.push_back(uint8_t(bits));
    std::vector<uint8_t> out;
    AppendSubBlocks(out, bytes);
    return out;
}

// A file of one image with 4 global colours and code size 2. `data` must bring its own sub-block
// lengths and terminator. Width and height must be below 256, because their high bytes are written
// as 0.
std::vector<uint8_t> OneImage(int width, int height, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), 0, uint8_t(height), 0, 0x81, 0, 0};
    for (uint32_t c : Palette(4)) file.insert(file.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    file.insert(file.end(), {0x2C, 0, 0, 0, 0, uint8_t(width), 0, uint8_t(height), 0, 0, 2});
    file.insert(file.end(), data.begin(), data.end());
    file.push_back(0x3B);
    return file;
}

TEST(GifHostile, CodesTheTableDoesNotHold) {
    // Roots are 0-3, clear 4, end 5, the first free entry 6. The first code of a stream without
    // a clear code, codes past the next free entry, the free entry with no string before it.
    struct Case {
        const char* what;
        std::vector<std::pair<unsigned, int>> codes;
        std::vector<uint8_t> row;  // the first row as decoded; 0xEE where nothing was
        bool damaged;
    };
    const uint8_t n = 0xEE;
    // In the first case codes 1 and 2 make entry 6 = (1, 2), so 6 adds 1, 2. Entry 7 then fills
    // the 3-bit range and the next code has 4 bits. Five of six pixels arrive, which counts as
    // damage. In the last case the codes give 1, 2 and 3 pixels, exactly six.
    const Case cases[] = {
        {"no clear code first", {{1, 3}, {2, 3}, {6, 3}, {3, 4}, {5, 4}}, {1, 2, 1, 2, 3, n}, true},
        {"a code past the next entry", {{4, 3}, {1, 3}, {7, 3}, {2, 3}, {5, 3}}, {1, n, n, n, n, n}, true},
        {"the next entry at once", {{4, 3}, {6, 3}, {1, 3}, {5, 3}}, {n, n, n, n, n, n}, true},
        {"a chain of entries", {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}, {1, 1, 1, 1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = OneImage(6, 1, CodeData(c.codes));
        NoticeRecorder notices;
        Reader r(file);
        // The canvas starts as the background (0): make the undecoded pixels show.
        ASSERT_EQ(r.image.ReadHeader(), 1);
        Target t(6, 1);
        r.image.SetBitmap(&t.bitmap);
        r.image.ReadFrame(0, 0, nullptr);
        std::vector<uint8_t> row;
        // An untouched canvas pixel reads 0, so a 0 is accepted as the marker where the case
        // expects nothing decoded. No case expects a decoded 0, so the two cannot be confused.
        for (int x = 0; x < 6; ++x) row.push_back(t.At(x, 0) == 0 && c.row[size_t(x)] == n ? n : t.At(x, 0));
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(notices.count(), c.damaged ? 1u : 0u);
        r.image.SetBitmap(nullptr);
    }
    // A long stream of codes that each name the newest entry: chains grow, never loop.
    std::vector<std::pair<unsigned, int>> chain = {{4, 3}, {1, 3}};
    int width = 3;
    for (unsigned next = 6; next < 4096; ++next) {
        chain.push_back({next, width});
        // Codes grow by one bit when the table fills the present width: after entry 7 they have 4
        // bits, after 15 they have 5, up to the limit of 12.
        if (next + 1 == (1u << width) && width < 12) ++width;
    }
    chain.push_back({5, 12});
    NoticeRecorder notices;
    // The strings are 1, 2, 3, ... pixels long, so 283 of them cover the 40000 pixels (283 * 284 /
    // 2 = 40186). The rest of the stream is surplus that has to be skipped.
    Reader r(OneImage(200, 200, CodeData(chain)));
    EXPECT_EQ(r.image.ReadHeader(), 1);
    Exercise(r.image);
}

// A block that cannot be recognised ends the movie at the frames before it. Later seeks past that
// point must settle on frame 2 without reading the broken place anew and complaining again.
TEST(GifHostile, AFailingFrameIsReportedOnce) {
    std::vector<uint8_t> file = EncodeGIF(Animation(1));
    // Frame 3's block introducer becomes something no block starts with.
    size_t at = 13 + 3 * 64, images = 0;
    while (true) {
        if (file[at] == 0x21) {
            // Three images have been passed, so this extension is the control block in front of
            // frame 3.
            if (images == 3) break;
            at += 2;
            while (file[at]) at += file[at] + 1u;
            ++at;
        } else {
            ++images;
            at += 11;
            while (file[at]) at += file[at] + 1u;
            ++at;
        }
    }
    file[at] = 0x99;
    NoticeRecorder notices;
    Reader r(file);
    ASSERT_EQ(r.image.ReadHeader(), 1);
    EXPECT_EQ(r.image.SeekFrame(5, jSeekStart), 2);
    for (int i = 0; i < 5; ++i) {
        Exercise(r.image);
        EXPECT_EQ(r.image.SeekFrame(3, jSeekStart), 2);
    }
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_EQ(notices.last().text.rfind(jErrorText(jErrBadFrameHeader), 0), 0u);
    EXPECT_EQ(r.image.imageInfo->frames, 3);
}

// The shared checks of every picture reader: hostile headers, every truncation, clipped pieces.
struct GifSamples {
    using Reader = jImageGIF;
    // Three shapes of file for the shared checks: an interlaced still picture, the small animation
    // with its many block kinds, and a larger one with a transparent first frame, cleared areas
    // and a local table.
    static std::vector<Bytes> Pictures() {
        GifPicture still;
        still.width = 19;
        still.height = 9;
        still.globalColors = Palette(256);
        still.frames.push_back(Frame(0, 0, 19, 9, 256, 4));
        still.frames[0].interlaced = true;
        GifPicture animation = Animation(2);
        animation.frames[0].transparent = 40;
        animation.frames[2].localColors = Palette(16, 3);
        // Frame 2 now has a local table of 16 colours, so its indexes are cut to 0 to 15. Its
        // transparent index 63 no longer occurs and the frame covers its rectangle fully.
        for (uint8_t& p : animation.frames[2].pixels) p &= 15;
        return {EncodeGIF(still), SmallAnimation(), EncodeGIF(animation)};
    }
    // The refusal of a screen of `size` pixels: what is wrong, said with the file's name.
    static std::string Screen(const char* size) {
        return std::string("File type error:MEMORY: GIF whose logical screen is ") + size +
               " pixels (1 to 32767 a side, 67108864 pixels at most)";
    }
    // Each case spoils one thing in a file that otherwise decodes. The texts, where given, pin
    // down what the notice says, so a change of wording in the reader has to be made here too.
    static std::vector<Refusal> Refusals() {
        const std::vector<uint8_t> good = EncodeGIF(Animation(1));
        // Overwrites bytes in a copy without changing its length. Offset 6 is the screen width and
        // 8 the height, low byte first: 0xFF, 0x7F is 32767. That size passes the limit per side,
        // but 32767 * 32767 pixels exceed the total allowed.
        auto with = [&](size_t at, std::vector<uint8_t> bytes) {
            std::vector<uint8_t> f = good;
            std::copy(bytes.begin(), bytes.end(), f.begin() + ptrdiff_t(at));
            return f;
        };
        // Header and global table followed at once by the trailer: a well-formed file with nothing
        // to show.
        std::vector<uint8_t> noImage(good.begin(), good.begin() + 13 + 3 * 64);
        noImage.push_back(0x3B);
        std::vector<uint8_t> badCode = good;
        badCode[13 + 3 * 64 + 8 + 10] = 12;  // frame 0's code size, after its control extension
        return {
            {"another signature", with(0, {'G', 'I', 'F', '8', '8', 'a'})},
            {"lower case", with(0, {'g', 'i', 'f'})},
            {"a short header", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
            {"a short colour table", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
            {"a screen width of 0", with(6, {0, 0}), Screen("0 x 30")},
            {"a screen too large", with(8, {0xFF, 0xFF}), Screen("40 x 65535")},
            {"a canvas too large", with(6, {0xFF, 0x7F, 0xFF, 0x7F}), Screen("32767 x 32767")},
            {"no image", noImage, "Bad frame header:MEMORY"},
            {"frame 0 of an unknown code size", badCode, "Bad chunk type:MEMORY"},
        };
    }
};
// Runs the typed tests of ReaderSuite with the pictures and refusals above; GifSamples::Reader
// tells the suite which image class to test.
INSTANTIATE_TYPED_TEST_SUITE_P(Gif, ReaderSuite, GifSamples);

// Files written by ImageMagick and gifsicle.


struct Made {
    const char* name;
    const char* command;  // IN: the output file; MID: a file written before by `first`
    const char* first;    // an ImageMagick command whose output the command reads
};
// GoogleTest finds this by its argument type and prints the case's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const Made& m, std::ostream* os) { *os << m.name; }

class GifMadeByTools : public ::testing::TestWithParam<Made> {};

// Puts the quoted paths in place of OUT and MID wherever they occur. The search starts from the
// beginning after each replacement, so a path must not contain OUT or MID itself, and because of
// the quoting no single quote either.
std::string Fill(std::string command, const std::string& out, const std::string& mid) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"OUT", out}, {"MID", mid}})
        for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), "'" + value + "'");
    return command;
}

TEST_P(GifMadeByTools, DecodeToTheScreensGiflibsFramesCompose) {
    ASSERT_TRUE(Shell("convert -version >/dev/null")) << "ImageMagick is needed (./run installs it)";
    ASSERT_TRUE(Shell("gifsicle --version >/dev/null")) << "gifsicle is needed (./run installs it)";
    const Made& m = GetParam();
    TempDir dir;
    const std::string out = (dir.path() / "out.gif").string(), mid = (dir.path() / "mid.gif").string();
    if (m.first) {
        // The first command writes the intermediate file, so its MID is an output here and an
        // input in the main command below.
        ASSERT_TRUE(Shell(Fill(m.first, mid, mid))) << m.first;
    }
    ASSERT_TRUE(Shell(Fill(m.command, out, mid))) << m.command;
    const std::vector<uint8_t> file = ReadAll(out);
    ASSERT_GT(file.size(), 13u);
    GifMovie movie;
    const auto screens = GiflibScreens(file, &movie);
    ASSERT_FALSE(screens.empty());
    ExpectFramesMatch(file, screens);
    Reader r(file);
    ASSERT_EQ(r.image.ReadHeader(), 1);
    EXPECT_EQ(r.image.imageInfo->loops, movie.loops);
    // Frames of no delay (0 or 1 hundredth, or none given) last 100 ms.
    for (size_t f = 0; f < movie.layers.size(); ++f) {
        r.image.SeekFrame(long(f), jSeekStart);
        // The same rule as in the hand-made files: 7 hundredths become 70 ms, while 0 and 1 become
        // 100.
        const int delay = movie.layers[f].delay;
        EXPECT_EQ(r.image.frameInfo->frameTime, delay > 1 ? delay * 10 : 100) << f;
    }
}

// Four pictures for ImageMagick, each a clone of the one before with one more shape, so
// neighbouring frames share most pixels and the optimisers have something to remove. The text ends
// with a space because the next literal is joined directly to it.
#define FRAMES                                                                                                     \
    "-size 48x36 xc:white -fill red -draw 'circle 20,18 20,6' \\( +clone -fill blue -draw 'rectangle 5,5 20,14' \\) " \
    "\\( +clone -fill green -draw 'circle 35,25 35,20' \\) \\( +clone -fill yellow -draw 'rectangle 0,30 47,35' \\) "
INSTANTIATE_TEST_SUITE_P(
    Files, GifMadeByTools,
    ::testing::Values(
        Made{"still", "convert -size 37x23 plasma: -colors 64 OUT", nullptr},
        Made{"still_87a", "convert -size 37x23 plasma: -colors 16 GIF87:OUT", nullptr},
        Made{"interlaced", "convert -size 41x29 plasma: -colors 200 -interlace GIF OUT", nullptr},
        Made{"transparent", "convert -size 30x30 xc:none -fill red -draw 'circle 15,15 15,5' OUT", nullptr},
        Made{"local_tables", "convert -delay 7 -size 20x16 plasma: \\( -size 20x16 gradient:blue-yellow \\) -loop 0 OUT",
             nullptr},
        Made{"zero_delay", "convert -size 60x60 -delay 0 xc:red -delay 50 xc:green xc:blue -loop 0 OUT", nullptr},
        Made{"optimised", "convert MID -layers Optimize OUT", "convert -delay 10 " FRAMES "-loop 3 MID"},
        Made{"dispose_none",
             "convert -delay 10 -dispose None -size 40x40 xc:white -page +5+5 -size 10x10 xc:red -page +20+18 xc:blue OUT",
             nullptr},
        Made{"dispose_background",
             "convert -delay 10 -size 40x40 xc:none -dispose Background -page +5+5 -size 10x10 xc:red -page +20+18 "
             "xc:blue -loop 0 OUT",
             nullptr},
        Made{"dispose_previous",
             "convert -delay 10 -size 40x40 xc:white -dispose Previous -page +5+5 -size 10x10 xc:red -page +20+18 "
             "xc:blue OUT",
             nullptr},
        Made{"gifsicle_optimised", "gifsicle -O3 MID -o OUT", "convert -delay 10 " FRAMES "MID"},
        Made{"gifsicle_background", "gifsicle --disposal=background -O2 MID -o OUT", "convert -delay 10 " FRAMES "MID"},
        Made{"gifsicle_interlaced", "gifsicle --interlace --colors 32 MID -o OUT", "convert -delay 10 " FRAMES "MID"}));

}  // namespace

namespace {

// Animations as libavcodec composes them: of their first six frames at least 90 % are the same
// picture (where libavcodec shows a pixel at all), and none stays on its first frame: each frame
// lasts a time of its own. Tool-made animations, and with QUARROW_GIF_CORPUS (folders separated
// by ':') the GIF files of other collections, held out of the repository.
TEST(GifCorpus, FirstFramesAsLibavcodecComposesThem) {
    // A second opinion from a decoder that composes frames itself, where the tests above use
    // giflib's layers and this project's own composition.
    TempDir dir;
    std::vector<std::string> files;
    const char* const commands[] = {
        "convert -size 60x60 -delay 0 xc:red -delay 50 xc:green xc:blue -loop 0 OUT",
        "convert -delay 10 -size 40x40 xc:white -dispose Previous -page +5+5 -size 10x10 xc:red -page +20+18 xc:blue OUT",
        ("convert -delay 10 -size 40x40 xc:none -dispose Background -page +5+5 -size 10x10 xc:red -page +20+18 "
         "xc:blue -loop 0 OUT"),
        "convert -delay 4 -size 48x36 plasma: \\( +clone -roll +5+3 \\) \\( +clone -roll +5+3 \\) -layers Optimize OUT",
    };
    for (const char* command : commands) {
        // Numbered by the files made so far, so a command does not overwrite the output of an
        // earlier one.
        const std::string out = (dir.path() / ("made" + std::to_string(files.size()) + ".gif")).string();
        ASSERT_TRUE(Shell(Fill(command, out, out))) << command;
        files.push_back(out);
    }
    if (const char* corpus = std::getenv("QUARROW_GIF_CORPUS")) {
        std::stringstream folders(corpus);
        for (std::string folder; std::getline(folders, folder, ':');)
            if (std::filesystem::is_directory(folder))
                for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                    if (entry.path().extension() == ".gif") files.push_back(entry.path().string());
    }
    int animations = 0, framesCompared = 0, framesEqual = 0, stuck = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::vector<Decoded> theirs = DecodeFramesWithAvcodec(path, 6);
        if (theirs.size() < 2) continue;  // a still picture, or one libavcodec does not read
        ++animations;
        std::vector<uint8_t> file = ReadAll(path);
        NoticeRecorder notices;
        jImageGIF image;
        ASSERT_TRUE(OpenMemory(image, file));
        ASSERT_EQ(image.ReadHeader(), 1);
        bool moved = false;
        for (size_t f = 0; f < theirs.size(); ++f) {
            if (image.SeekFrame(long(f), jSeekStart) != long(f)) break;
            // Set once a frame after the first is reached, and taken back when the frame has no
            // positive duration, since a player would not leave it. The value that counts is that
            // of the last frame reached.
            moved |= f > 0;
            if (image.frameInfo->frameTime <= 0) moved = false;
            const std::vector<int64_t> ours = Shown(image);
            // Screens of different size cannot be compared pixel by pixel, so such a frame counts
            // neither as equal nor as different.
            if (ours.size() != theirs[f].rgb.size()) continue;
            bool same = true;
            // Pixels libavcodec shows less than half opaque are passed over. Where it does show
            // one, an Empty of ours is -1, equals no colour and makes the frame differ.
            for (size_t i = 0; i < ours.size() && same; ++i)
                if (theirs[f].alpha[i] >= 128) same = ours[i] == int64_t(theirs[f].rgb[i]);
            ++framesCompared;
            framesEqual += same;
            if (!same) std::printf("  %s: frame %zu differs\n", path.c_str(), f);
        }
        stuck += !moved;
        EXPECT_TRUE(moved) << "stays on its first frame";
    }
    std::printf("%d animations: %d of their first %d frames as libavcodec composes them (%.1f %%); %d stay still\n",
                animations, framesEqual, framesCompared, framesCompared ? 100.0 * framesEqual / framesCompared : 0.0, stuck);
    // The four commands above make animations, so this holds without any corpus and fails if
    // libavcodec reads fewer than two frames from one of them.
    EXPECT_GE(animations, 4);
    // At least 90 percent in whole numbers: of 20 frames compared, 18 must be equal (180 >= 180),
    // while 17 would fail.
    EXPECT_GE(framesEqual * 10, framesCompared * 9);
}

}  // namespace
