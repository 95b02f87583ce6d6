// PNG pictures of every colour type, depth, interlacing and transparency that ImageMagick and
// Pillow write, shown as libavcodec and Pillow show them; the reader suite; damaged headers.
// QUARROW_PNG_CORPUS (folders separated by ':') adds the PNG files of other collections to the
// cross-check, held out of the repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "image/image_bitmap.h"
#include "image/image_png.h"
#include "image_files.h"
#include "independent_decode.h"
#include "reader_suite.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// IN: a plasma ImageMagick drew; OUT: the file made.
struct Made {
    const char* name;
    const char* command;
};
#define PILLOW(code) "/usr/bin/python3 -c \"from PIL import Image; i = Image.open('IN').convert('RGB'); " code "\""
#define PILLOW_NEW(code) "/usr/bin/python3 -c \"from PIL import Image, ImageDraw; i = " code "\""
#define ALPHA "\\( -size SIZE radial-gradient: \\) -compose CopyOpacity -composite "
const Made made[] = {
    {"palette 1 bit", PILLOW("i.quantize(2).save('OUT')")},
    {"palette 2 bits", PILLOW("i.quantize(4).save('OUT')")},
    {"palette 4 bits", PILLOW("i.quantize(16).save('OUT')")},
    {"palette 8 bits", PILLOW("i.quantize(200).save('OUT')")},
    {"palette interlaced", "convert IN -colors 100 -interlace PNG PNG8:OUT"},
    {"palette, one entry transparent", PILLOW("i.quantize(64).save('OUT', transparency=5)")},
    {"palette, entries of several alphas",
     PILLOW("i.quantize(64).save('OUT', transparency=bytes([255, 0, 255, 0, 100, 200, 10] + [255] * 57))")},
    {"grey 1 bit", "convert IN -colorspace gray -define png:bit-depth=1 -define png:color-type=0 OUT"},
    {"grey 2 bits", "convert IN -colorspace gray -define png:bit-depth=2 -define png:color-type=0 OUT"},
    {"grey 4 bits", "convert IN -colorspace gray -define png:bit-depth=4 -define png:color-type=0 OUT"},
    {"grey 8 bits", "convert IN -colorspace gray -depth 8 -define png:color-type=0 OUT"},
    {"grey 16 bits", "convert IN -colorspace gray -depth 16 -define png:color-type=0 OUT"},
    {"grey and alpha", "convert IN -colorspace gray " ALPHA "-depth 8 -define png:color-type=4 OUT"},
    {"grey and alpha, 16 bits interlaced",
     "convert IN -colorspace gray " ALPHA "-depth 16 -interlace PNG -define png:color-type=4 OUT"},
    {"RGB", "convert IN -depth 8 -define png:color-type=2 OUT"},
    {"RGB 16 bits", "convert IN -depth 16 -define png:color-type=2 OUT"},
    {"RGB interlaced", "convert IN -depth 8 -interlace PNG -define png:color-type=2 OUT"},
    {"RGB, one colour transparent",
     "convert IN -depth 8 -fuzz 30% -fill black -draw 'color 5,5 floodfill' -transparent black "
     "-define png:color-type=2 -define png:bit-depth=8 OUT"},
    {"RGBA", "convert IN " ALPHA "-depth 8 -define png:color-type=6 OUT"},
    {"RGBA 16 bits", "convert IN " ALPHA "-depth 16 -define png:color-type=6 OUT"},
    {"RGBA interlaced", "convert IN " ALPHA "-depth 8 -interlace PNG -define png:color-type=6 OUT"},
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Every made file, at `width` x `height`, in `dir`.
std::vector<std::pair<std::string, std::string>> MakeAll(const TempDir& dir, int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string plasma = (dir.path() / ("plasma" + size + ".png")).string();
    EXPECT_TRUE(Shell("convert -seed 3 -size " + size + " plasma: '" + plasma + "'"));
    std::vector<std::pair<std::string, std::string>> files;
    int n = 0;
    for (const Made& m : made) {
        const std::string out = (dir.path() / (size + "-" + std::to_string(n++) + ".png")).string();
        const std::string command = Replace(Replace(Replace(m.command, "SIZE", size), "IN", plasma), "OUT", out);
        EXPECT_TRUE(Shell(command)) << m.name << ": " << command;
        files.emplace_back(m.name, out);
    }
    return files;
}

TEST(PngReader, ToolsAreThere) {
    ASSERT_TRUE(Shell("convert -version >/dev/null")) << "ImageMagick is needed (./run installs it)";
    ASSERT_TRUE(Shell("/usr/bin/python3 -c 'import PIL' >/dev/null")) << "Pillow is needed (./run installs python3-pil)";
}

// Every file the independent decoders read: palette pictures exactly as they show them,
// true-colour ones within a mean error of 8 (of 255, per channel) through the colours a frame
// list gives them, transparent pixels (alpha below one half) black. A file they cannot read is
// refused with one notice, or shown as far as it reads with one notice at most.
TEST(PngReader, EveryFileAsLibavcodecAndPillowShowIt) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> files = MakeAll(dir, 64, 48);
    if (const char* corpus = std::getenv("QUARROW_PNG_CORPUS")) {
        std::stringstream folders(corpus);
        for (std::string folder; std::getline(folders, folder, ':');)
            if (std::filesystem::is_directory(folder))
                for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                    if (entry.path().extension() == ".png") files.emplace_back(entry.path().string(), entry.path().string());
    }
    double worst = 0, sum = 0;
    int compared = 0, refused = 0, keysNotApplied = 0;
    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        Bytes file = ReadAll(path);
        Decoded theirs, pillow;
        const bool avcodec = DecodeWithAvcodec(AV_CODEC_ID_PNG, file.data(), file.size(), theirs);
        const bool pil = DecodeWithPillow(path, pillow);
        NoticeRecorder notices;
        if (!avcodec || !pil) {
            jImagePNG image;
            ASSERT_TRUE(OpenMemory(image, file));
            if (image.ReadHeader()) {
                std::unique_ptr<jBitmap> built(image.BuildBitmap(0));
            } else {
                ++refused;
            }
            EXPECT_LE(notices.count(), 1u);
            continue;
        }
        jImagePNG image;
        ASSERT_TRUE(OpenMemory(image, file));
        ASSERT_EQ(image.ReadHeader(), 1);
        std::unique_ptr<jBitmap> drawn(image.BuildBitmap(0));  // transparency is known once drawn
        const auto opaque = [](const Decoded& d) { return std::all_of(d.alpha.begin(), d.alpha.end(), [](uint8_t a) { return a >= 128; }); };
        const bool theyShowTransparency = !opaque(theirs) || !opaque(pillow);
        // A grey or colour key (tRNS) that neither decoder applies: the picture differs where the
        // key is, and is counted rather than compared.
        const std::string key = "tRNS";
        const bool hasKey = std::search(file.begin(), file.end(), key.begin(), key.end()) != file.end();
        if (image.frameInfo->transparent && !theyShowTransparency && hasKey && !image.frameInfo->palette) {
            std::printf("%-40s transparent by its key, which the decoders do not apply\n", name.c_str());
            ++keysNotApplied;
            continue;
        }
        // (A picture without transparent pixels is, as a frame, transparent by its top-left colour.)
        const std::vector<uint32_t> ours = ShownByFrameList(path, image.frameInfo->transparent && theyShowTransparency);
        ASSERT_EQ(ours.size(), theirs.rgb.size());
        const double error = MeanError(ours, theirs.OverBlack());
        const double errorPillow = MeanError(ours, pillow.OverBlack());
        std::printf("%-40s mean error %5.2f (libavcodec), %5.2f (Pillow)\n", name.c_str(), error, errorPillow);
        if (image.frameInfo->palette) {
            EXPECT_EQ(ours, theirs.OverBlack());
            // Pillow shows some damaged palettes otherwise than libavcodec: exact where they agree.
            if (theirs.OverBlack() == pillow.OverBlack()) {
                EXPECT_EQ(ours, pillow.OverBlack());
            }
        } else {
            EXPECT_LE(error, 8.0);
            EXPECT_LE(errorPillow, 8.0);
        }
        worst = std::max(worst, error);
        sum += error;
        ++compared;
        EXPECT_EQ(notices.count(), 0u) << (notices.count() ? notices.last().text : "");
    }
    std::printf("%d files compared: mean error %.2f, worst %.2f; %d others refused; %d with keys the "
                "decoders do not apply\n", compared, compared ? sum / compared : 0.0, worst, refused, keysNotApplied);
    EXPECT_GE(compared, int(std::size(made)));
}

// Transparent pixels: not drawn with transparency on; drawn as the transparent colour into a
// bitmap of the picture, which no opaque pixel shares.
TEST(PngReader, PixelsOfLowAlphaAreTheTransparentOnes) {
    TempDir dir;
    for (const auto& [name, path] : MakeAll(dir, 30, 20)) {
        SCOPED_TRACE(name);
        Bytes file = ReadAll(path);
        Decoded theirs;
        ASSERT_TRUE(DecodeWithAvcodec(AV_CODEC_ID_PNG, file.data(), file.size(), theirs));
        bool anyClear = false;
        for (uint8_t a : theirs.alpha) anyClear |= a < 128;
        NoticeRecorder notices;
        jImagePNG image;
        ASSERT_TRUE(OpenMemory(image, file));
        ASSERT_EQ(image.ReadHeader(), 1);
        std::unique_ptr<jBitmap> built(image.BuildBitmap(0));
        ASSERT_TRUE(built);
        EXPECT_EQ(image.frameInfo->transparent != 0, anyClear);
        EXPECT_EQ(built->flags & 1, anyClear ? 1 : 0);
        Target direct(30, 20);
        image.SetBitmap(&direct.bitmap);
        ASSERT_EQ(image.ReadFrame(0, 0, nullptr), 0);
        image.SetBitmap(nullptr);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool clear = theirs.alpha[size_t(y * 30 + x)] < 128;
                const BYTE pixel = built->topRow[y * built->rowStep + x];
                if (anyClear) {
                    ASSERT_EQ(pixel == BYTE(built->transparentColor), clear) << x << ", " << y;
                }
                if (clear) {
                    ASSERT_EQ(direct.At(x, y), 0xEE) << "drawn at " << x << ", " << y;
                }
            }
        EXPECT_EQ(notices.count(), 0u) << (notices.count() ? notices.last().text : "");
    }
}

// Files that state their transparency never take the automatic top-left colour: through a
// frame list (as jSpriteImage(name) holds them), an opaque RGBA picture shows every pixel, a key
// beyond the depth matches nothing, and a picture with clear pixels keeps them clear.
TEST(PngReader, StatedTransparencyIsNeverTheTopLeftColour) {
    TempDir dir;
    struct Case {
        const char* what;
        const char* command;  // OUT: the file made
        bool clear;           // some pixels are transparent
    };
    const Case cases[] = {
        {"Pillow RGBA, all opaque",
         PILLOW_NEW("Image.new('RGBA', (24, 16), (255, 255, 255, 255)); d = ImageDraw.Draw(i); "
                    "d.ellipse((4, 2, 14, 12), fill=(0, 0, 255, 255)); i.save('OUT')"), false},
        {"ImageMagick PNG32, all opaque", "convert -size 24x16 xc:red -fill blue -draw 'circle 8,8 12,8' PNG32:OUT", false},
        {"Pillow grey 1 bit keyed 255 (beyond its depth)",
         PILLOW_NEW("Image.new('1', (24, 16), 1); i.putpixel((3, 3), 0); i.save('OUT', transparency=255)"), false},
        {"Pillow palette with an alpha table, all opaque",
         PILLOW_NEW("Image.new('P', (24, 16), 1); i.putpalette([255, 0, 0, 0, 0, 255] * 128); "
                    "i.save('OUT', transparency=bytes([255, 200]))"), false},
        {"Pillow RGBA with clear pixels",
         PILLOW_NEW("Image.new('RGBA', (24, 16), (0, 0, 0, 0)); d = ImageDraw.Draw(i); "
                    "d.rectangle((4, 2, 14, 12), fill=(0, 0, 255, 255)); i.save('OUT')"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = (dir.path() / "stated.png").string();
        ASSERT_TRUE(Shell(Replace(c.command, "OUT", out))) << c.command;
        Decoded pillow;
        ASSERT_TRUE(DecodeWithPillow(out, pillow));
        NoticeRecorder notices;
        jImageBitmap list;
        list.Load(out.c_str());
        ASSERT_EQ(list.imageInfo->frames, 1);
        EXPECT_EQ(list.madeTransparent, 0) << "the list took the top-left colour";
        EXPECT_EQ(list.frameInfo->transparent != 0, c.clear);
        const std::vector<uint32_t> shown = ShownByFrameList(out, true);
        ASSERT_EQ(shown.size(), pillow.rgb.size());
        const bool keyBeyondDepth = std::string(c.what).find("beyond") != std::string::npos;
        // Pillow applies a key beyond the depth (to white); libpng's rule, and ours, is that it
        // matches nothing: the picture is compared with its pixels as they are.
        EXPECT_EQ(shown, keyBeyondDepth ? pillow.rgb : pillow.OverBlack());
        EXPECT_EQ(notices.count(), 0u) << (notices.count() ? notices.last().text : "");
    }
}

// An animated PNG (ffmpeg's) shows its first frame, as Pillow decodes it, and one warning says
// that it is animated and only that frame is shown; a still PNG says nothing.
TEST(PngReader, AnAnimatedPngShowsItsFirstFrameAndSaysSo) {
    TempDir dir;
    const std::string frames = (dir.path() / "f%d.png").string(), out = (dir.path() / "moving.png").string();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Shell("convert -size 24x16 xc:white -fill red -draw 'rectangle " + std::to_string(4 * i) + ",2 " +
                          std::to_string(4 * i + 8) + ",12' '" + (dir.path() / ("f" + std::to_string(i) + ".png")).string() + "'"));
    ASSERT_TRUE(Shell("ffmpeg -v error -y -framerate 5 -i '" + frames + "' -plays 0 -pix_fmt rgb24 -f apng '" + out + "'"));
    Decoded pillow;
    ASSERT_TRUE(DecodeWithPillow(out, pillow));
    NoticeRecorder notices;
    const std::vector<uint32_t> shown = ShownByFrameList(out, false);
    ASSERT_EQ(notices.count(), 1u) << testing::PrintToString(notices.texts());
    EXPECT_EQ(notices.last().icon & 0xF0, MB_ICONEXCLAMATION);
    EXPECT_NE(notices.last().text.find("an animated PNG of 3 frames: only its first frame is shown"), std::string::npos)
        << notices.last().text;
    EXPECT_EQ(shown, pillow.rgb);
    NoticeRecorder still;
    ShownByFrameList((dir.path() / "f0.png").string(), false);
    EXPECT_EQ(still.count(), 0u);
}

// The CRC of a chunk's type and data, as PNG files carry it.
uint32_t Crc(const unsigned char* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}
void PutBE32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = BYTE(v >> (24 - 8 * i));
}
// `file` with its header's byte `at` (from the start of the IHDR data) set to `value`, its CRC
// made right again.
Bytes WithHeaderByte(Bytes file, size_t at, BYTE value) {
    file[16 + at] = value;
    PutBE32(file, 29, Crc(file.data() + 12, 17));
    return file;
}

Bytes SmallFile(int index) {
    static std::vector<Bytes> files = [] {
        TempDir dir;
        std::vector<Bytes> all;
        for (const auto& [name, path] : MakeAll(dir, 19, 9)) all.push_back(ReadAll(path));
        return all;
    }();
    return files[size_t(index)];
}

struct PngSamples {
    using Reader = jImagePNG;
    static std::vector<Bytes> Pictures() {
        // Palette of 4 bits, several alphas, grey 16 bits, RGB interlaced, RGBA.
        std::vector<Bytes> files;
        for (int i : {2, 6, 11, 16, 18}) files.push_back(SmallFile(i));
        return files;
    }
    static std::vector<Refusal> Refusals() {
        const Bytes good = SmallFile(14);
        Bytes crc = good;
        crc[20] ^= 1;
        const std::string why = "File type error:MEMORY: PNG whose header cannot be read (";
        return {
            {"not a PNG file", Bytes(good.begin() + 1, good.end()), "File type error:MEMORY: not a PNG file"},
            {"a signature alone", Bytes(good.begin(), good.begin() + 8), why + "the file ends early)"},
            {"a damaged header", crc, why + "IHDR: CRC error)"},
            {"no width", WithHeaderByte(WithHeaderByte(good, 2, 0), 3, 0), why + "Invalid IHDR data: Image width is zero in IHDR)"},
            {"wider than a surface", WithHeaderByte(good, 1, 0x80), why + "Invalid IHDR data: Image width exceeds user limit in IHDR)"},
            {"a depth the colour type has not", WithHeaderByte(good, 8, 4), why + "Invalid IHDR data: Invalid color type/bit depth combination in IHDR)"},
        };
    }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Png, ReaderSuite, PngSamples);

}  // namespace
