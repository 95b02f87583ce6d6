// Files written by ImageMagick decode to the pixels libavcodec's decoders give for them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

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
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// True when the command exits with status 0. Its error output is thrown away, and quoting is left
// to the caller because the text goes through the shell.
bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// A file that cannot be opened gives an empty result and no error; the test's size check catches
// that.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One picture as the independent decoder sees it: 0xRRGGBB per pixel, and the palette index
// when it decodes to indices.
struct Decoded {
    // Pixels are stored row by row from the top, so (x, y) is at y * width + x. The index list
    // stays empty unless the decoder gives palette indices.
    int width = 0, height = 0;
    bool paletted = false;
    std::vector<uint32_t> rgb;
    std::vector<int> index;
};

// Decodes one whole picture from one packet. False means that some step failed, and the contents
// of out should then not be used.
bool DecodeWithAvcodec(AVCodecID id, const unsigned char* data, size_t size, Decoded& out) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return false;
    // The free functions of libavcodec take the address of a pointer, so each deleter is a small
    // lambda around its own copy.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(avcodec_alloc_context3(codec),
                                                                      [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!context || avcodec_open2(context.get(), codec, nullptr) < 0) return false;
    Bytes padded(data, data + size);
    // The library may read past the end of the data and asks for this many zeroed bytes after it.
    // The packet's size below leaves them out.
    padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    // The packet just points at this buffer and holds no reference to it, so freeing the packet
    // does not free the bytes.
    packet->data = padded.data();
    packet->size = int(size);
    if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0)
        return false;

    out.width = frame->width;
    out.height = frame->height;
    out.rgb.clear();
    out.index.clear();
    const auto format = AVPixelFormat(frame->format);
    out.paletted = format == AV_PIX_FMT_PAL8;
    for (int y = 0; y < frame->height; ++y) {
        // The line size may be larger than the pixels need, or negative, so the offset is worked
        // out in a signed type of pointer width.
        const uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            uint32_t v;
            switch (format) {
                case AV_PIX_FMT_PAL8: {
                    // Palette frames keep the indices in plane 0 and 32-bit colours in plane 1.
                    // The top byte is alpha and is masked off.
                    const uint32_t argb = reinterpret_cast<const uint32_t*>(frame->data[1])[row[x]];
                    v = argb & 0xFFFFFF;
                    out.index.push_back(row[x]);
                    break;
                }
                // The leftmost pixel is the highest bit of its byte. The two one-bit formats
                // differ in whether a set bit is white or black, and neither gives indices.
                case AV_PIX_FMT_MONOBLACK: v = (row[x / 8] >> (7 - x % 8) & 1) ? 0xFFFFFF : 0; break;
                case AV_PIX_FMT_MONOWHITE: v = (row[x / 8] >> (7 - x % 8) & 1) ? 0 : 0xFFFFFF; break;
                case AV_PIX_FMT_BGR24: v = uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]; break;
                case AV_PIX_FMT_RGB24: v = uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2]; break;
                case AV_PIX_FMT_BGRA:
                case AV_PIX_FMT_BGR0: v = uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x]; break;
                case AV_PIX_FMT_RGB565LE: {
                    const unsigned w = GetLE16(row + 2 * x);
                    // Each channel moves to the top of its byte and the low bits stay 0, so 0xFFFF
                    // becomes 0xF8FCF8. That is exact enough, because true colour is compared by
                    // the top four bits of each channel.
                    v = ((w >> 11) & 31) << 19 | ((w >> 5) & 63) << 10 | (w & 31) << 3;
                    break;
                }
                case AV_PIX_FMT_RGB555LE: {
                    const unsigned w = GetLE16(row + 2 * x);
                    v = ((w >> 10) & 31) << 19 | ((w >> 5) & 31) << 11 | (w & 31) << 3;
                    break;
                }
                // A format not handled here fails the test, so that it is not compared with
                // made-up colours.
                default: ADD_FAILURE() << "unexpected pixel format " << format; return false;
            }
            out.rgb.push_back(v);
        }
    }
    return true;
}

// A colour cube of 6 x 7 x 6 levels and four greys: neighbouring colours land on different
// entries, so a pixel decoded with the wrong colour shows.
std::vector<RGBQUAD> CubeColours() {
    // 6 * 7 * 6 = 252 entries with blue changing fastest, then greys 26, 77, 128 and 179, which
    // brings the table to the 256 that the target takes.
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
    // The header must have been read, or the page chosen, before this call, because the sizes are
    // compared before anything is drawn.
    ASSERT_EQ(image.frameInfo->width, reference.width);
    ASSERT_EQ(image.frameInfo->height, reference.height);
    Target target(reference.width, reference.height);
    auto key = CubeColours();
    target.bitmap.SetColors(key.data(), 0, 256);
    image.SetBitmap(&target.bitmap);
    // A successful draw returns the number of the frame, which is 0 for a single picture and the
    // page number in a DCX file.
    ASSERT_EQ(image.ReadFrame(0, 0, nullptr), image.frameInfo->frame);
    const RGBQUAD* palette = image.frameInfo->palette;
    // Planes count too: a true-colour PCX has 3 planes of 8 bits, 24 in all, while 8 bits in one
    // plane is still a palette picture.
    const bool trueColour = image.frameInfo->bitCount * image.frameInfo->planes > 8;
    // The loops stop after about five mismatches, so a wholly wrong picture does not flood the
    // output.
    int wrong = 0;
    for (int y = 0; y < reference.height && wrong < 5; ++y)
        for (int x = 0; x < reference.width && wrong < 5; ++x) {
            const size_t i = size_t(y) * size_t(reference.width) + size_t(x);
            const BYTE ours = target.At(x, y);
            if (trueColour) {
                if (ours != Keyed(target.bitmap, reference.rgb[i])) ++wrong, ADD_FAILURE() << "pixel " << x << "," << y;
                continue;
            }
            ASSERT_NE(palette, nullptr);
            // Indices are compared when the reference has them. One-bit files may decode to black
            // and white without indices, and then the colours alone decide.
            if (reference.paletted && ours != reference.index[i]) ++wrong, ADD_FAILURE() << "index at " << x << "," << y;
            if (RgbOf(palette[ours]) != reference.rgb[i]) ++wrong, ADD_FAILURE() << "colour at " << x << "," << y;
        }
    image.SetBitmap(nullptr);
}

struct Made {
    const char* name;     // file written, its extension picks the reader
    const char* options;  // ImageMagick options and output prefix
};
void PrintTo(const Made& m, std::ostream* os) { *os << m.name; }

class ImageMagickCrossCheck : public ::testing::TestWithParam<Made> {};

TEST_P(ImageMagickCrossCheck, SamePixelsAsLibavcodec) {
    // Without the tool the test fails and is not skipped, so a setup that lacks it cannot pass
    // unnoticed.
    ASSERT_TRUE(Shell("convert -version >/dev/null")) << "ImageMagick is needed (./run installs it)";
    const Made& m = GetParam();
    TempDir dir;
    const std::string name = m.name;
    const std::string path = (dir.path() / m.name).string();
    // The fixed seed makes the random plasma the same on each run. The options end in a space or
    // in a format prefix such as BMP3: which then joins directly onto the quoted path.
    ASSERT_TRUE(Shell(std::string("convert -seed 3 ") + m.options + "'" + path + "'")) << m.options;
    Bytes file = ReadAll(path);
    ASSERT_GT(file.size(), 128u);
    // Listens from before the image is opened until the end of the test, where a file that decoded
    // correctly must have raised no notice.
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
                    const BYTE* p = built->topRow + y * built->rowStep + 3 * x;
                    // Pixels lie in memory as blue, green, red, so the third byte goes to the top
                    // of the value.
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
            // A page runs up to the start of the next one, and the last page up to the end of the
            // file.
            const size_t to = page + 1 < 3 ? image.PageOffset(page + 1) : file.size();
            ASSERT_LT(from, to);
            ASSERT_LE(to, file.size());
            Decoded reference;
            ASSERT_TRUE(DecodeWithAvcodec(AV_CODEC_ID_PCX, file.data() + from, to - from, reference));
            // Choosing the page must also bring its size and palette into frameInfo, since the
            // pages differ in both.
            ASSERT_EQ(image.SeekFrame(page, jSeekStart), page);
            ExpectSamePixels(image, reference);
        }
    }
    EXPECT_EQ(rec.count(), 0u) << (rec.count() ? rec.last().text : "");
}

// Joined to the string after it by the compiler, hence the space at the end. The odd width of 37
// leaves padding in most BMP rows.
#define PLASMA "-size 37x23 plasma: "
// The 300 x 200 files give longer data than the small ones. The DCX file mixes page sizes, and
// puts a true-colour page between two palette pages, so state left over from one page would show
// in the next. Its parentheses are escaped for the shell.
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
