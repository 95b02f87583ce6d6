// The JPEG reader: files written by ImageMagick and cjpeg at test time decode to exactly the
// indices and colour map that djpeg gives with the same quantizer, dither and DCT settings;
// the picture is decoded once; truncated, corrupt and hostile files are reported, never crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/bytes.h"
#include "image/image_jpeg.h"
#include "image_files.h"
#include "independent_decode.h"
#include "reader_suite.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

extern "C" {
#include <cstdio>
#include <jerror.h>
}

namespace {

std::string AllTexts(const NoticeRecorder& notices) {
    std::string all;
    for (const Notice& n : notices.notices()) all += n.caption + ": " + n.text + "\n";
    return all;
}


// An 8-bit BMP as djpeg writes it: indices top row first and the colour map.
struct Indexed {
    int width = 0, height = 0;
    std::vector<BYTE> index;
    std::vector<RGBQUAD> colors;
};

bool ParseBMP(const Bytes& f, Indexed& out) {
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || GetLE16(&f[28]) != 8) return false;
    const uint32_t offset = GetLE32(&f[10]), infoSize = GetLE32(&f[14]);
    out.width = int(GetLE32(&f[18]));
    out.height = int(GetLE32(&f[22]));
    const uint32_t used = GetLE32(&f[46]) ? GetLE32(&f[46]) : 256;
    const size_t stride = (size_t(out.width) + 3) & ~size_t(3);
    if (out.width <= 0 || out.height <= 0 || offset + stride * size_t(out.height) > f.size()) return false;
    out.colors.assign(256, RGBQUAD{0, 0, 0, 0});
    for (uint32_t i = 0; i < used && i < 256; ++i) {
        const unsigned char* p = &f[14 + infoSize + 4 * i];
        out.colors[i] = RGBQUAD{p[0], p[1], p[2], 0};
    }
    out.index.clear();
    for (int y = 0; y < out.height; ++y) {
        const unsigned char* row = &f[offset + stride * size_t(out.height - 1 - y)];
        out.index.insert(out.index.end(), row, row + out.width);
    }
    return true;
}

struct Made {
    const char* name;
    const char* command;  // writes %s; the picture comes from ImageMagick as PPM/PGM on stdin
    bool grey;
};
void PrintTo(const Made& m, std::ostream* os) { *os << m.name; }

std::string Command(const Made& m, const std::string& path) {
    std::string c = m.command;
    const size_t at = c.find("%s");
    return c.replace(at, 2, "'" + path + "'");
}

class JpegCrossCheck : public ::testing::TestWithParam<Made> {};

TEST_P(JpegCrossCheck, SameIndicesAndColoursAsDjpeg) {
    ASSERT_TRUE(Shell("djpeg -version >/dev/null 2>&1 || command -v djpeg >/dev/null")) << "djpeg is needed";
    const Made& m = GetParam();
    TempDir dir;
    const std::string jpeg = (dir.path() / m.name).string(), bmp = jpeg + ".bmp";
    ASSERT_TRUE(Shell(Command(m, jpeg))) << Command(m, jpeg);
    // Grey pictures are not quantized (their levels are their indices), as djpeg leaves them
    // without -colors: its one-pass quantizer would move some levels by one.
    const std::string quantize = m.grey ? "" : "-colors 256 -dither fs ";
    ASSERT_TRUE(Shell("djpeg " + quantize + "-dct int -bmp -outfile '" + bmp + "' '" + jpeg + "'"));
    Indexed reference;
    ASSERT_TRUE(ParseBMP(ReadAll(bmp), reference));

    NoticeRecorder notices;
    jImageJPEG image;
    ASSERT_TRUE(image.Open(jpeg.c_str(), jOpenRead));  // a disk file: blocks handed over one by one
    ASSERT_EQ(image.ReadHeader(), 1);
    EXPECT_EQ(image.frameInfo->bitCount, m.grey ? 8 : 24);
    ASSERT_EQ(image.frameInfo->width, reference.width);
    ASSERT_EQ(image.frameInfo->height, reference.height);
    Target target(reference.width, reference.height);
    image.SetBitmap(&target.bitmap);
    ASSERT_EQ(image.ReadFrame(0, 0, nullptr), 0);
    const RGBQUAD* palette = image.frameInfo->palette;
    ASSERT_NE(palette, nullptr);
    int wrong = 0;
    for (int y = 0; y < reference.height && wrong < 5; ++y)
        for (int x = 0; x < reference.width && wrong < 5; ++x) {
            const BYTE ours = target.At(x, y), theirs = reference.index[size_t(y * reference.width + x)];
            if (ours != theirs) ++wrong, ADD_FAILURE() << "index at " << x << "," << y;
        }
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD &a = palette[i], &b = reference.colors[size_t(i)];
        EXPECT_TRUE(a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue) << "colour " << i;
    }
    EXPECT_EQ(notices.count(), 0u) << (notices.count() ? notices.last().text : "");
    image.SetBitmap(nullptr);
}

#define PLASMA "convert -seed 5 -size 61x47 plasma: "
INSTANTIATE_TEST_SUITE_P(
    Files, JpegCrossCheck,
    ::testing::Values(Made{"baseline.jpg", PLASMA "-quality 85 %s", false},
                      Made{"progressive.jpg", PLASMA "-interlace Plane -quality 70 %s", false},
                      Made{"grey.jpg", PLASMA "-colorspace Gray -quality 90 %s", true},
                      Made{"cjpeg_444.jpg", PLASMA "ppm:- | cjpeg -sample 1x1 -quality 95 -outfile %s", false},
                      Made{"cjpeg_restarts.jpg", PLASMA "ppm:- | cjpeg -restart 1 -optimize -outfile %s", false},
                      Made{"cjpeg_progressive_grey.jpg", PLASMA "pgm:- | cjpeg -progressive -grayscale -outfile %s", true},
                      Made{"large.jpg", "convert -seed 9 -size 300x220 plasma: -quality 75 %s", false}));

// A colour JPEG made by cjpeg in memory.
Bytes MakeJpeg(int width, int height, const char* options = "") {
    TempDir dir;
    const std::string path = (dir.path() / "made.jpg").string();
    const std::string command = "convert -seed 2 -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " plasma: ppm:- | cjpeg " + options + " -outfile '" + path + "'";
    EXPECT_TRUE(Shell(command)) << command;
    return ReadAll(path);
}

TEST(JpegTest, ColourPictureRecords) {
    Bytes file = MakeJpeg(100, 50);
    jImageJPEG image;
    ASSERT_TRUE(OpenMemory(image, file));
    ASSERT_EQ(image.ReadHeader(), 1);
    EXPECT_EQ(image.imageInfo->frames, 1);
    EXPECT_EQ(image.frameInfo->bitCount, 24);
    EXPECT_EQ(image.frameInfo->planes, 1);
    EXPECT_EQ(image.frameInfo->frameSize, 15000);
    EXPECT_EQ(image.imageInfo->dataSize, 15000);
    EXPECT_EQ(image.frameInfo->paletteChanged, 1);
    EXPECT_EQ(image.frameInfo->changed.right, 100);
    EXPECT_EQ(image.frameInfo->changed.bottom, 50);
    std::unique_ptr<jBitmap> built(image.BuildBitmap(0));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->bitCount, 8);
    // The picture's own depth holds the colours of the same pixels.
    std::unique_ptr<jBitmap> native(image.BuildBitmap(1));
    ASSERT_TRUE(native);
    ASSERT_EQ(native->bitCount, 24);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const RGBQUAD& c = image.frameInfo->palette[built->topRow[y * built->rowStep + x]];
            const BYTE* p = native->topRow + y * native->rowStep + 3 * x;
            ASSERT_TRUE(p[0] == c.rgbBlue && p[1] == c.rgbGreen && p[2] == c.rgbRed) << x << "," << y;
        }
}

// Drawn once into a target of its own size, the picture fills it; the transparent colour is
// the top-left pixel's index, one byte. Later draws come from the decoded copy: the file may
// be gone by then.
TEST(JpegTest, DecodedOnceThenDrawnFromTheCopy) {
    Bytes file = MakeJpeg(40, 30);
    jImageJPEG image;
    ASSERT_TRUE(OpenMemory(image, file));
    Target whole(40, 30, 0xEE);
    image.SetBitmap(&whole.bitmap);
    ASSERT_EQ(image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(image.frameInfo->transparentColor, whole.At(0, 0));
    const Picture expected = whole.Pixels();
    image.Close();
    std::fill(file.begin(), file.end(), 0);

    // Pieces through clips equal the whole draw, however many are asked for.
    Target pieces(40, 30, 0xEE);
    image.SetBitmap(&pieces.bitmap);
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 9) {
            const RECT clip{int16_t(x), int16_t(y), int16_t(x + 9), int16_t(y + 7)};
            ASSERT_EQ(image.ReadFrame(0, 0, &clip), 0);
            EXPECT_EQ(image.frameInfo->transparentColor, pieces.At(x, y));
        }
    EXPECT_EQ(pieces.Pixels(), expected);
    image.SetBitmap(nullptr);
    image.SetBitmap(nullptr);
}

// The transparent colour of a picture one pixel wide is its one byte, nothing beyond.
TEST(JpegTest, TransparentColourOfOnePixel) {
    Bytes file = MakeJpeg(1, 1);
    jImageJPEG image;
    ASSERT_TRUE(OpenMemory(image, file));
    Target target(1, 1, 0xEE);
    image.SetBitmap(&target.bitmap);
    ASSERT_EQ(image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(image.frameInfo->transparentColor, target.At(0, 0));
    image.SetBitmap(nullptr);
}

// Reported as the library's message code plus 100, with its text.
TEST(JpegTest, NotAJpegFile) {
    Bytes file = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    NoticeRecorder notices;
    jImageJPEG image;
    ASSERT_TRUE(OpenMemory(image, file));
    EXPECT_EQ(image.ReadHeader(), 0);
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_NE(notices.last().text.find("Not a JPEG file: starts with 0x42 0x4d"), std::string::npos) << notices.last().text;
    EXPECT_NE(notices.last().caption.find("IJPG"), std::string::npos);
    Target target(4, 4);
    image.SetBitmap(&target.bitmap);
    EXPECT_EQ(image.ReadFrame(0, 0, nullptr), -1);
    image.SetBitmap(nullptr);
}

// A picture cut short: the end of the file is told once (what the library says after it
// follows from it), and the picture is drawn as far as the library decodes it.
TEST(JpegTest, TruncatedPictureIsStillDrawn) {
    Bytes file = MakeJpeg(64, 64);
    file.resize(file.size() * 2 / 3);
    NoticeRecorder notices;
    jImageJPEG image;
    ASSERT_TRUE(OpenMemory(image, file));
    Target target(64, 64, 0xEE), other(64, 64, 0x11);
    image.SetBitmap(&target.bitmap);
    EXPECT_EQ(image.ReadFrame(0, 0, nullptr), 0);
    ASSERT_EQ(notices.count(), 1u) << AllTexts(notices);
    EXPECT_EQ(notices.last().text, "Bad chunk type:MEMORY");  // the file is named
    // Every pixel is written: targets of two fills come out the same.
    image.SetBitmap(&other.bitmap);
    EXPECT_EQ(image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(target.Pixels(), other.Pixels());
    image.SetBitmap(nullptr);
    image.SetBitmap(nullptr);
}

// A marker whose length reaches far past the end of the file is skipped once: one report of
// the end, not one per block skipped.
TEST(JpegTest, SkippingPastTheEndEndsOnce) {
    Bytes file = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f'};
    NoticeRecorder notices;
    jImageJPEG image;
    ASSERT_TRUE(image.Open(file.data(), long(file.size())));
    Bytes lent(64 + 8);
    image.SetBlockBuffer(lent.data(), 8, 64);  // blocks of 8 bytes: many steps to skip
    EXPECT_EQ(image.ReadHeader(), 0);
    int badChunk = 0;
    for (const Notice& n : notices.notices()) badChunk += n.text.find("Bad chunk type") != std::string::npos;
    EXPECT_EQ(badChunk, 1);
    EXPECT_LE(notices.count(), 3u);
}

// Every truncation and a run of corrupted bytes: reports, never a crash; a header that reads
// leaves a picture that draws.
TEST(JpegTest, HostileFiles) {
    const Bytes good = MakeJpeg(23, 17, "-progressive");
    for (size_t cut = 0; cut < good.size(); cut += 97) {
        SCOPED_TRACE(cut);
        Bytes file(good.begin(), good.begin() + long(cut));
        NoticeRecorder notices;
        jImageJPEG image;
        ASSERT_TRUE(image.Open(file.data(), long(file.size())));
        Target target(23, 17);
        image.SetBitmap(&target.bitmap);
        const long drawn = image.ReadFrame(0, 0, nullptr);
        EXPECT_TRUE(drawn == 0 || notices.count() > 0);
        EXPECT_LE(notices.count(), 4u);
        image.SetBitmap(nullptr);
    }
    for (size_t at = 2; at < good.size(); at += 13) {
        Bytes file = good;
        for (size_t i = at; i < std::min(file.size(), at + 6); ++i) file[i] ^= 0x5A;
        NoticeRecorder notices;
        jImageJPEG image;
        ASSERT_TRUE(OpenMemory(image, file));
        Target target(23, 17);
        image.SetBitmap(&target.bitmap);
        image.ReadFrame(0, 0, nullptr);
        image.ReadFrame(-5, 3, nullptr);
        image.SetBitmap(nullptr);
    }
}

// A picture larger than a surface can hold is refused before anything is decoded.
TEST(JpegTest, AbsurdSizeRefused) {
    Bytes file = MakeJpeg(16, 16);
    // The frame header's height and width follow its marker, length and precision.
    size_t sof = 2;
    while (sof + 9 < file.size() && !(file[sof] == 0xFF && (file[sof + 1] == 0xC0 || file[sof + 1] == 0xC1))) ++sof;
    ASSERT_LT(sof + 9, file.size());
    // Beyond a surface's side, and within it but with too many pixels.
    for (const unsigned side : {32768u, 20000u}) {
        SCOPED_TRACE(side);
        file[sof + 5] = BYTE(side >> 8), file[sof + 6] = BYTE(side), file[sof + 7] = BYTE(side >> 8), file[sof + 8] = BYTE(side);
        NoticeRecorder notices;
        jImageJPEG image;
        ASSERT_TRUE(OpenMemory(image, file));
        EXPECT_EQ(image.ReadHeader(), 0);
        ASSERT_EQ(notices.count(), 1u);
        EXPECT_NE(notices.last().text.find("Out of memory"), std::string::npos) << AllTexts(notices);
    }
}

TEST(JpegTest, WritingAndTransparencyAreNotImplemented) {
    NoticeRecorder notices;
    jImageJPEG image;
    EXPECT_EQ(image.WriteHeader(), 0);
    EXPECT_EQ(image.WriteFrame(0, 0, nullptr), 0);
    image.SetTransparent(1);
    image.SetTransparentColor(3);
    EXPECT_EQ(image.frameInfo->transparent, 0);
    EXPECT_EQ(notices.count(), 4u);
    for (const Notice& n : notices.notices()) EXPECT_NE(n.text.find("Not implemented"), std::string::npos);
}

// Translating, the picture is quantized to the target's own colours (as djpeg maps to a given
// colour map) and brings none; when the target's colours change it is decoded for the new ones.
TEST(JpegTest, TranslatingMapsToTheTargetsColours) {
    TempDir dir;
    const std::string jpeg = (dir.path() / "t.jpg").string();
    ASSERT_TRUE(Shell("convert -seed 4 -size 45x33 plasma: -quality 90 '" + jpeg + "'"));
    // 256 distinct colours: a 6 x 7 x 6 cube and greys between its levels.
    std::vector<RGBQUAD> colours;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b) colours.push_back(RGBQUAD{BYTE(b * 51), BYTE(g * 42), BYTE(r * 51), 0});
    for (int i = 0; colours.size() < 256; ++i) colours.push_back(RGBQUAD{BYTE(3 + i * 6), BYTE(5 + i * 6), BYTE(4 + i * 6), 0});
    const std::vector<RGBQUAD> inverse(colours.rbegin(), colours.rend());
    // What djpeg makes of the picture with the colours as its colour map.
    auto mapped = [&](const std::vector<RGBQUAD>& map, Indexed& out) {
        const std::string ppm = (dir.path() / "map.ppm").string(), bmp = jpeg + ".bmp";
        {
            std::ofstream file(ppm, std::ios::binary);
            file << "P6\n256 1\n255\n";
            for (const RGBQUAD& c : map) file << char(c.rgbRed) << char(c.rgbGreen) << char(c.rgbBlue);
        }
        return Shell("djpeg -map '" + ppm + "' -dither fs -dct int -bmp -outfile '" + bmp + "' '" + jpeg + "'") &&
               ParseBMP(ReadAll(bmp), out);
    };
    Indexed reference, inverted;
    ASSERT_TRUE(mapped(colours, reference));
    ASSERT_TRUE(mapped(inverse, inverted));

    NoticeRecorder notices;
    jImageJPEG image;
    ASSERT_TRUE(image.Open(jpeg.c_str(), jOpenRead));
    Target target(45, 33);
    target.bitmap.SetColors(colours.data(), 0, 256);
    image.SetTranslate(1);
    image.SetBitmap(&target.bitmap);
    ASSERT_EQ(image.ReadHeader(), 1);
    EXPECT_EQ(image.frameInfo->paletteChanged, 0);
    ASSERT_EQ(image.ReadFrame(0, 0, nullptr), 0);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 45; ++x) ASSERT_EQ(target.At(x, y), reference.index[size_t(y * 45 + x)]) << x << "," << y;

    // New colours: the same in reverse order. The next draw follows them.
    target.bitmap.SetColors(inverse.data(), 0, 256);
    image.ColorChange();
    ASSERT_EQ(image.ReadFrame(0, 0, nullptr), 0);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 45; ++x) ASSERT_EQ(target.At(x, y), inverted.index[size_t(y * 45 + x)]) << x << "," << y;
    EXPECT_EQ(notices.count(), 0u);
    image.SetBitmap(nullptr);
}

// A picture made by ImageMagick (`options` before the output), its EXIF orientation set by
// exiftool when `orientation` is not 0.
Bytes MadeByTools(const TempDir& dir, const std::string& name, const std::string& options, int orientation = 0) {
    const std::string path = (dir.path() / name).string();
    EXPECT_TRUE(Shell("convert -seed 5 " + options + " '" + path + "'"));
    if (orientation) {
        EXPECT_TRUE(Shell("exiftool -q -n -Orientation=" + std::to_string(orientation) + " -overwrite_original '" + path + "'"));
    }
    return ReadAll(path);
}

// A photo held upright shows upright: for each of the eight orientations the picture is as
// ImageMagick turns it (-auto-orient), within a mean error of 8, and of its upright size;
// keepOrientation shows it as stored.
TEST(JpegTest, EveryExifOrientationShowsUpright) {
    ASSERT_TRUE(Shell("exiftool -ver >/dev/null")) << "exiftool is needed (./run installs libimage-exiftool-perl)";
    TempDir dir;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string path = (dir.path() / "turned.jpg").string();
        MadeByTools(dir, "turned.jpg", "-size 61x23 plasma: -quality 95", orientation);
        const std::string raw = (dir.path() / "upright.rgb").string();
        ASSERT_TRUE(Shell("convert '" + path + "' -auto-orient -depth 8 'rgb:" + raw + "'"));
        const Bytes upright = ReadAll(raw);
        std::vector<uint32_t> reference;
        for (size_t i = 0; i + 2 < upright.size(); i += 3)
            reference.push_back(uint32_t(upright[i]) << 16 | uint32_t(upright[i + 1]) << 8 | upright[i + 2]);
        const bool turned = orientation >= 5;
        Bytes file = ReadAll(path);
        for (int keep : {0, 1}) {
            jImageJPEG image;
            image.keepOrientation = int16_t(keep);
            ASSERT_TRUE(OpenMemory(image, file));
            ASSERT_EQ(image.ReadHeader(), 1);
            EXPECT_EQ(image.frameInfo->width, turned && !keep ? 23 : 61);
            EXPECT_EQ(image.frameInfo->height, turned && !keep ? 61 : 23);
        }
        NoticeRecorder notices;
        const double error = MeanError(ShownByFrameList(path), reference);
        std::printf("orientation %d: mean error %.2f against ImageMagick's upright picture\n", orientation, error);
        EXPECT_LE(error, 8.0);
        EXPECT_EQ(notices.count(), 0u) << (notices.count() ? notices.last().text : "");
    }
}

// Four-colour pictures (ImageMagick writes them as Adobe's inverted YCCK) are converted to RGB
// and reduced to colours of their own: within a mean error of 8 of djpeg's RGB.
TEST(JpegTest, FourColourPicturesAsDjpegConvertsThem) {
    TempDir dir;
    const std::string path = (dir.path() / "cmyk.jpg").string(), ppm = path + ".ppm";
    MadeByTools(dir, "cmyk.jpg", "-size 96x64 plasma: -colorspace CMYK -quality 92");
    ASSERT_TRUE(Shell("djpeg -pnm -outfile '" + ppm + "' '" + path + "'"));
    const Bytes rgb = ReadAll(ppm);
    const std::string head = "P6\n96 64\n255\n";
    ASSERT_EQ(std::string(rgb.begin(), rgb.begin() + long(head.size())), head);
    std::vector<uint32_t> reference;
    for (size_t i = head.size(); i + 2 < rgb.size(); i += 3)
        reference.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    NoticeRecorder notices;
    Bytes file = ReadAll(path);
    jImageJPEG image;
    ASSERT_TRUE(OpenMemory(image, file));
    ASSERT_EQ(image.ReadHeader(), 1);
    EXPECT_EQ(image.frameInfo->bitCount, 32);
    EXPECT_EQ(image.frameInfo->palette, nullptr);  // true colour, drawn in the target's colours
    EXPECT_STREQ(image.imageSource.format, "JPEG");
    const double error = MeanError(ShownByFrameList(path), reference);
    std::printf("CMYK (YCCK, Adobe inverted): mean error %.2f against djpeg\n", error);
    EXPECT_LE(error, 8.0);
    EXPECT_EQ(notices.count(), 0u) << (notices.count() ? notices.last().text : "");
}

// The shared checks of every picture reader: hostile headers, every truncation, clipped pieces.
struct JpegSamples {
    using Reader = jImageJPEG;
    static std::vector<Bytes> Pictures() {
        TempDir dir;
        return {MakeJpeg(17, 9), MakeJpeg(13, 7, "-progressive -grayscale"),
                MadeByTools(dir, "cmyk.jpg", "-size 11x8 plasma: -colorspace CMYK"),
                MadeByTools(dir, "turned.jpg", "-size 15x6 plasma:", 6)};
    }
    static std::vector<Refusal> Refusals() {
        Bytes huge = MakeJpeg(16, 16);
        size_t sof = 2;
        while (sof + 9 < huge.size() && !(huge[sof] == 0xFF && huge[sof + 1] == 0xC0)) ++sof;
        huge[sof + 5] = huge[sof + 7] = 0x80;
        return {
            {"another kind of file", Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8}, "Unknown Error:MEMORY: Not a JPEG file: starts with 0x42 0x4d"},
            {"the start of a picture only", Bytes{0xFF, 0xD8, 0xFF}, "Bad chunk type:MEMORY"},
            {"larger than a surface", huge, "Out of memory:MEMORY"},
        };
    }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Jpeg, ReaderSuite, JpegSamples);

}  // namespace
