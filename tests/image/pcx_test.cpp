// The PCX reader: planes and depths, the two palettes, runs against clips and row ends,
// disk files, hostile headers and data.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "image/image_pcx.h"
#include "image_files.h"
#include "reader_suite.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// Opens an image over a file held in memory without reading its header, so a test can choose when
// ReadHeader or ReadFrame first runs. Members are destroyed in reverse order, so bytes outlives
// the image opened on it; keep bytes declared before image.
struct Reader {
    explicit Reader(Bytes file) : bytes(std::move(file)) { ok = OpenMemory(image, bytes); }
    Bytes bytes;
    jImagePCX image;
    bool ok;
};

struct Layout {
    int bits, planes, width;
};
// GoogleTest finds this overload by argument lookup and uses it to name the parameter when a
// layout fails.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.bits << " bits x " << l.planes << " planes, width " << l.width; }

// With three or four 8-bit planes a pixel is a 24-bit colour; in the other layouts it is a palette
// index. The expectations below branch on this.
bool Colour(const Layout& l) { return l.bits == 8 && l.planes >= 3; }

// The depth passed to Noise is that of a whole pixel, not of one plane: {1, 4} gives 4 and {4, 1}
// gives 4, while {8, 3} and {8, 4} both give 24.
Picture PictureFor(const Layout& l, int height, uint32_t seed = 1) {
    return Noise(l.width, height, Colour(l) ? 24 : l.bits == 1 ? l.planes : l.bits, seed);
}

// Sets the sixteen header colours but leaves endColors empty, so a test that wants a palette at
// the end of the file has to add it. Entry 1 is 0xAA0000, which is why tests look for a red of
// 0xAA there.
PcxLayout LayoutFor(const Layout& l, int height) {
    PcxLayout layout;
    layout.width = l.width;
    layout.height = height;
    layout.bits = l.bits;
    layout.planes = l.planes;
    layout.headerColors = Colors({0x000000, 0xAA0000, 0x00AA00, 0xAAAA00, 0x0000AA, 0xAA00AA, 0x0055AA, 0xAAAAAA,
                                0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF});
    return layout;
}

class PcxLayouts : public ::testing::TestWithParam<Layout> {};

// Checks the sizes in the records first, then draws the whole picture and compares every pixel.
TEST_P(PcxLayouts, EveryPixelAndTheRecords) {
    const Layout l = GetParam();
    const Picture picture = PictureFor(l, 4);
    PcxLayout layout = LayoutFor(l, 4);
    Reader r(MakePCX(layout, picture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    const int perLine = BytesPerLine(layout);
    // The sizes count different things: rowBytes is one row over all planes, frameSize is all rows
    // of a single plane, and dataSize is all rows of all planes.
    EXPECT_EQ(r.image.rowBytes, l.planes * perLine);
    const jFrameInfo& f = *r.image.frameInfo;
    EXPECT_EQ(f.width, l.width);
    EXPECT_EQ(f.height, 4);
    EXPECT_EQ(f.bitCount, l.bits);
    EXPECT_EQ(f.planes, l.planes);
    EXPECT_EQ(f.frameSize, 4 * perLine);
    EXPECT_EQ(r.image.imageInfo->dataSize, 4 * l.planes * perLine);
    EXPECT_EQ(r.image.imageInfo->frames, 1);
    if (Colour(l)) {
        EXPECT_EQ(f.palette, nullptr);  // true colour without a palette at the end
        EXPECT_EQ(f.paletteChanged, 0);
    } else {
        ASSERT_NE(f.palette, nullptr);
        EXPECT_EQ(f.paletteChanged, 1);
        EXPECT_EQ(f.palette[1].rgbRed, 0xAA);  // the header's colours
        EXPECT_EQ(f.palette[15].rgbBlue, 0xFF);
    }

    Target t(l.width, 4);
    // The target needs its colour table before drawing, because colour pictures are matched
    // against it: each expected 24-bit value goes through Keyed with the same table. Indexed
    // pictures must arrive with their indices unchanged.
    auto key = KeyColours();
    t.bitmap.SetColors(key.data(), 0, 256);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    Picture expected = picture;
    if (Colour(l))
        for (auto& row : expected)
            for (auto& v : row) v = Keyed(t.bitmap, v);
    EXPECT_EQ(t.Pixels(), expected);
    // The target is declared after the reader and so is destroyed first; detaching it here keeps
    // the reader from holding a pointer to a dead bitmap. The other tests that draw end the same
    // way.
    r.image.SetBitmap(nullptr);
}

// The one-bit widths are not multiples of 8, so each row ends inside a byte: 37 pixels fill four
// bytes and five bits of a fifth. Five 4-bit pixels likewise end on half a byte.
INSTANTIATE_TEST_SUITE_P(Layouts, PcxLayouts,
                         ::testing::Values(Layout{1, 1, 13}, Layout{1, 2, 9}, Layout{1, 3, 7}, Layout{1, 4, 37},
                                           Layout{4, 1, 5}, Layout{8, 1, 7}, Layout{8, 3, 5}, Layout{8, 4, 6}));

// Blocks of 40 by 30 pixels step through all sixteen indices, so each of the four planes carries
// both zeros and ones. At (600, 450) the value is (15 + 15) % 16 = 14.
TEST(PcxReader, EgaPictureThroughTheHeaderPalette) {
    const Layout ega{1, 4, 640};
    Picture picture(480, std::vector<uint32_t>(640));
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) picture[size_t(y)][size_t(x)] = uint32_t((x / 40 + y / 30) % 16);
    Reader r(MakePCX(LayoutFor(ega, 480), picture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    // 640 one-bit pixels take 80 bytes in each of the four planes.
    EXPECT_EQ(r.image.rowBytes, 4 * 80);
    Target t(640, 480);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(t.Pixels(), picture);
    EXPECT_TRUE(r.image.HasObjectID("IPCX"));
    r.image.SetBitmap(nullptr);
}

TEST(PcxReader, TheTwoPalettes) {
    const Layout eight{8, 1, 6};
    PcxLayout layout = LayoutFor(eight, 2);
    layout.endColors = GreyColors();
    // Reversed, entry i is the grey 255 - i, so entry 200 is 55. The result can then be told apart
    // from a plain grey ramp as well as from the header's colours.
    std::reverse(layout.endColors.begin(), layout.endColors.end());
    Reader with(MakePCX(layout, PictureFor(eight, 2)));
    ASSERT_EQ(with.image.ReadHeader(), 1);
    EXPECT_EQ(with.image.frameInfo->palette[0].rgbRed, 255);  // the end palette replaces the header's
    EXPECT_EQ(with.image.frameInfo->palette[200].rgbGreen, 55);

    layout.endColors.clear();
    Reader without(MakePCX(layout, PictureFor(eight, 2)));
    ASSERT_EQ(without.image.ReadHeader(), 1);
    const RGBQUAD* p = without.image.frameInfo->palette;
    EXPECT_EQ(p[1].rgbRed, 0xAA);
    // The header has room for sixteen colours only; the remaining entries must be black rather
    // than left over from elsewhere.
    for (int i = 16; i < 256; ++i) EXPECT_EQ(p[i].rgbRed | p[i].rgbGreen | p[i].rgbBlue, 0) << i;

    // A colour picture may bring a palette of its own; a 16-colour one keeps the header's even
    // when its last pixel bytes happen to look like the marker.
    const Layout colour{8, 3, 4};
    // The pixels are true colours and do not index this palette, yet it is still handed on in
    // frameInfo; without one the pointer is null.
    PcxLayout rgb = LayoutFor(colour, 2);
    rgb.endColors = GreyColors();
    Reader suggested(MakePCX(rgb, PictureFor(colour, 2)));
    ASSERT_EQ(suggested.image.ReadHeader(), 1);
    ASSERT_NE(suggested.image.frameInfo->palette, nullptr);
    EXPECT_EQ(suggested.image.frameInfo->palette[128].rgbBlue, 128);

    const Layout ega{1, 4, 16};
    PcxLayout lookalike = LayoutFor(ega, 400);
    Picture flat(400, std::vector<uint32_t>(16, 0));
    Bytes file = MakePCX(lookalike, flat);
    // An end palette takes 769 bytes: the marker 0x0C and 256 colours of three bytes. The 400 rows
    // make the file long enough for this position to fall in the pixel data instead of the header.
    file[file.size() - 769] = 0x0C;  // a literal pixel byte of 12 where the marker would be
    Reader sixteen(file);
    ASSERT_EQ(sixteen.image.ReadHeader(), 1);
    EXPECT_EQ(sixteen.image.frameInfo->palette[1].rgbRed, 0xAA);
}

// Skipping to the clip's left edge must split a run, not drop it or restart it. The run covers
// columns 3 to 7 and the clip starts at 5, so three of the five 9s are drawn, followed by the 4 in
// column 8.
TEST(PcxReader, ARunAcrossTheClipsLeftEdge) {
    PcxLayout layout;
    layout.width = 9;
    layout.height = 1;
    Bytes file = PcxHeader(layout);
    // A byte with its top two bits set is a run whose length is the low six bits: 0xC5 means five
    // copies of the byte after it.
    file.insert(file.end(), {1, 2, 3, 0xC5, 9, 4, 0});  // 1 2 3, five 9s from column 3, 4, pad
    Reader r(file);
    Target t(9, 1);
    r.image.SetBitmap(&t.bitmap);
    const RECT clip{5, 0, 9, 1};
    // No ReadHeader comes before this call; ReadFrame is enough by itself once the file is open.
    ASSERT_EQ(r.image.ReadFrame(0, 0, &clip), 0);
    // 0xEE is what an untouched target pixel holds, so columns 0 to 4 show that nothing was drawn
    // outside the clip.
    EXPECT_EQ(t.Pixels(), (Picture{{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 9, 9, 9, 4}}));
    // The value matches the pixel at the clip's left edge, not the 1 that starts the row. Only the
    // low byte is compared.
    EXPECT_EQ(r.image.frameInfo->transparentColor & 0xFF, 9u);
    r.image.SetBitmap(nullptr);
}

TEST(PcxReader, RunsStopAtTheRowEnd) {
    PcxLayout layout;
    layout.width = 4;
    layout.height = 2;
    Bytes file = PcxHeader(layout);
    file.insert(file.end(), {0xC8, 7, 1, 2, 3, 4});  // eight 7s in a row of four; the next row is literal
    NoticeRecorder rec;
    Reader r(file);
    // The target is one row taller than the picture, so a run spilling past the last row would
    // show up in place of the 0xEE there.
    Target t(4, 3);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(t.Pixels(), (Picture{{7, 7, 7, 7}, {1, 2, 3, 4}, {0xEE, 0xEE, 0xEE, 0xEE}}));
    EXPECT_EQ(rec.count(), 0u);  // such files exist: the rest of the run is dropped
    r.image.SetBitmap(nullptr);
}

TEST(PcxReader, HeaderOriginAndPaddedLines) {
    const Layout l{8, 1, 5};
    PcxLayout layout = LayoutFor(l, 3);
    // The width comes from the distance between the edges, so an origin of 100 still gives 5, and
    // the picture is drawn from the target's own corner rather than at (100, 7).
    layout.xmin = 100;
    layout.ymin = 7;
    // Each row stores 12 bytes for 5 pixels. The 7 extra must be decoded and thrown away, or the
    // following rows would shift.
    layout.bytesPerLine = 12;  // padding bytes past the picture's width
    const Picture picture = PictureFor(l, 3);
    Reader r(MakePCX(layout, picture));
    Target t(5, 3);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(r.image.frameInfo->width, 5);
    EXPECT_EQ(t.Pixels(), picture);
    r.image.SetBitmap(nullptr);
}

TEST(PcxReader, TruncatedDataIsReportedOnceAndDrawnAsZero) {
    const Layout l{8, 1, 8};
    const Picture picture = PictureFor(l, 4);
    Bytes file = MakePCX(LayoutFor(l, 4), picture);
    Bytes rows = PcxHeader(LayoutFor(l, 4));
    // Encoding the first row alone after a header gives the offset at which the second row begins
    // in the full file, whatever length the noise packs to.
    EncodeLine(rows, std::vector<unsigned char>(picture[0].begin(), picture[0].end()).data(), 8);
    file.resize(rows.size() + 3);  // the first row and three bytes of the second
    NoticeRecorder rec;
    Reader r(file);
    Target t(8, 4);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    // The second drawing meets the same early end but must not add a second notice.
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    const Picture shown = t.Pixels();
    EXPECT_EQ(shown[0], picture[0]);
    // Rows with no data become 0 instead of keeping the target's 0xEE.
    EXPECT_EQ(shown[3], std::vector<uint32_t>(8, 0));
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().text, "File read error:MEMORY: its data ends early: shown as far as it goes");
    r.image.SetBitmap(nullptr);
}

struct BadHeader {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*damage)(Bytes&);
    const char* why;  // what the notice says the file is
};
// Supplies the shared ReaderSuite with what it needs for this format: the reader class, good files
// and files to refuse. Inside this struct, Reader means jImagePCX and not the helper above.
struct PcxSamples {
    using Reader = jImagePCX;
    // One-bit planes, four and eight bits in one plane, and colour planes.
    static std::vector<Bytes> Pictures() {
        std::vector<Bytes> files;
        for (Layout l : {Layout{1, 1, 19}, Layout{1, 4, 19}, Layout{4, 1, 19}, Layout{8, 1, 19}, Layout{8, 3, 19}})
            files.push_back(MakePCX(LayoutFor(l, 9), PictureFor(l, 9)));
        return files;
    }
    static std::vector<Refusal> Refusals();
};

std::vector<Refusal> PcxSamples::Refusals() {
    // Offsets follow the PCX header: 3 is bits per pixel, 4 the left edge, 8 the right, 10 the
    // bottom, 65 the planes and 66 the bytes per line. The undamaged right edge is 7, so a left
    // edge of 10 lies beyond it. The widest case makes 65536 pixels with lines of 65535 bytes, yet
    // expects the size message, so size is judged before line length. A bottom edge of 30000 means
    // 240008 bytes of pixels, over 7600 even in the longest runs.
    const BadHeader cases[] = {BadHeader{"Manufacturer", [](Bytes& f) { f[0] = 9; }, "not a PCX file"},
                      BadHeader{"Encoding", [](Bytes& f) { f[2] = 0; }, "not a PCX file"},
                      BadHeader{"ZeroPlanes", [](Bytes& f) { f[65] = 0; }, "PCX of a layout other than 1 to 4 one-bit planes, 4 or 8 bits, or 8-bit colour planes"},
                      BadHeader{"TwoBitPixels", [](Bytes& f) { f[3] = 2; }, "PCX of a layout other than 1 to 4 one-bit planes, 4 or 8 bits, or 8-bit colour planes"},
                      BadHeader{"TwoEightBitPlanes", [](Bytes& f) { f[65] = 2; }, "PCX of a layout other than 1 to 4 one-bit planes, 4 or 8 bits, or 8-bit colour planes"},
                      BadHeader{"FiveOneBitPlanes", [](Bytes& f) { f[3] = 1, f[65] = 5; }, "PCX of a layout other than 1 to 4 one-bit planes, 4 or 8 bits, or 8-bit colour planes"},
                      BadHeader{"LinesShorterThanTheWidth", [](Bytes& f) { PutLE16(f, 66, 7); }, "PCX whose lines are shorter than its width"},
                      BadHeader{"RightOfLeftEdge", [](Bytes& f) { PutLE16(f, 4, 10); }, "PCX whose size is out of range"},
                      BadHeader{"WiderThanTheSurfaces", [](Bytes& f) { PutLE16(f, 8, 0xFFFF), PutLE16(f, 66, 0xFFFF); }, "PCX whose size is out of range"},
                      BadHeader{"MorePictureThanTheDataCanHold", [](Bytes& f) { PutLE16(f, 10, 30000); }, "PCX with less data than its picture needs"},
                      BadHeader{"HeaderOnly", [](Bytes& f) { f.resize(128); }, "PCX with less data than its picture needs"},
                      BadHeader{"ShortHeader", [](Bytes& f) { f.resize(100); }, "PCX cut short in its header"}};
    const Layout l{8, 1, 8};
    std::vector<Refusal> refusals;
    for (const BadHeader& b : cases) {
        // Each case damages a newly made file, so one fault never hides behind another.
        Bytes file = MakePCX(LayoutFor(l, 4), PictureFor(l, 4));
        b.damage(file);
        refusals.push_back(Refusal{b.name, file, std::string("File type error:MEMORY: ") + b.why});
    }
    return refusals;
}
INSTANTIATE_TYPED_TEST_SUITE_P(Pcx, ReaderSuite, PcxSamples);

TEST(PcxReader, DiskFileWithItsEndPalette) {
    const Layout l{8, 1, 400};
    PcxLayout layout = LayoutFor(l, 60);
    layout.endColors = GreyColors();
    const Picture picture = PictureFor(l, 60, 5);  // mostly literals: about 24000 bytes
    // Declared before the image, so the directory outlives the reader that has a file open in it.
    TempDir dir;
    const std::string name = dir.Write("noise.pcx", MakePCX(layout, picture));
    jImagePCX image;
    ASSERT_EQ(image.Open(name.c_str(), jOpenRead), 1);
    Target t(400, 60);
    image.SetBitmap(&t.bitmap);
    ASSERT_EQ(image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(t.Pixels(), picture);
    EXPECT_EQ(image.frameInfo->palette[77].rgbRed, 77);
    // Right and bottom are exclusive: (399, 59) is the last pixel drawn, and column 389 lies just
    // outside.
    const RECT clip{390, 50, 400, 60};
    Target u(400, 60);
    // Changing the target and drawing again also shows that ReadFrame returns to the start of the
    // pixel data by itself.
    image.SetBitmap(&u.bitmap);
    ASSERT_EQ(image.ReadFrame(0, 0, &clip), 0);
    EXPECT_EQ(u.At(399, 59), picture[59][399]);
    EXPECT_EQ(u.At(389, 59), 0xEE);
    // The header read again after drawing: found where it was, with its end palette.
    NoticeRecorder rec;
    EXPECT_EQ(image.ReadHeader(), 1);
    EXPECT_EQ(rec.count(), 0u);
    EXPECT_EQ(image.frameInfo->palette[77].rgbRed, 77);
    image.SetBitmap(nullptr);
}

TEST(PcxReader, NativeBitmaps) {
    const Layout mono{1, 1, 12};
    const Picture bits = PictureFor(mono, 2);
    Reader one(MakePCX(LayoutFor(mono, 2), bits));
    // The caller owns the bitmap that BuildBitmap returns, hence the unique_ptr.
    std::unique_ptr<jBitmap> a(one.image.BuildBitmap(1));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bitCount, 1);
    // The leftmost pixel is the highest bit of its byte: x = 9 is read from byte 1, shifted right
    // by 6.
    for (int x = 0; x < 12; ++x) EXPECT_EQ((a->topRow[x / 8] >> (7 - x % 8)) & 1, int(bits[0][size_t(x)])) << x;

    const Layout ega{1, 4, 12};
    const Picture sixteen = PictureFor(ega, 2);
    Reader four(MakePCX(LayoutFor(ega, 2), sixteen));
    std::unique_ptr<jBitmap> b(four.image.BuildBitmap(1));
    ASSERT_TRUE(b);
    // Four one-bit planes are merged into one index per byte, so the bitmap is 8 bits deep and its
    // table starts with the header's colours.
    EXPECT_EQ(b->bitCount, 8);
    EXPECT_EQ(b->topRow[b->rowStep + 11], sixteen[1][11]);
    EXPECT_EQ(b->colorTable[1].rgbRed, 0xAA);
}

TEST(PcxReader, SettingsItCannotHonour) {
    const Layout l{8, 1, 4};
    Reader r(MakePCX(LayoutFor(l, 2), PictureFor(l, 2)));
    NoticeRecorder rec;
    r.image.SetTransparent(1);
    r.image.SetTransparentColor(3);
    r.image.SetTranslate(1);
    EXPECT_EQ(r.image.WriteHeader(), 0);
    EXPECT_EQ(r.image.WriteFrame(0, 0, nullptr), 0);
    // One notice for each of the five calls above, setters and writers alike; the refused
    // SetTransparent also leaves the record at 0.
    EXPECT_EQ(rec.texts(), std::vector<std::string>(5, "Not implemented"));
    EXPECT_EQ(r.image.frameInfo->transparent, 0);
    rec.clear();
    r.image.ColorChange();
    EXPECT_EQ(rec.count(), 0u);
    // SetBitmap was not called, so drawing fails with -1 and a notice, where a successful read
    // returns 0.
    EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), -1);  // no target
    EXPECT_EQ(rec.last().text, "Bitmap error:MEMORY");
}

}  // namespace
