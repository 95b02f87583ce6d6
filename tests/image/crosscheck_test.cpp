// Files written by ImageMagick decode to the pixels libavcodec's decoders give for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/bytes.h"
#include "image/image_bmp.h"
#include "image/image_dcx.h"
#include "image/image_pcx.h"
#include "image_files.h"
#include "independent_decode.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// A colour cube of 6 x 7 x 6 levels and four greys: neighbouring colours land on different
// entries, so a pixel decoded with the wrong colour shows.
std::vector<RGBQUAD> CubeColours() {
    // The cube gives 6 * 7 * 6 = 252 entries and the greys 4 more, exactly the 256 that
    // ExpectSamePixels hands to SetColors. Entry (r, g, b) stands at (r * 7 + g) * 6 + b.
    std::vector<RGBQUAD> c;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b) c.push_back(RGBQUAD{BYTE(b * 51), BYTE(g * 42), BYTE(r * 51), 0});
    for (int i = 1; i <= 4; ++i) c.push_back(RGBQUAD{BYTE(i * 51 - 25), BYTE(i * 51 - 25), BYTE(i * 51 - 25), 0});
    return c;
}

uint32_t RgbOf(const RGBQUAD& c) { return uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue; }

// Draws the image's current frame into an 8-bit target and compares it with `reference`: the
// same indices and colours for palette pictures, the key's closest colour for true colour.
void ExpectSamePixels(jImage& image, const Decoded& reference) {
    const Undithered oneByOne;
    ASSERT_EQ(image.frameInfo->width, reference.width);
    ASSERT_EQ(image.frameInfo->height, reference.height);
    Target target(reference.width, reference.height);
    // The key has to be in the target before ReadFrame: a true-colour picture is matched to these
    // colours as it is drawn, and the reference colours are looked up in the same table
    // afterwards.
    auto key = CubeColours();
    target.bitmap.SetColors(key.data(), 0, 256);
    image.SetBitmap(&target.bitmap);
    ASSERT_EQ(image.ReadFrame(0, 0, nullptr), image.frameInfo->frame);
    const RGBQUAD* palette = image.frameInfo->palette;
    // Depth is bits times planes, as PCX spreads a pixel over planes: 3 planes of 8 bits are 24
    // and true colour, 4 planes of 1 bit are 4 and have a palette.
    const bool trueColour = image.frameInfo->bitCount * image.frameInfo->planes > 8;
    int wrong = 0;
    // Stops after five failures, so that a picture decoded wrong throughout doesn't fill the log.
    // A palette pixel can fail on both its index and its colour, so the count may end at 6.
    for (int y = 0; y < reference.height && wrong < 5; ++y)
        for (int x = 0; x < reference.width && wrong < 5; ++x) {
            const size_t i = size_t(y) * size_t(reference.width) + size_t(x);
            const BYTE ours = target.At(x, y);
            if (trueColour) {
                if (ours != Keyed(target.bitmap, reference.rgb[i])) ++wrong, ADD_FAILURE() << "pixel " << x << "," << y;
                continue;
            }
            ASSERT_NE(palette, nullptr);
            // The index is checked apart from the colour, since two entries may hold the same
            // colour and a wrong index would then pass the test below. A reference without indices
            // is compared by colour alone.
            if (reference.paletted && ours != reference.index[i]) ++wrong, ADD_FAILURE() << "index at " << x << "," << y;
            if (RgbOf(palette[ours]) != reference.rgb[i]) ++wrong, ADD_FAILURE() << "colour at " << x << "," << y;
        }
    // The target dies with this function while the image lives on, and for a DCX file the image is
    // drawn again for the next page.
    image.SetBitmap(nullptr);
}

// One file for convert to write and the readers to decode. The options run straight into the
// quoted path, so they end either in a format prefix such as BMP3: or in a space.
struct Made {
    const char* name;     // file written, its extension picks the reader
    const char* options;  // ImageMagick options and output prefix
};
void PrintTo(const Made& m, std::ostream* os) { *os << m.name; }

class ImageMagickCrossCheck : public ::testing::TestWithParam<Made> {};

TEST_P(ImageMagickCrossCheck, SamePixelsAsLibavcodec) {
    ASSERT_TRUE(Shell("convert -version >/dev/null")) << "ImageMagick is needed (./run installs it)";
    const Made& m = GetParam();
    TempDir dir;
    const std::string name = m.name;
    const std::string path = (dir.path() / m.name).string();
    // The fixed seed makes the plasma the same in each run. It stands before the options because
    // convert has to know it when it reaches plasma:.
    ASSERT_TRUE(Shell(std::string("convert -seed 3 ") + m.options + "'" + path + "'")) << m.options;
    Bytes file = ReadAll(path);
    ASSERT_GT(file.size(), 128u);
    NoticeRecorder rec;

    if (name.ends_with(".bmp")) {
        Decoded reference;
        ASSERT_TRUE(DecodeWithAvcodec(AV_CODEC_ID_BMP, file.data(), file.size(), reference));
        jImageBMP image;
        ASSERT_TRUE(OpenMemory(image, file));
        ASSERT_EQ(image.ReadHeader(), 1);
        ExpectSamePixels(image, reference);
        if (image.frameInfo->bitCount == 24) {
            // The native bitmap holds the file's colours themselves.
            std::unique_ptr<jBitmap> built(image.BuildBitmap(1));
            ASSERT_TRUE(built);
            for (int y = 0; y < reference.height; ++y)
                for (int x = 0; x < reference.width; ++x) {
                    // rowStep leads from one row to the row below it, padding included. A pixel is
                    // three bytes, blue first, so 10 20 30 in hex reads as 0x302010.
                    const BYTE* p = built->topRow + y * built->rowStep + 3 * x;
                    ASSERT_EQ(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], reference.rgb[size_t(y * reference.width + x)]);
                }
        }
    } else if (name.ends_with(".pcx")) {
        Decoded reference;
        ASSERT_TRUE(DecodeWithAvcodec(AV_CODEC_ID_PCX, file.data(), file.size(), reference));
        jImagePCX image;
        ASSERT_TRUE(OpenMemory(image, file));
        ASSERT_EQ(image.ReadHeader(), 1);
        ExpectSamePixels(image, reference);
    } else {
        // Each page of the DCX file is a PCX picture that libavcodec decodes on its own.
        jImageDCX image;
        ASSERT_TRUE(OpenMemory(image, file));
        ASSERT_EQ(image.ReadHeader(), 1);
        ASSERT_EQ(image.imageInfo->frames, 3);
        for (int page = 0; page < 3; ++page) {
            SCOPED_TRACE(page);
            const size_t from = image.PageOffset(page);
            // A page ends where the next one starts, and the last at the end of the file. The
            // bounds are asserted before the pointer and length go to the decoder.
            const size_t to = page + 1 < 3 ? image.PageOffset(page + 1) : file.size();
            ASSERT_LT(from, to);
            ASSERT_LE(to, file.size());
            Decoded reference;
            ASSERT_TRUE(DecodeWithAvcodec(AV_CODEC_ID_PCX, file.data() + from, to - from, reference));
            // The seek makes the page current, which ExpectSamePixels relies on for the size, the
            // palette and the frame number. The three pages differ in size, so each gets a target
            // of its own.
            ASSERT_EQ(image.SeekFrame(page, jSeekStart), page);
            ExpectSamePixels(image, reference);
        }
    }
    EXPECT_EQ(rec.count(), 0u) << (rec.count() ? rec.last().text : "");
}

// A macro, because string literals join only when they stand side by side. The width of 37 leaves
// padding at the end of BMP rows: 24-bit rows take 111 bytes and are stored as 112, 1-bit rows
// take 5 and are stored as 8.
#define PLASMA "-size 37x23 plasma: "
// Cases without a BMP2: or BMP3: prefix leave the format to the file's extension. The 300-pixel
// rows go past 255, the longest run a BMP's RLE count byte can hold.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageMagickCrossCheck,
    ::testing::Values(Made{"one.bmp", PLASMA "-colors 2 -type palette -depth 1 BMP3:"},
                      Made{"four.bmp", PLASMA "-colors 16 -type palette -depth 4 BMP3:"},
                      Made{"four_v5.bmp", PLASMA "-colors 16 -type palette -depth 4 "},
                      Made{"eight.bmp", PLASMA "-colors 200 -type palette BMP3:"},
                      Made{"eight_v5.bmp", PLASMA "-colors 200 -type palette "},
                      Made{"runs.bmp", PLASMA "-colors 100 -compress RLE BMP3:"},
                      Made{"runs_large.bmp", "-size 300x200 plasma: -colors 60 -compress RLE BMP3:"},
                      Made{"sixteen.bmp", PLASMA "-define bmp:subtype=RGB555 "},
                      Made{"fivesixfive.bmp", PLASMA "-define bmp:subtype=RGB565 "},
                      Made{"thirtytwo.bmp", PLASMA "-type truecoloralpha "},
                      Made{"os2_four.bmp", PLASMA "-colors 16 -type palette BMP2:"},
                      Made{"os2_truecolour.bmp", PLASMA "-type truecolor BMP2:"},
                      Made{"truecolour.bmp", PLASMA "-type truecolor BMP3:"},
                      Made{"truecolour_v5.bmp", PLASMA "-type truecolor "},
                      Made{"eight.pcx", PLASMA "-colors 200 -type palette "},
                      Made{"eight_large.pcx", "-size 300x200 plasma: -colors 250 -type palette "},
                      Made{"truecolour.pcx", PLASMA "-type truecolor "},
                      Made{"pages.dcx", "\\( -size 37x23 plasma: -colors 200 -type palette \\) "
                                        "\\( -size 20x31 plasma: -type truecolor \\) "
                                        "\\( -size 9x5 plasma: -colors 7 -type palette \\) "}));

}  // namespace

namespace {

// A plasma that ImageMagick draws, as true colours.
Picture Plasma(const TempDir& dir, int width, int height) {
    const std::string raw = (dir.path() / "plasma.rgb").string();
    // EXPECT and not ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(Shell("convert -seed 5 -size " + std::to_string(width) + "x" + std::to_string(height) +
                      " plasma: -depth 8 'rgb:" + raw + "'"));
    const Bytes rgb = ReadAll(raw);
    Picture p(static_cast<size_t>(height), std::vector<uint32_t>(static_cast<size_t>(width)));
    // On a failed or short conversion the picture stays black at the asked size, so callers can
    // still index it.
    if (rgb.size() != size_t(width) * size_t(height) * 3) return p;
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        p[i / size_t(width)][i % size_t(width)] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return p;
}

// True-colour BMPs of the layouts other writers use, shown through the colours a frame list
// gives them (a median cut of their own): within a mean error of 8 of libavcodec's decode.
TEST(BmpCrossCheck, BitFieldsAndOS2PicturesAsLibavcodecShowsThem) {
    ASSERT_TRUE(Shell("convert -version >/dev/null")) << "ImageMagick is needed (./run installs it)";
    TempDir dir;
    const int w = 96, h = 64;
    const Picture plasma = Plasma(dir, w, h);
    struct Case {
        const char* name;
        int bits;
        uint32_t infoSize;
        std::vector<uint32_t> masks;  // none: 24-bit rows
    };
    std::vector<std::pair<std::string, Bytes>> files;
    // Masks are in the order red, green, blue, alpha, and a name lists the bytes from the highest
    // down: in x-b-g-r red is 0xFF, the lowest byte, in r-g-b-a it is 0xFF000000.
    for (const Case& c : {Case{"x-b-g-r", 32, 56, {0xFF, 0xFF00, 0xFF0000, 0}},
                          Case{"a-b-g-r", 32, 124, {0xFF, 0xFF00, 0xFF0000, 0xFF000000u}},
                          Case{"r-g-b-a", 32, 124, {0xFF000000u, 0xFF0000, 0xFF00, 0xFF}},
                          Case{"OS/2 2.x", 24, 64, {}}}) {
        BmpLayout layout;
        layout.width = w;
        layout.height = h;
        layout.bits = c.bits;
        layout.infoSize = c.infoSize;
        layout.masks = c.masks;
        // In a BMP, compression 3 (BI_BITFIELDS) says that masks place the channels, and 0 that
        // the rows are plain.
        layout.compression = c.masks.empty() ? 0 : 3;
        layout.pixels = c.masks.empty() ? PackRows(plasma, 24, false) : MaskedRows(plasma, c.bits, c.masks);
        files.emplace_back(c.name, MakeBMP(layout));
    }
    const std::string made = (dir.path() / "argb4444.bmp").string();
    ASSERT_TRUE(Shell("convert -seed 5 -size 96x64 plasma: -define bmp:subtype=ARGB4444 '" + made + "'"));
    files.emplace_back("ImageMagick's ARGB4444", ReadAll(made));

    for (auto& [name, file] : files) {
        SCOPED_TRACE(name);
        Decoded reference;
        ASSERT_TRUE(DecodeWithAvcodec(AV_CODEC_ID_BMP, file.data(), file.size(), reference));
        // ShownByFrameList takes a path, so the bytes go to disk. Each round overwrites the same
        // file, which is closed before the load so that the buffered bytes are written.
        const std::string path = (dir.path() / "picture.bmp").string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
        NoticeRecorder rec;
        const double error = MeanError(ShownByFrameList(path), reference.rgb);
        std::printf("%-24s mean error %.2f\n", name.c_str(), error);
        EXPECT_LE(error, 8.0);
        EXPECT_EQ(rec.count(), 0u) << (rec.count() ? rec.last().text : "");
    }
}

}  // namespace
