// The BMP reader: every depth and row order, run-length data, clipping, files inside files,
// disk files across blocks, and hostile headers and data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/rect.h"
#include "image/image_bmp.h"
#include "image_files.h"
#include "reader_suite.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// Runs and literals mixed, for the run-length coders.
Picture Blocks(int width, int height, int bits) {
    // The noise fills the stretches that the loop below leaves alone, so equal and mixed pixels
    // lie side by side in one row.
    Picture p = Noise(width, height, bits, 7);
    // Columns are taken in groups of six, and in each row every third group gets a single value.
    // At width 19, row 0 has 0 in columns 0 to 5 and 3 in column 18, while row 1 has 3 in columns
    // 12 to 17. The shift by row puts the equal stretches at different places, and the modulus
    // keeps each value within the depth.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if ((c / 6 + r) % 3 == 0) p[size_t(r)][size_t(c)] = uint32_t((r + c / 6) % (1 << bits));
    return p;
}

// The colour a file of `bits` bits per pixel holds for `rgb`: 16-bit words keep five bits of
// each component (six of green in 5-6-5 words), widened again as the reader widens them.
uint32_t AsStored(uint32_t rgb, int bits, bool sixBitGreen = false) {
    // Other depths pass through unchanged, so sixBitGreen has no effect on them and callers may
    // set it for 32-bit pictures too.
    if (bits != 16) return rgb;
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int kept = sixBitGreen && shift == 8 ? 6 : 5;
        // Dropping the low bits and then filling them from the top ones keeps both ends of the
        // scale. With five bits, 0x34 becomes 6 and widens to 48 | 1 = 0x31, and 0xFF becomes 31
        // and widens to 0xFF again.
        const uint32_t v = (rgb >> shift & 0xFF) >> (8 - kept);
        out |= ((v << (8 - kept)) | (v >> (2 * kept - 8))) << shift;
    }
    return out;
}

// The colour words of these masks hold for `rgb`, widened back as the reader widens them (each
// level repeated below itself).
uint32_t StoredThrough(uint32_t rgb, const std::vector<uint32_t>& masks) {
    // The masks are read in the order red, green, blue, and a fourth is ignored. Each of the three
    // must have at least one bit set, because the filling loop below advances by that number of
    // bits.
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        int bits = 0;
        for (uint32_t m = masks[size_t(c)]; m; m >>= 1) bits += m & 1;
        // A field wider than eight bits can hold an eight-bit component whole, so a ten-bit mask
        // counts as eight and the component comes back unchanged.
        bits = std::min(bits, 8);
        const int shift = 16 - 8 * c;
        const uint32_t v = (rgb >> shift & 0xFF) >> (8 - bits);
        uint32_t level = 0;
        // The kept bits are repeated until at least eight are filled, and the surplus is then
        // shifted off the bottom. Five bits take two rounds, ten bits in all, and lose two. Four
        // bits take two rounds and lose none, so 0x34 is kept as 3 and comes back as 0x33.
        for (int filled = 0; filled < 8; filled += bits) level = level << bits | v;
        level >>= ((8 + bits - 1) / bits) * bits - 8;
        out |= (level & 0xFF) << shift;
    }
    return out;
}

// Draws the picture whole into a target of the key colours: each true colour must show as the
// entry of its colour (Keyed).
void ExpectKeyedDraw(jImage& image, const Picture& picture, int bits = 24, bool sixBitGreen = false) {
    // Held in a named variable so that it lasts until the function returns. The expected picture
    // is worked out for each pixel by itself, so what is drawn must not depend on neighbouring
    // pixels.
    const Undithered oneByOne;
    // The width comes from the first row, so the picture must have at least one.
    Target t(int(picture[0].size()), int(picture.size()));
    auto key = KeyColours();
    t.bitmap.SetColors(key.data(), 0, 256);
    image.SetBitmap(&t.bitmap);
    ASSERT_EQ(image.ReadFrame(0, 0, nullptr), 0);
    Picture expected = picture;
    // The expectation takes the same two steps as the draw: first what the file's depth keeps of
    // the colour, then the key entry that stands for it. The key must therefore be in the bitmap
    // before this loop runs.
    for (auto& row : expected)
        for (auto& v : row) v = Keyed(t.bitmap, AsStored(v, bits, sixBitGreen));
    EXPECT_EQ(t.Pixels(), expected);
    // The target dies with this function while the image belongs to the caller, so the image must
    // let go of it here.
    image.SetBitmap(nullptr);
}

// A BMP opened from memory together with the bytes it was opened on. Members are destroyed in
// reverse order, so the bytes, declared first, outlive the image. Swapping the two declarations
// would end the bytes first.
struct Reader {
    // Opening happens in the constructor's body because it needs both members built. The result is
    // kept in ok rather than asserted, since a constructor cannot hold a fatal gtest assertion.
    explicit Reader(Bytes file) : bytes(std::move(file)) { ok = OpenMemory(image, bytes); }
    Bytes bytes;
    jImageBMP image;
    bool ok;
};

TEST(BmpReader, SecondFileRowShowsAtTheTop) {
    // Each row is two pixels and two bytes of padding, because rows are filled up to a multiple of
    // four bytes.
    Bytes rows = {1, 2, 0, 0, 3, 4, 0, 0};  // file rows bottom-up: (1 2) then (3 4)
    BmpLayout layout;
    layout.width = 2;
    layout.height = 2;
    layout.colors = GreyColors();
    layout.pixels = rows;
    Reader r(MakeBMP(layout));
    Target t(2, 2);
    r.image.SetBitmap(&t.bitmap);
    // ReadHeader is not called first: ReadFrame has to read the header itself when nobody has done
    // so.
    EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(t.Pixels(), (Picture{{3, 4}, {1, 2}}));
    EXPECT_TRUE(r.image.HasObjectID("IBMP"));
    r.image.SetBitmap(nullptr);
}

struct Layout {
    int bits;
    int width;
    bool topDown;
};
// gtest finds this by argument-dependent lookup when it prints a failing parameter, so it must
// stay in the namespace of Layout.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.bits << " bits, width " << l.width << (l.topDown ? ", top-down" : ""); }

class BmpDepths : public ::testing::TestWithParam<Layout> {};

// Checks the records that ReadHeader fills before any bitmap is attached, then draws the same
// picture and compares every pixel. Three rows are enough to tell the two row orders apart.
TEST_P(BmpDepths, EveryPixelAndTheRecords) {
    const Layout l = GetParam();
    const Picture picture = Noise(l.width, 3, l.bits);
    // Up to eight bits the pixels are indices, so the file carries a full table of 2 to the power
    // of the depth. Deeper pictures carry none, which the palette check below relies on.
    const auto colours = l.bits <= 8 ? GreyColors(1 << l.bits) : std::vector<RGBQUAD>{};
    Reader r(SimpleBMP(picture, l.bits, colours, l.topDown));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.image.ReadHeader(), 1);
    // The bits are rounded up to whole 32-bit words before multiplying by four, so the order of
    // the operations matters: 13 pixels of 1 bit give 44 / 32 * 4 = 4, and 6 pixels of 24 bits
    // give 175 / 32 * 4 = 20.
    EXPECT_EQ(r.image.rowBytes, (l.width * l.bits + 31) / 32 * 4);
    const jFrameInfo& f = *r.image.frameInfo;
    EXPECT_EQ(f.width, l.width);
    EXPECT_EQ(f.height, 3);
    EXPECT_EQ(f.bitCount, l.bits);
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.frame, 0);
    EXPECT_EQ(f.changed, (RECT{0, 0, int16_t(l.width), 3}));
    EXPECT_EQ(r.image.imageInfo->frames, 1);
    EXPECT_EQ(r.image.imageInfo->dataSize, int32_t(r.bytes.size() * 4));
    if (l.bits <= 8) {
        ASSERT_NE(f.palette, nullptr);
        EXPECT_EQ(f.paletteChanged, 1);
        // The last entry of the grey table is full white at each depth up to eight, so this one
        // check shows that the whole table was read, be it 2, 16 or 256 entries long.
        EXPECT_EQ(f.palette[(1 << l.bits) - 1].rgbRed, 255);
    } else {
        EXPECT_EQ(f.palette, nullptr);
    }

    Target t(l.width, 3);
    auto key = KeyColours();
    t.bitmap.SetColors(key.data(), 0, 256);
    r.image.SetBitmap(&t.bitmap);
    const Undithered oneByOne;
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    Picture expected = picture;
    // Pictures of up to eight bits must arrive as their own indices, untouched by the key, so
    // their expectation stays as it is. Only deeper ones go through the key colours.
    if (l.bits > 8)
        for (auto& row : expected)
            for (auto& v : row) v = Keyed(t.bitmap, AsStored(v, l.bits));
    EXPECT_EQ(t.Pixels(), expected);
    r.image.SetBitmap(nullptr);
}

// Each width below 32 bits per pixel leaves padding at the end of a row, and the 1-bit and 4-bit
// ones also end in the middle of a byte. A reader that takes rows as tightly packed would go wrong
// from the second row on.
INSTANTIATE_TEST_SUITE_P(Layouts, BmpDepths,
                         ::testing::Values(Layout{1, 1, false}, Layout{1, 13, false}, Layout{1, 13, true},
                                           Layout{4, 5, false}, Layout{4, 9, true}, Layout{8, 2, false},
                                           Layout{8, 7, true}, Layout{16, 3, false}, Layout{16, 5, true},
                                           Layout{24, 1, false}, Layout{24, 6, true}, Layout{32, 3, false},
                                           Layout{32, 4, true}));

// Bit fields: 5-6-5 words and 8-8-8 colours in 32 bits, the masks after the 40-byte header or
// inside a longer one (whose alpha mask is not looked at).
BmpLayout Fields(int bits, uint32_t infoSize, const Picture& picture) {
    // Builds the layout for both forms of the header. The masks and the packing of the pixels must
    // agree: 16 bits means 5-6-5 in both, 32 bits means 8-8-8 in both.
    BmpLayout layout;
    layout.width = int32_t(picture[0].size());
    layout.height = int32_t(picture.size());
    layout.bits = bits;
    layout.compression = jImageBMP::bitFields;
    layout.infoSize = infoSize;
    layout.masks = bits == 16 ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F} : std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF};
    // Forty bytes and four masks of four bytes make 56, the shortest header with room for an alpha
    // mask.
    if (infoSize >= 56) layout.masks.push_back(0xFF000000u);
    layout.pixels = PackRows(picture, bits, false, bits == 16);
    return layout;
}

TEST(BmpReader, BitFieldsOfFiveSixFiveAndEightEightEight) {
    for (int bits : {16, 32})
        for (uint32_t infoSize : {40u, 124u}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, header of " + std::to_string(infoSize));
            const Picture picture = Noise(7, 3, 24, uint32_t(bits + infoSize));
            // Created before the reader, so that notices from opening the file and from reading
            // its header are counted as well.
            NoticeRecorder rec;
            Reader r(MakeBMP(Fields(bits, infoSize, picture)));
            ASSERT_EQ(r.image.ReadHeader(), 1);
            EXPECT_EQ(r.image.frameInfo->bitCount, bits);
            EXPECT_EQ(r.image.frameInfo->palette, nullptr);
            // Six-bit green is passed for both depths, though it only matters at 16 bits. The
            // 32-bit colours are expected back whole.
            ExpectKeyedDraw(r.image, picture, bits, true);
            EXPECT_EQ(rec.count(), 0u);
            // Bitmaps of 16 bits hold 5-5-5 words: 5-6-5 words are not copied into them, and
            // stand-alone bitmaps of these pictures hold indices.
            jBitmap deep(7, 3, 16);
            r.image.SetBitmap(&deep);
            // The refusal must come with exactly one notice: the recorder still stood at zero
            // after the draw into the indexed target.
            EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), -1);
            EXPECT_EQ(rec.count(), 1u);
            // The bitmap is declared after the reader and so is destroyed before it. Detaching it
            // here keeps the image from holding a pointer to a dead bitmap.
            r.image.SetBitmap(nullptr);
            std::unique_ptr<jBitmap> built(r.image.BuildBitmap(1));
            ASSERT_TRUE(built);
            EXPECT_EQ(built->bitCount, 8);
        }
}

// Bit fields anywhere in the word, of 4 to 10 bits, with or without an alpha mask, after each
// form of the header: the colours as the key shows them.
TEST(BmpReader, AnyContiguousBitFields) {
    // One form of the file per case. The masks serve three times: in the header, in packing the
    // pixels and in working out the colours expected back.
    struct Case {
        const char* name;
        int bits;
        uint32_t infoSize;
        std::vector<uint32_t> masks;  // red, green, blue and perhaps alpha
        // Cases that leave this out get plain bit fields. Only the last one in the table names
        // another compression, whose fourth mask also follows the 40-byte header.
        uint32_t compression = jImageBMP::bitFields;
    };
    // The order of the masks in each row is by component, not by position in the word, so rows
    // that start with the lowest mask test red in the low bits. The 10-10-10 row has fields wider
    // than a component.
    const Case cases[] = {
        {"4-4-4-4", 16, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}},
        {"4-4-4 after 40 bytes", 16, 40, {0x0F00, 0x00F0, 0x000F}},
        {"b-g-r 5-6-5", 16, 56, {0x001F, 0x07E0, 0xF800}},
        {"x-b-g-r", 32, 40, {0x0000FF, 0x00FF00, 0xFF0000}},
        {"a-b-g-r", 32, 108, {0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000u}},
        {"r-g-b-a", 32, 124, {0xFF000000u, 0x00FF0000, 0x0000FF00, 0x000000FF}},
        {"10-10-10", 32, 40, {0x3FF00000, 0x000FFC00, 0x000003FF}},
        {"alpha bit fields", 32, 40, {0x0000FF00, 0x00FF0000, 0xFF000000u, 0xFF}, jImageBMP::alphaBitFields},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Noise(9, 4, 24, uint32_t(c.bits) + c.infoSize);
        BmpLayout layout;
        layout.width = 9;
        layout.height = 4;
        layout.bits = c.bits;
        layout.compression = c.compression;
        layout.infoSize = c.infoSize;
        layout.masks = c.masks;
        // Under plain bit fields a 40-byte header is followed by three masks. The rows of the
        // table that come here list three already, so the cut only matters for a row added with a
        // fourth.
        if (c.infoSize == 40 && c.compression == jImageBMP::bitFields) layout.masks.resize(3);
        layout.pixels = MaskedRows(picture, c.bits, c.masks);
        NoticeRecorder rec;
        Reader r(MakeBMP(layout));
        ASSERT_EQ(r.image.ReadHeader(), 1);
        EXPECT_EQ(r.image.frameInfo->bitCount, c.bits);
        // Noise's colours kept whole by masks of 8 bits or more; fewer keep them as the key shows
        // them only where the stored levels are those colours' own.
        Picture stored = picture;
        // Each colour is reduced to what its masks can hold. With 4-4-4 masks 0x123456 becomes
        // 0x113355, because the kept digit of each component is repeated below itself.
        for (auto& row : stored)
            for (auto& v : row) v = StoredThrough(v, c.masks);
        // The default depth of 24 leaves the colours as given. Naming 16 here would cut them to
        // five bits a second time.
        ExpectKeyedDraw(r.image, stored);
        EXPECT_EQ(rec.count(), 0u);
    }
}

TEST(BmpReader, OS2Headers) {
    // 1.x: colour entries of three bytes, 16-bit sizes; 2.x: 64 bytes whose first 40 are those
    // of the information header.
    for (uint32_t infoSize : {12u, 64u}) {
        SCOPED_TRACE(infoSize);
        const Picture indices = Noise(9, 4, 8, 5);
        BmpLayout layout;
        layout.infoSize = infoSize;
        layout.width = 9;
        layout.height = 4;
        layout.bits = 8;
        layout.colors = GreyColors();
        // Three different components show up any swap of red and blue, which the grey entries
        // around it cannot.
        layout.colors[77] = Rgb(0x102030);
        layout.pixels = PackRows(indices, 8, false);
        NoticeRecorder rec;
        Reader r(MakeBMP(layout));
        ASSERT_EQ(r.image.ReadHeader(), 1);
        ASSERT_NE(r.image.frameInfo->palette, nullptr);
        EXPECT_EQ(r.image.frameInfo->palette[77].rgbRed, 0x10);
        EXPECT_EQ(r.image.frameInfo->palette[77].rgbGreen, 0x20);
        EXPECT_EQ(r.image.frameInfo->palette[77].rgbBlue, 0x30);
        // A later entry shows that the step between entries was right. In steps of three bytes
        // entry 77 starts at byte 231 of the table, in steps of four at byte 308, so a wrong step
        // puts the later entries out of place.
        EXPECT_EQ(r.image.frameInfo->palette[200].rgbRed, 200);
        Target t(9, 4);
        r.image.SetBitmap(&t.bitmap);
        ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
        EXPECT_EQ(t.Pixels(), indices);
        r.image.SetBitmap(nullptr);

        const Picture colours = Noise(5, 3, 24, 9);
        // The same layout is turned into a 24-bit picture with the same header form. The colours
        // are cleared because its pixels are not indices, so they follow the header directly.
        layout.bits = 24;
        layout.width = 5;
        layout.height = 3;
        layout.colors.clear();
        layout.pixels = PackRows(colours, 24, false);
        Reader truecolour(MakeBMP(layout));
        ExpectKeyedDraw(truecolour.image, colours);
        EXPECT_EQ(rec.count(), 0u);
    }
}

TEST(BmpReader, RowBytesArePaddedToFour) {
    struct Case { int bits, width, rowBytes; };
    // Sizes on both sides of a word's end: 5 pixels of 4 bits are 20 bits and fit in one word, 9
    // are 36 bits and need two. In the same way 33 pixels of 1 bit spill a single bit into a
    // second word.
    for (Case c : {Case{24, 1, 4}, Case{4, 5, 4}, Case{4, 9, 8}, Case{1, 33, 8}, Case{16, 3, 8}}) {
        Reader r(SimpleBMP(Noise(c.width, 2, c.bits), c.bits, c.bits <= 8 ? GreyColors(1 << c.bits) : std::vector<RGBQUAD>{}));
        ASSERT_EQ(r.image.ReadHeader(), 1);
        EXPECT_EQ(r.image.rowBytes, c.rowBytes) << c.bits << " bits, width " << c.width;
    }
}

TEST(BmpReader, DrawnLeftOfTheClip) {
    const Picture picture = Noise(20, 4, 8);
    Reader r(SimpleBMP(picture, 8, GreyColors()));
    Target t(16, 4);
    r.image.SetBitmap(&t.bitmap);
    const RECT clip{0, 0, 8, 4};
    // Placed at -10, the 20 columns of the picture cover target columns -10 to 9, so column x
    // shows picture column x + 10. Columns 8 and 9 lie under the picture but outside the clip, and
    // must keep the 0xEE of a fresh target.
    ASSERT_EQ(r.image.ReadFrame(-10, 0, &clip), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(t.At(x, y), x < 8 ? picture[size_t(y)][size_t(x + 10)] : 0xEE) << x << "," << y;
    // A placement that misses the clip draws nothing.
    const RECT far{10, 0, 16, 4};
    Target u(16, 4);
    r.image.SetBitmap(&u.bitmap);
    // At -20 the picture ends at column -1, and at 16 it starts just past the target's last
    // column. Both count as success, not as an error.
    EXPECT_EQ(r.image.ReadFrame(-20, 0, &far), 0);
    EXPECT_EQ(r.image.ReadFrame(16, 0, nullptr), 0);
    EXPECT_EQ(u.Pixels(), Target(16, 4).Pixels());
    r.image.SetBitmap(nullptr);
}

TEST(BmpReader, FrameSizeAndColourCounts) {
    BmpLayout layout;
    layout.width = 320;
    layout.height = 240;
    layout.colors = GreyColors(16);
    // The count is given in the header, so the reader must stop after 16 entries even though the
    // depth allows 256.
    layout.colorsUsed = 16;
    layout.pixels = Bytes(320 * 240, 3);
    Reader r(MakeBMP(layout));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    // One byte for each pixel and no padding: 320 * 240 = 76800.
    EXPECT_EQ(r.image.frameInfo->frameSize, 76800);
    const RGBQUAD* palette = r.image.frameInfo->palette;
    EXPECT_EQ(palette[15].rgbGreen, 255);  // exactly 16 entries read
    // Entries past the count must be black. Had the reader gone on, it would have taken pixel
    // bytes for colours, and those are 3 throughout.
    for (int i = 16; i < 256; ++i) EXPECT_EQ(palette[i].rgbRed | palette[i].rgbGreen | palette[i].rgbBlue, 0) << i;

    // More than 256 colours used: the table holds 256, and the pixels still start where the
    // file says.
    BmpLayout many = layout;
    many.width = 4;
    many.height = 1;
    many.colors = GreyColors(256);
    // A thousand entries of four bytes would take 4000 bytes, more than this whole file has. The
    // reader must neither fill more than 256 entries nor work out the start of the pixels from
    // this count.
    many.colorsUsed = 1000;
    many.pixels = {0, 128, 255, 9};
    Reader m(MakeBMP(many));
    Target t(4, 1);
    m.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(m.image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(t.Pixels(), (Picture{{0, 128, 255, 9}}));
    EXPECT_EQ(m.image.frameInfo->palette[255].rgbBlue, 255);
    m.image.SetBitmap(nullptr);
}

TEST(BmpReader, PaletteShorterThanItsDepthAndCutByThePixelData) {
    // A 4-bit picture with a 3-entry table: the other entries are black, not pixel bytes.
    BmpLayout layout;
    layout.width = 4;
    layout.height = 1;
    layout.bits = 4;
    layout.colors = Colors({0xFF0000, 0x00FF00, 0x0000FF});
    // Two bytes hold the pixels 0, 1, 2, 2, and the other two are padding. They are chosen not to
    // be zero: a fourth colour read from them would be 01 22 FF and fail the black check below.
    layout.pixels = {0x01, 0x22, 0xFF, 0xFF};
    Reader r(MakeBMP(layout));  // colours used 0: sixteen would be read, three are there
    ASSERT_EQ(r.image.ReadHeader(), 1);
    const RGBQUAD* p = r.image.frameInfo->palette;
    EXPECT_EQ(p[0].rgbRed, 255);
    EXPECT_EQ(p[2].rgbBlue, 255);
    EXPECT_EQ(p[3].rgbRed | p[3].rgbGreen | p[3].rgbBlue, 0);
}

TEST(BmpReader, LongerInformationHeaders) {
    const Picture picture = Noise(6, 3, 8);
    for (uint32_t size : {52u, 56u, 108u, 124u}) {
        BmpLayout layout;
        layout.width = 6;
        layout.height = 3;
        layout.infoSize = size;
        layout.colors = GreyColors();
        layout.pixels = PackRows(picture, 8, false);
        Reader r(MakeBMP(layout));
        Target t(6, 3);
        r.image.SetBitmap(&t.bitmap);
        ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0) << size;
        EXPECT_EQ(t.Pixels(), picture) << size;
        // The table starts where the header ends, so its last entry is right only if the header's
        // full size was skipped.
        EXPECT_EQ(r.image.frameInfo->palette[255].rgbRed, 255) << size;
        r.image.SetBitmap(nullptr);
    }
    // 5-5-5 bit fields, after the 40-byte header and inside a 124-byte one.
    const Picture colourful = Noise(5, 2, 16);
    for (uint32_t size : {40u, 124u}) {
        BmpLayout layout;
        layout.width = 5;
        layout.height = 2;
        layout.bits = 16;
        layout.infoSize = size;
        layout.compression = jImageBMP::bitFields;
        // These are the fields that 16-bit pictures have without any masks, so the pixels are
        // packed in the ordinary way, with no request for six bits of green.
        layout.masks = {0x7C00, 0x03E0, 0x001F};
        layout.pixels = PackRows(colourful, 16, false);
        Reader r(MakeBMP(layout));
        Target t(5, 2);
        auto key = KeyColours();
        t.bitmap.SetColors(key.data(), 0, 256);
        r.image.SetBitmap(&t.bitmap);
        ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0) << size;
        // Two opposite corners are compared, the first pixel of the top row and the last of the
        // bottom one. A wrong row order, or a start shifted by the size of the masks, shows in
        // them.
        EXPECT_EQ(t.At(0, 0), Keyed(t.bitmap, colourful[0][0])) << size;
        EXPECT_EQ(t.At(4, 1), Keyed(t.bitmap, colourful[1][4])) << size;
        r.image.SetBitmap(nullptr);
    }
}

// Run-length data written by hand: runs, a literal with its pad byte, a delta, early line and
// picture ends. Skipped pixels are index 0.
TEST(BmpReader, RunLengthEightBits) {
    BmpLayout layout;
    layout.width = 6;
    layout.height = 4;
    layout.compression = jImageBMP::rle8;
    layout.colors = GreyColors();
    // Codes come in pairs, a count and a value. A count of zero makes the second byte a command:
    // 0, 1 and 2 are the line end, picture end and move, and from 3 on it is the length of a
    // literal.
    layout.pixels = {
        3, 9, 0, 3, 1, 2, 3, 0,  // bottom row: 9 9 9 1 2 3 (literal of 3, padded)
        0, 0,                    // line end
        2, 5, 0, 2, 2, 1, 1, 7,  // 5 5, move right 2 and up 1, then one 7 at column 4
        0, 0,                    // ends the third row from the bottom
        0, 1,                    // picture end: the top row stays 0
    };
    Reader r(MakeBMP(layout));
    Target t(6, 4);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    // The data runs from the bottom row up and the expectation from the top down, so the first row
    // coded is the last one listed.
    EXPECT_EQ(t.Pixels(), (Picture{{0, 0, 0, 0, 0, 0},
                                   {0, 0, 0, 0, 7, 0},
                                   {5, 5, 0, 0, 0, 0},
                                   {9, 9, 9, 1, 2, 3}}));
    r.image.SetBitmap(nullptr);
}

TEST(BmpReader, RunLengthFourBits) {
    BmpLayout layout;
    layout.width = 7;
    layout.height = 2;
    layout.bits = 4;
    layout.compression = jImageBMP::rle4;
    layout.colors = GreyColors(16);
    // A run repeats its two indices in turn, the high half of the byte first, so an odd run ends
    // on the high one. The literal's third pixel takes only the high half of 0xC0, and the low
    // half is skipped.
    layout.pixels = {
        4, 0x12, 0, 3, 0xAB, 0xC0,  // 1 2 1 2, then literal A B C (two bytes: no pad)
        0, 0,                       // line end
        7, 0xEE, 0, 1,
    };
    Reader r(MakeBMP(layout));
    Target t(7, 2);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(t.Pixels(), (Picture{{14, 14, 14, 14, 14, 14, 14}, {1, 2, 1, 2, 10, 11, 12}}));
    r.image.SetBitmap(nullptr);
}

// One piece of faulty or sloppy run data with the picture it must still give. The expected rows
// are listed top first, while the data starts with the bottom row.
struct DamagedRuns {
    const char* name;
    Bytes data;
    Picture expected;    // 4 x 2
    const char* report;  // null: nothing to report
};
void PrintTo(const DamagedRuns& d, std::ostream* os) { *os << d.name; }

class BmpDamagedRuns : public ::testing::TestWithParam<DamagedRuns> {};

// Runs and moves past the row are cut there (writers code the row padding too); data that
// ends before the picture is reported once, however often the picture is drawn.
TEST_P(BmpDamagedRuns, StayInsideTheRowAndThePicture) {
    const DamagedRuns& d = GetParam();
    BmpLayout layout;
    layout.width = 4;
    layout.height = 2;
    layout.compression = jImageBMP::rle8;
    layout.colors = GreyColors();
    layout.pixels = d.data;
    NoticeRecorder rec;
    Reader r(MakeBMP(layout));
    // The target is two columns wider and one row taller than the picture, so pixels written past
    // either edge land where they can be seen.
    Target t(6, 3);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    // The second draw decodes the same data again, and the checks below still allow one notice at
    // most.
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    Picture shown = t.Pixels();
    Picture expected = d.expected;
    for (auto& row : expected) row.insert(row.end(), {0xEE, 0xEE});  // nothing right of the picture
    expected.push_back(std::vector<uint32_t>(6, 0xEE));              // nor below it
    EXPECT_EQ(shown, expected);
    if (d.report) {
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().text, d.report);
    } else {
        EXPECT_EQ(rec.count(), 0u);
    }
    r.image.SetBitmap(nullptr);
}

// Bytes cut off at the row's end are still consumed: a literal of 6 shows 4, and the next pair is
// then read as the line end. A move past the top row finishes the picture, so no early end is
// reported. NoPictureEnd has both rows complete and is not reported either. A literal of 4 with
// only 2 bytes left is not drawn at all, and it is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpDamagedRuns,
    ::testing::Values(
        DamagedRuns{"RunPastTheRow", {9, 4, 0, 0, 2, 6, 0, 1}, {{6, 6, 0, 0}, {4, 4, 4, 4}}, nullptr},
        DamagedRuns{"LiteralPastTheRow", {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 1, 8, 0, 1}, {{8, 0, 0, 0}, {1, 2, 3, 4}}, nullptr},
        DamagedRuns{"DeltaPastTheRow", {1, 3, 0, 2, 9, 0, 1, 5, 0, 1}, {{0, 0, 0, 0}, {3, 0, 0, 0}}, nullptr},
        DamagedRuns{"DeltaPastThePicture", {2, 3, 0, 2, 0, 200, 1, 5}, {{0, 0, 0, 0}, {3, 3, 0, 0}}, nullptr},
        DamagedRuns{"NoPictureEnd", {4, 2, 0, 0, 4, 3, 0, 0}, {{3, 3, 3, 3}, {2, 2, 2, 2}}, nullptr},
        DamagedRuns{"DataEndsEarly", {4, 2, 0}, {{0, 0, 0, 0}, {2, 2, 2, 2}}, "File read error:MEMORY: its data ends early: shown as far as it goes"},
        DamagedRuns{"LiteralCutByTheEnd", {0, 4, 1, 2}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, "File read error:MEMORY: its data ends early: shown as far as it goes"}));

struct BadHeader {
    const char* name;
    BmpLayout layout;
    // Changes the bytes of the finished file, for faults that a layout cannot express. It is null
    // when the layout itself is already the fault.
    void (*damage)(Bytes&);
    const char* why;
};
// A small valid picture for each bad case to start from, so that the one change made to it is the
// only reason for a refusal.
BmpLayout Plain(int width = 4, int height = 2, int bits = 8) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bits = bits;
    if (bits <= 8) layout.colors = GreyColors(1 << bits);
    // Worked out in 64 bits and with sizes taken as positive, so that top-down heights also give a
    // byte count. The default 4 by 2 picture at 8 bits needs 4 * 2 = 8 bytes. The cap of 4096
    // keeps large sizes from making large files.
    const int64_t stride = (int64_t(width < 0 ? -width : width) * bits + 31) / 32 * 4;
    layout.pixels = Bytes(size_t(std::min<int64_t>(stride * (height < 0 ? -height : height), 4096)), 1);
    return layout;
}
// The layout is taken by value, so the change touches a copy. A plain function pointer is enough
// because the lambdas passed here capture nothing.
BmpLayout With(BmpLayout s, void (*change)(BmpLayout&)) {
    change(s);
    return s;
}

// Each refused with a notice that says what the file is.
std::vector<BadHeader> BadHeaders() {
    // The damage uses offsets in the file: 10 pixel offset, 14 header size, 18 width, 22 height,
    // 28 depth, 30 compression. The header size decides how the rest is read. With size 12 the
    // sizes are 16-bit, so the upper half of the width 4 becomes a height of 0. Compression 4
    // means a JPEG in a 40-byte header but 24-bit runs in a 64-byte one.
    const char* size = "BMP whose size is out of range";
    // Used wherever the sizes themselves are allowed but the bytes are not there. The 4 by 2
    // picture has 8 bytes, and declared as 32 bits it would need 32.
    const char* data = "BMP whose pixel data ends before the picture does";
    return {
        BadHeader{"Signature", Plain(), [](Bytes& f) { f[1] = 'A'; }, "not a BMP file"},
        BadHeader{"TwelveByteHeaderOfNoHeight", Plain(), [](Bytes& f) { PutLE32(f, 14, 12); }, size},
        BadHeader{"Os2Huffman", Plain(), [](Bytes& f) { PutLE32(f, 14, 64), PutLE32(f, 30, 3); }, "OS/2 BMP coded with Huffman 1D"},
        BadHeader{"Os2RunsOf24Bits", Plain(), [](Bytes& f) { PutLE32(f, 14, 64), PutLE32(f, 30, 4); }, "OS/2 BMP with 24-bit runs"},
        BadHeader{"ThirtyByteHeader", Plain(), [](Bytes& f) { PutLE32(f, 14, 30); }, "BMP with a header of unknown size"},
        BadHeader{"ShorterThanItsHeaders", Plain(), [](Bytes& f) { f.resize(40); }, "BMP cut short in its header"},
        BadHeader{"ZeroWidth", Plain(), [](Bytes& f) { PutLE32(f, 18, 0); }, size},
        BadHeader{"NegativeWidth", Plain(), [](Bytes& f) { PutLE32(f, 18, uint32_t(-4)); }, size},
        BadHeader{"WidthBeyondTheSurfaces", Plain(), [](Bytes& f) { PutLE32(f, 18, 40000); }, size},
        BadHeader{"WidthTimesHeightOverflows", Plain(), [](Bytes& f) { PutLE32(f, 18, 32767), PutLE32(f, 22, 32767); }, data},
        BadHeader{"ZeroHeight", Plain(), [](Bytes& f) { PutLE32(f, 22, 0); }, size},
        BadHeader{"HugeNegativeHeight", Plain(), [](Bytes& f) { PutLE32(f, 22, 0x80000000u); }, size},
        BadHeader{"ThreeBits", Plain(), [](Bytes& f) { PutLE16(f, 28, 3); }, "BMP of a depth other than 1, 4, 8, 16, 24 or 32 bits"},
        BadHeader{"ThirtyTwoBitsOfEightBitData", Plain(), [](Bytes& f) { PutLE16(f, 28, 32); }, data},
        BadHeader{"JpegInside", Plain(), [](Bytes& f) { PutLE32(f, 30, 4); }, "BMP holding a JPEG picture"},
        BadHeader{"PngInside", Plain(), [](Bytes& f) { PutLE32(f, 30, 5); }, "BMP holding a PNG picture"},
        BadHeader{"UnknownCompression", Plain(), [](Bytes& f) { PutLE32(f, 30, 9); }, "BMP compressed in an unknown way"},
        BadHeader{"RunsOfTheWrongDepth", Plain(), [](Bytes& f) { PutLE32(f, 30, 2); }, "run-length BMP of the wrong depth"},
        BadHeader{"TopDownRuns", With(Plain(4, -2), [](BmpLayout& s) { s.compression = 1; }), nullptr, "top-down run-length BMP"},
        BadHeader{"FieldsWithHoles", With(Plain(4, 2, 16), [](BmpLayout& s) {
                      s.compression = 3;
                      // The red mask has a gap between two groups of four bits. Each mask must be
                      // one unbroken stretch.
                      s.masks = {0x0F0F, 0x00F0, 0x0000};
                  }), nullptr, "BMP whose bit fields are not contiguous"},
        BadHeader{"FieldsOfNoColour", With(Plain(4, 2, 32), [](BmpLayout& s) {
                      s.compression = 3;
                      s.masks = {0, 0, 0};
                  }), nullptr, "BMP whose bit fields hold no colour"},
        BadHeader{"SixteenBitFieldsBeyondTheWord", With(Plain(4, 2, 16), [](BmpLayout& s) {
                      s.compression = 3;
                      // The red field lies in bits 16 to 19, above anything a 16-bit pixel holds,
                      // though it is contiguous.
                      s.masks = {0xF0000, 0x00F0, 0x000F};
                  }), nullptr, "16-bit BMP with bit fields beyond its 16 bits"},
        BadHeader{"FieldsOnEightBits", With(Plain(), [](BmpLayout& s) {
                      s.compression = 3;
                      // The masks fit in eight bits and are contiguous, so it is the depth alone
                      // that must be refused.
                      s.masks = {0xE0, 0x1C, 0x03};
                  }), nullptr, "BMP with bit fields of neither 16 nor 32 bits"},
        BadHeader{"SixteenBitCoreHeader", Plain(4, 2, 16), [](Bytes& f) {
                      // An OS/2 1.x header in place of the 40-byte one: 12 bytes, then the rest.
                      PutLE32(f, 14, 12), PutLE16(f, 18, 4), PutLE16(f, 20, 2), PutLE16(f, 22, 1), PutLE16(f, 24, 16);
                  }, "OS/2 BMP of 16 or 32 bits"},
        BadHeader{"PixelsBeyondTheFile", Plain(), [](Bytes& f) { PutLE32(f, 10, 5000); }, data},
        BadHeader{"PixelOffsetWraps", Plain(), [](Bytes& f) { PutLE32(f, 10, 0xFFFFFFF0u); }, data},
        BadHeader{"TruncatedPixels", Plain(), [](Bytes& f) { f.pop_back(); }, data},
        BadHeader{"RunsWithoutData", With(Plain(), [](BmpLayout& s) {
                      s.compression = 1;
                      // A single byte is not even one pair of count and value. Nothing could be
                      // shown from it, so the file is refused instead of being drawn as far as it
                      // goes.
                      s.pixels = {0};
                  }), nullptr, data}};
}

// What the shared reader tests need to know about this format: the reader class, files it must
// read and files it must refuse. Inside this struct the name Reader means the image class, not the
// helper above.
struct BmpSamples {
    using Reader = jImageBMP;
    // Every depth in both row orders, and both run-length forms.
    static std::vector<Bytes> Pictures() {
        std::vector<Bytes> files;
        // Two files for each depth, one in each row order. The 32-bit depth joins in the next
        // loop, as bit fields with the bottom row first.
        for (int bits : {1, 4, 8, 16, 24}) {
            const auto colours = bits <= 8 ? GreyColors(1 << bits) : std::vector<RGBQUAD>{};
            files.push_back(SimpleBMP(Noise(19, 9, bits), bits, colours));
            files.push_back(SimpleBMP(Noise(19, 9, bits), bits, colours, true));
        }
        for (int bits : {16, 32}) files.push_back(MakeBMP(Fields(bits, 124, Noise(19, 9, 24, 3))));
        BmpLayout os2;
        os2.infoSize = 12;
        os2.width = 19;
        os2.height = 9;
        os2.colors = GreyColors();
        os2.pixels = PackRows(Noise(19, 9, 8), 8, false);
        files.push_back(MakeBMP(os2));
        for (int bits : {4, 8}) {
            BmpLayout layout;
            layout.width = 19;
            layout.height = 9;
            layout.bits = bits;
            layout.compression = bits == 8 ? jImageBMP::rle8 : jImageBMP::rle4;
            layout.colors = GreyColors(1 << bits);
            // Blocks is used instead of plain noise so that the coded data has stretches of equal
            // pixels as well as mixed ones. The colour table must match the depth, 16 or 256
            // entries.
            layout.pixels = EncodeRLE(Blocks(19, 9, bits), bits);
            files.push_back(MakeBMP(layout));
        }
        return files;
    }
    static std::vector<Refusal> Refusals() {
        std::vector<Refusal> refusals;
        for (const BadHeader& b : BadHeaders()) {
            Bytes file = MakeBMP(b.layout);
            // Damage is done after the file is built, so the fields it overwrites are otherwise
            // consistent with the pixels and colours present.
            if (b.damage) b.damage(file);
            // The notice is expected word for word: the kind of error, the name that files in
            // memory go by, then the reason.
            refusals.push_back(Refusal{b.name, file, std::string("File type error:MEMORY: ") + b.why});
        }
        return refusals;
    }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Bmp, ReaderSuite, BmpSamples);

TEST(BmpReader, AnImageInsideALargerFile) {
    const Picture picture = Noise(5, 3, 4);
    Bytes bmp = SimpleBMP(picture, 4, GreyColors(16));
    Bytes file = bmp;
    // Offsets stored in the BMP count from its own first byte, so the reader has to add the 100
    // bytes in front. The filler at both ends is not zero, to show up if it is taken for picture
    // data.
    file.insert(file.begin(), 100, 0xAB);
    file.resize(file.size() + 50, 0xCD);
    Reader r(file);
    // ReadHeader starts at the file's current position, so this call tells it where the picture
    // begins.
    ASSERT_EQ(r.image.Seek(100, jSeekStart), 100);
    ASSERT_EQ(r.image.ReadHeader(), 1);
    // The offset is kept from the start of the whole file. Three rows of 5 pixels at 4 bits take 4
    // bytes each, so the pixels are the last 12 bytes of the BMP.
    EXPECT_EQ(r.image.pixelOffset, 100 + int32_t(bmp.size() - 3 * 4));
    // There is only one frame, so asking for frame 5 gives frame 0 and leaves the file at the
    // first pixel byte. The next line reads that position back with a seek of zero.
    EXPECT_EQ(r.image.SeekFrame(5, jSeekStart), 0);
    EXPECT_EQ(r.image.Seek(0, jSeekCurrent), r.image.pixelOffset);
    Target t(5, 3);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(t.Pixels(), picture);
    // Read again after drawing moved the file: the same header, where it was found.
    NoticeRecorder rec;
    EXPECT_EQ(r.image.ReadHeader(), 1);
    EXPECT_EQ(rec.count(), 0u);
    EXPECT_EQ(r.image.pixelOffset, 100 + int32_t(bmp.size() - 3 * 4));
    r.image.SetBitmap(nullptr);
}

TEST(BmpReader, DiskFilesAcrossBlocks) {
    TempDir dir;
    const Picture plain = Noise(300, 90, 8);  // 27000 bytes: several blocks
    const Picture runs = Noise(300, 90, 8, 3);  // mostly literals: long stretches cross blocks
    BmpLayout rle;
    rle.width = 300;
    rle.height = 90;
    rle.compression = jImageBMP::rle8;
    rle.colors = GreyColors();
    rle.pixels = EncodeRLE(runs, 8);
    const std::string plainName = dir.Write("plain.bmp", SimpleBMP(plain, 8, GreyColors()));
    const std::string rleName = dir.Write("runs.bmp", MakeBMP(rle));
    // Both files go through the same steps, once as plain rows and once as run-length data, where
    // the codes left of the clip have to be read through to reach it.
    for (auto [name, picture] : {std::pair{plainName, plain}, std::pair{rleName, runs}}) {
        jImageBMP image;
        ASSERT_EQ(image.Open(name.c_str(), jOpenRead), 1);
        Target t(300, 90);
        image.SetBitmap(&t.bitmap);
        ASSERT_EQ(image.ReadFrame(0, 0, nullptr), 0) << name;
        EXPECT_EQ(t.Pixels(), picture) << name;
        // Again, through a clip low in the picture, after the file moved on.
        Target u(300, 90);
        image.SetBitmap(&u.bitmap);
        // Rows 70 to 89 are at the bottom of the picture and so come first in the file, which the
        // first draw has already read to its top row. The reader must go back for them.
        const RECT clip{100, 70, 250, 90};
        ASSERT_EQ(image.ReadFrame(0, 0, &clip), 0);
        EXPECT_EQ(u.At(100, 70), picture[70][100]);
        // The right and bottom edges of a clip are exclusive, so column 249 and row 89 are the
        // last ones drawn.
        EXPECT_EQ(u.At(249, 89), picture[89][249]);
        EXPECT_EQ(u.At(99, 70), 0xEE);
        image.SetBitmap(nullptr);
    }
}

TEST(BmpReader, NativeBitmapsHoldTheFilesPixels) {
    for (int bits : {1, 4, 24}) {
        const Picture picture = Noise(11, 3, bits);
        const auto colours = bits <= 8 ? GreyColors(1 << bits) : std::vector<RGBQUAD>{};
        Reader r(SimpleBMP(picture, bits, colours));
        std::unique_ptr<jBitmap> built(r.image.BuildBitmap(1));
        ASSERT_TRUE(built) << bits;
        EXPECT_EQ(built->bitCount, bits);
        const Bytes rows = PackRows(picture, bits, true);
        // Bytes that hold pixels, with the padding left out: 11 pixels take 2 bytes at 1 bit, 6 at
        // 4 bits and 33 at 24 bits. Unused bits in the last of them are still compared.
        const size_t used = size_t(11 * bits + 7) / 8;
        // Rows of the bitmap are reached from the top one by rowStep, whatever their order in
        // memory, while the expected rows are packed top first and a stride apart.
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(0, std::memcmp(built->topRow + y * built->rowStep, rows.data() + size_t(y) * size_t(built->stride), used))
                << bits << " bits, row " << y;
    }
    // Run-length 4-bit pictures pack their indices into a 4-bit bitmap.
    BmpLayout layout;
    layout.width = 7;
    layout.height = 2;
    layout.bits = 4;
    layout.compression = jImageBMP::rle4;
    layout.colors = GreyColors(16);
    // The bottom row is a run of 7 alternating 1 and 2. The top row is a literal of 7, three bytes
    // with half of the last unused, then one pad byte to make the length even.
    layout.pixels = {7, 0x12, 0, 0, 0, 7, 0x34, 0x56, 0x70, 0, 0, 1};
    Reader r(MakeBMP(layout));
    std::unique_ptr<jBitmap> built(r.image.BuildBitmap(1));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->bitCount, 4);
    EXPECT_EQ(built->topRow[0], 0x34);
    EXPECT_EQ(built->topRow[2], 0x70);
    // One step down from the top row is the row that was coded first.
    EXPECT_EQ(built->topRow[built->rowStep], 0x12);
}

TEST(BmpReader, TransparentColourIsTheTopLeftDrawnPixel) {
    const Picture picture = Noise(4, 3, 8);
    Reader r(SimpleBMP(picture, 8, GreyColors()));
    Target t(4, 3);
    r.image.SetBitmap(&t.bitmap);
    const RECT clip{2, 1, 4, 3};
    ASSERT_EQ(r.image.ReadFrame(0, 0, &clip), 0);
    // The clip starts at column 2 of row 1, so that pixel counts and not the picture's own corner.
    // Only the low byte is compared, because the value also takes in bytes that follow the pixel
    // in its row.
    EXPECT_EQ(r.image.frameInfo->transparentColor & 0xFF, picture[1][2]);
    // The last pixel of the row that lies last in memory: the value stops at the row's end.
    const RECT corner{3, 0, 4, 1};
    ASSERT_EQ(r.image.ReadFrame(0, 0, &corner), 0);
    // Column 3 is the last byte of its row, so nothing follows to fill the upper bytes and the
    // whole value must equal the pixel.
    EXPECT_EQ(r.image.frameInfo->transparentColor, picture[0][3]);
    r.image.SetBitmap(nullptr);
}

TEST(BmpReader, SettingsItCannotHonour) {
    Reader r(SimpleBMP(Noise(2, 2, 8), 8, GreyColors()));
    NoticeRecorder rec;
    r.image.SetTransparent(1);
    r.image.SetTransparentColor(3);
    r.image.SetTranslate(1);
    EXPECT_EQ(r.image.WriteHeader(), 0);
    EXPECT_EQ(r.image.WriteFrame(0, 0, nullptr), 0);
    // One notice for each of the five calls above, in the same words. The flags checked next must
    // stay as they were.
    EXPECT_EQ(rec.texts(), std::vector<std::string>(5, "Not implemented"));
    EXPECT_EQ(r.image.frameInfo->transparent, 0);
    EXPECT_EQ(r.image.frameInfo->translate, 0);
    // Cleared so that the count below belongs to ColorChange alone.
    rec.clear();
    r.image.ColorChange();  // converts afresh on every frame: nothing to rebuild, nothing to report
    EXPECT_EQ(rec.count(), 0u);
}

TEST(BmpReader, TargetsItCannotDraw) {
    Reader r(SimpleBMP(Noise(2, 2, 8), 8, GreyColors()));
    NoticeRecorder rec;
    // No bitmap has been attached yet, so there is nothing to draw into. The call must fail with a
    // notice and not touch the picture.
    EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), -1);
    EXPECT_EQ(rec.last().text, "Bitmap error:MEMORY");
    jBitmap deep(2, 2, 16);
    r.image.SetBitmap(&deep);
    EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), -1);  // indices do not fit 16-bit pixels
    EXPECT_EQ(rec.count(), 2u);
    r.image.SetBitmap(nullptr);
}

TEST(BmpReader, DestroyingTheImageClosesItsFile) {
    NoticeRecorder rec;
    Bytes file = SimpleBMP(Noise(2, 2, 8), 8, GreyColors());
    { Reader r(file); }
    // The reader died at the closing brace above while the recorder still lives, so a complaint
    // from closing the file would be counted here.
    EXPECT_EQ(rec.count(), 0u);
}

}  // namespace

namespace {

// The colours of a picture, counted for a palette: true colour by its own colours (not the
// key's), palette pictures by their entries.
TEST(BmpReader, CountsTheColoursOfItsPicture) {
    Picture colours = Noise(5, 3, 24, 4);
    // A known colour among the noise gives one entry whose count and sums can be checked exactly.
    colours[0][0] = 0x123456;
    Reader truecolour(SimpleBMP(colours, 24, {}));
    jColorCounts counts;
    ASSERT_TRUE(truecolour.image.CountColors(counts));
    EXPECT_EQ(counts.Total(), 15u);
    // The index is built from 5 bits of each component, red highest: 0x12, 0x34 and 0x56 give 2, 6
    // and 10, and 2 * 1024 + 6 * 32 + 10 = 0x08CA.
    EXPECT_EQ(counts[0x08CA].count, 1u);  // 0x12, 0x34, 0x56 by five bits each
    // The sums keep the full eight-bit values, not the five-bit ones of the index, so one pixel
    // adds 0x34 and not 6.
    EXPECT_EQ(counts[0x08CA].green, 0x34u);
    uint64_t white = 0;
    // The last entry also takes near-whites, from 0xF8 up in each component. Comparing it with
    // pure white alone holds only as long as the noise for these arguments has no such colours.
    for (const auto& row : colours) white += uint64_t(std::count(row.begin(), row.end(), 0xFFFFFFu));
    EXPECT_EQ(counts[0x7FFF].count, white);

    std::vector<RGBQUAD> grey = GreyColors();
    Reader palette(SimpleBMP(Picture{{7, 7, 0x40}}, 8, grey));
    jColorCounts entries;
    ASSERT_TRUE(palette.image.CountColors(entries));
    // Grey 7 loses its low three bits and falls in entry 0, twice. The red sum of 7 + 7 = 14 shows
    // that the palette's colour was added once for each pixel. Grey 0x40 gives 8 for each
    // component, which makes 0x2108.
    EXPECT_EQ(entries[0x0000].count, 2u);  // grey 7
    EXPECT_EQ(entries[0x000].red, 14u);
    EXPECT_EQ(entries[0x2108].count, 1u);  // grey 0x40
    EXPECT_EQ(entries.Total(), 3u);
}

}  // namespace
