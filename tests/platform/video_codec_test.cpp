// The video decompressors: which handlers open, the palette messages of palette and
// true-colour codecs, uncompressed frames of every depth into an 8-bit DIB in the output's
// colours, dropped frames, refused formats and handles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/video_codec.h"

namespace {

// A format block: the header and a full colour table after it.
struct Format {
    // The colour table must follow the header with no gap, because the casts below pass the pair
    // off as one BITMAPINFO.
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};
    // A negative height means rows stored top-down. Compression 0 is uncompressed and 1 is RLE8; a
    // used count of 0 stands for the full table of the depth. The image size stays 0 until a test
    // sets it.
    Format(int width, int height, int bits, DWORD compression = 0, DWORD used = 0) {
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = WORD(bits);
        header.biCompression = compression;
        header.biClrUsed = used;
    }
    DWORD_PTR Address() { return reinterpret_cast<DWORD_PTR>(this); }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// The array reference accepts only literals of exactly four characters, so short codes need their
// trailing space, as in "RLE " and "DIB ".
constexpr DWORD Code(const char (&c)[5]) { return MakeFourCC(c[0], c[1], c[2], c[3]); }

TEST(VideoCodecTest, HandlersThatOpen) {
    struct Case {
        DWORD type, handler;
        bool opens;
    };
    // Codes are tried in both letter cases, and handler 0 opens too. A known handler under the
    // audio type must still fail, so the type is checked as well as the handler.
    const Case cases[] = {
        {ICTYPE_VIDEO, Code("MRLE"), true},  {ICTYPE_VIDEO, Code("mrle"), true}, {ICTYPE_VIDEO, Code("RLE "), true},
        {ICTYPE_VIDEO, Code("msvc"), true},  {ICTYPE_VIDEO, Code("CRAM"), true}, {ICTYPE_VIDEO, Code("cvid"), true},
        {ICTYPE_VIDEO, Code("DIB "), true},  {ICTYPE_VIDEO, 0, true},           {Code("VIDC"), Code("cvid"), true},
        {ICTYPE_VIDEO, Code("MJPG"), true},  {ICTYPE_VIDEO, Code("mjpg"), true},
        {ICTYPE_VIDEO, Code("XYZW"), false}, {Code("auds"), Code("cvid"), false}, {ICTYPE_VIDEO, Code("IV50"), false},
    };
    for (const Case& c : cases) {
        HIC codec = ICOpen(c.type, c.handler, ICMODE_FASTDECOMPRESS);
        EXPECT_EQ(codec != nullptr, c.opens) << std::hex << c.handler;
        if (codec) {
            EXPECT_EQ(ICClose(codec), ICERR_OK);
        }
    }
    EXPECT_EQ(ICClose(nullptr), ICERR_BADHANDLE);
    EXPECT_EQ(ICSendMessage(nullptr, ICM_DECOMPRESS_END, 0, 0), ICERR_BADHANDLE);
}

TEST(VideoCodecTest, PaletteCodecsAnswerThePaletteQuery) {
    HIC codec = ICOpen(ICTYPE_VIDEO, Code("MRLE"), ICMODE_FASTDECOMPRESS);
    ASSERT_NE(codec, nullptr);
    // The stream declares RLE8 with three used colours, so entries 0 to 2 count and entry 5 does
    // not, although it is present in memory.
    Format in(8, 4, 8, 1, 3), out(8, 4, 8);
    in.colors[0] = RGBQUAD{1, 2, 3, 0};
    in.colors[2] = RGBQUAD{30, 20, 10, 0};
    in.colors[5] = RGBQUAD{99, 99, 99, 0};  // beyond the three used
    // The filler of 7 tells a cleared entry from an untouched one: entry 5 must come back as 0,
    // neither 7 nor 99.
    for (RGBQUAD& c : out.colors) c = RGBQUAD{7, 7, 7, 0};
    EXPECT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_GET_PALETTE, in.Address(), out.Address()), ICERR_OK);
    // RGBQUAD lists blue, green, red, so {1, 2, 3} has red 3.
    EXPECT_EQ(out.colors[0].rgbRed, 3);
    EXPECT_EQ(out.colors[2].rgbBlue, 30);
    EXPECT_EQ(out.colors[5].rgbBlue, 0);
    EXPECT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_SET_PALETTE, out.Address(), 0), ICERR_UNSUPPORTED);
    ICClose(codec);
}

// Uncompressed frames of every depth: indices as they are (widened below 8 bits), true colour
// mapped to the output's nearest colours; rows bottom-up or top-down on either side.
TEST(VideoCodecTest, UncompressedFramesOfEveryDepth) {
    // One handle serves every depth and row order in turn, so each BEGIN is paired with an END
    // before the next format.
    HIC codec = ICOpen(ICTYPE_VIDEO, Code("DIB "), ICMODE_FASTDECOMPRESS);
    ASSERT_NE(codec, nullptr);
    const int width = 5, height = 3;
    // Picture values by row, top first: an index, or a colour of the output's table.
    const uint32_t rgb[4] = {0x000000, 0xFF0000, 0x00FF00, 0x2040F0};
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (int inHeight : {height, -height}) {
            SCOPED_TRACE(std::to_string(bits) + (inHeight < 0 ? " bits top-down" : " bits"));
            Format in(width, inHeight, bits), out(width, height, 8);
            // The rest of the table is filled with other colours, so that a true-colour pixel has
            // to be matched to entries 10 to 13 rather than land there by default.
            for (int i = 0; i < 256; ++i) out.colors[i] = RGBQUAD{BYTE(i), BYTE(i * 3), 77, 0};
            for (int i = 0; i < 4; ++i)
                out.colors[10 + i] = RGBQUAD{BYTE(rgb[i]), BYTE(rgb[i] >> 8), BYTE(rgb[i] >> 16), 0};
            // Rows are padded to 32 bits: five 24-bit pixels are 120 bits, (120 + 31) / 32 * 4 =
            // 16 bytes.
            const size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
            std::vector<uint8_t> data(stride * height, 0);
            std::vector<int> want;  // the index each pixel must become, top row first
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // The values run diagonally, so with four of them a flipped or shifted row
                    // gives other indices. One bit can hold only 0 and 1.
                    const int v = (x + y) % (bits == 1 ? 2 : 4);
                    // With a positive height the bottom row is stored first: picture row 0 of 3
                    // goes to stored row 2.
                    uint8_t* row = data.data() + stride * size_t(inHeight > 0 ? height - 1 - y : y);
                    const uint32_t c = rgb[v];
                    switch (bits) {
                        // The leftmost pixel takes the highest bit, so x = 1 lands in bit 6.
                        case 1: row[x / 8] |= uint8_t(v << (7 - x % 8)); break;
                        // Even pixels take the high half of the byte, odd ones the low half.
                        case 4: row[x / 2] |= uint8_t(v << (x % 2 ? 0 : 4)); break;
                        case 8: row[x] = uint8_t(v); break;
                        case 16: {
                            // Each channel keeps its top five bits: 0x2040F0 gives red 4, green 8,
                            // blue 30, packed as 0x111E.
                            const unsigned w = (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31);
                            row[2 * x] = uint8_t(w), row[2 * x + 1] = uint8_t(w >> 8);
                            break;
                        }
                        // 24 and 32 bits share the blue, green, red order; the fourth byte of a
                        // 32-bit pixel stays 0.
                        default: {
                            uint8_t* p = row + (bits / 8) * x;
                            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
                        }
                    }
                    // Indices pass through unchanged, while true colour must find its entry in the
                    // output's table, which starts at 10.
                    want.push_back(bits <= 8 ? v : 10 + v);
                }
            in.header.biSizeImage = DWORD(data.size());
            ASSERT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_BEGIN, in.Address(), out.Address()), ICERR_OK);
            // Five 8-bit pixels are padded to a row of 8 bytes. The 0xEE fill is not an expected
            // index, so a pixel left unwritten shows up.
            std::vector<uint8_t> bits8(8 * height, 0xEE);
            ASSERT_EQ(ICDecompress(codec, 0, &in.header, data.data(), &out.header, bits8.data()), ICERR_OK);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    EXPECT_EQ(bits8[8 * size_t(height - 1 - y) + size_t(x)], want[size_t(y * width + x)]) << x << "," << y;
            // A dropped frame (no bytes) leaves the picture; a short one is refused.
            std::vector<uint8_t> before = bits8;
            in.header.biSizeImage = 0;
            EXPECT_EQ(ICDecompress(codec, 0, &in.header, data.data(), &out.header, bits8.data()), ICERR_OK);
            // One byte less than the full frame must be refused before anything is written, which
            // the comparison with the saved picture below checks.
            in.header.biSizeImage = DWORD(stride * height - 1);
            EXPECT_NE(ICDecompress(codec, 0, &in.header, data.data(), &out.header, bits8.data()), ICERR_OK);
            EXPECT_EQ(bits8, before);
            EXPECT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_END, 0, 0), ICERR_OK);

            // Into a 24-bit output: each pixel's own colour (an index's through the stream's
            // table; 5-5-5 words widened as they are shown), rows padded to four bytes.
            Format wide(width, height, 24);
            // An 8-bit output took the indices as they were; a 24-bit one needs their colours, so
            // the stream's table is filled before BEGIN.
            for (int i = 0; i < 4; ++i) in.colors[i] = RGBQUAD{BYTE(rgb[i]), BYTE(rgb[i] >> 8), BYTE(rgb[i] >> 16), 0};
            // Restores the full size after the dropped and short frames above.
            in.header.biSizeImage = DWORD(data.size());
            ASSERT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_BEGIN, in.Address(), wide.Address()), ICERR_OK);
            const size_t wideStride = (size_t(width) * 3 + 3) / 4 * 4;
            std::vector<uint8_t> bits24(wideStride * height, 0xEE);
            ASSERT_EQ(ICDecompress(codec, 0, &in.header, data.data(), &wide.header, bits24.data()), ICERR_OK);
            // Five bits widen to eight by repeating their top bits at the bottom: 0xF0 becomes 30,
            // then 240 | 7 = 247. Other depths keep the exact value.
            const auto shown = [bits](unsigned v) { return bits == 16 ? (v >> 3) << 3 | (v >> 3) >> 2 : v; };
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint32_t c = rgb[(x + y) % (bits == 1 ? 2 : 4)];
                    const uint8_t* p = bits24.data() + wideStride * size_t(height - 1 - y) + 3 * size_t(x);
                    EXPECT_EQ(p[0], shown(c & 0xFF)) << "blue at " << x << "," << y;
                    EXPECT_EQ(p[1], shown(c >> 8 & 0xFF)) << "green at " << x << "," << y;
                    EXPECT_EQ(p[2], shown(c >> 16 & 0xFF)) << "red at " << x << "," << y;
                }
            EXPECT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_END, 0, 0), ICERR_OK);
            for (int i = 0; i < 4; ++i) in.colors[i] = RGBQUAD{};
        }
    }
    ICClose(codec);
}

TEST(VideoCodecTest, TrueColourTakesThePaletteItIsGiven) {
    HIC codec = ICOpen(ICTYPE_VIDEO, Code("DIB "), ICMODE_FASTDECOMPRESS);
    ASSERT_NE(codec, nullptr);
    Format in(2, 1, 24), out(2, 1, 8);
    // A true-colour stream has no table of its own to hand out, unlike the RLE stream above.
    EXPECT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_GET_PALETTE, in.Address(), out.Address()), ICERR_UNSUPPORTED);
    ASSERT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_BEGIN, in.Address(), out.Address()), ICERR_OK);  // all black
    Format given(2, 1, 8);
    given.colors[200] = RGBQUAD{0, 0, 255, 0};
    given.colors[201] = RGBQUAD{255, 255, 255, 0};
    // Sent after BEGIN, this table must replace the black one given there; otherwise neither pixel
    // could map to 200 or 201.
    EXPECT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_SET_PALETTE, given.Address(), 0), ICERR_OK);
    // Two pixels of three bytes, blue first, and two bytes of padding.
    const uint8_t pixels[8] = {10, 10, 250, 250, 250, 250, 0, 0};  // red-ish, white
    in.header.biSizeImage = sizeof pixels;
    uint8_t frame[4] = {};
    ASSERT_EQ(ICDecompress(codec, 0, &in.header, pixels, &out.header, frame), ICERR_OK);
    EXPECT_EQ(frame[0], 200);
    EXPECT_EQ(frame[1], 201);
    // Begun again in other colours, a frame of no bytes shows the last frame in them: the
    // output still held indices of the colours before.
    ASSERT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_END, 0, 0), ICERR_OK);
    Format other(2, 1, 8);
    other.colors[3] = RGBQUAD{0, 0, 250, 0};
    other.colors[4] = RGBQUAD{250, 250, 250, 0};
    ASSERT_EQ(ICSendMessage(codec, ICM_DECOMPRESS_BEGIN, in.Address(), other.Address()), ICERR_OK);
    // Size 0 marks the frame as dropped even though a pointer is passed. The picture must
    // therefore survive END and BEGIN inside the codec, and 200 and 201 become 3 and 4.
    in.header.biSizeImage = 0;
    ASSERT_EQ(ICDecompress(codec, 0, &in.header, pixels, &other.header, frame), ICERR_OK);
    EXPECT_EQ(frame[0], 3);
    EXPECT_EQ(frame[1], 4);
    ICClose(codec);
}

TEST(VideoCodecTest, RefusedFormats) {
    HIC codec = ICOpen(ICTYPE_VIDEO, Code("MRLE"), ICMODE_FASTDECOMPRESS);
    ASSERT_NE(codec, nullptr);
    struct Case {
        const char* what;
        Format in, out;
    };
    // Each pair departs in one respect from the accepted form, an 8-bit bottom-up RLE stream into
    // an 8-bit output of the same size.
    Case cases[] = {
        {"another output size", Format(8, 4, 8, 1), Format(9, 4, 8)},
        {"a 16-bit output", Format(8, 4, 8, 1), Format(8, 4, 16)},
        {"a depth RLE does not have", Format(8, 4, 24, 1), Format(8, 4, 8)},
        {"no width", Format(0, 4, 8, 1), Format(0, 4, 8)},
        {"too wide", Format(ICMaxFrameSide + 1, 4, 8, 1), Format(ICMaxFrameSide + 1, 4, 8)},
        {"top-down runs", Format(8, -4, 8, 1), Format(8, 4, 8)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // BEGIN and QUERY must agree on a refusal; which error code they return is left open.
        EXPECT_NE(ICSendMessage(codec, ICM_DECOMPRESS_BEGIN, c.in.Address(), c.out.Address()), ICERR_OK);
        EXPECT_NE(ICSendMessage(codec, ICM_DECOMPRESS_QUERY, c.in.Address(), c.out.Address()), ICERR_OK);
    }
    // This pair is well formed, so the missing BEGIN is what the error below comes from. The
    // refused BEGINs above must not count as one.
    Format in(8, 4, 8, 1), out(8, 4, 8);
    uint8_t frame[32] = {};
    in.header.biSizeImage = 2;
    // The two bytes are the RLE8 end-of-bitmap mark, a complete stream that matches the size of 2.
    EXPECT_EQ(ICDecompress(codec, 0, &in.header, "\0\1", &out.header, frame), ICERR_ERROR);  // not begun
    ICClose(codec);
}

}  // namespace
