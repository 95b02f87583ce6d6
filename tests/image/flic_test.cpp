// The FLIC reader: every chunk kind of FLI and FLC files written here, frame by frame against
// libavcodec's flic decoder (palette and pixels, the ring frame included); the changed
// rectangles, seeking, clipping; hostile files.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/bytes.h"
#include "support/writers/flic_writer.h"
#include "image/image_flic.h"
#include "image_files.h"
#include "reader_suite.h"
#include "support/notice_recorder.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Keeps the file's bytes beside the image that reads them. bytes is declared before image, so it
// is built first and destroyed last, and the memory the image was opened on is there for its whole
// life. ok holds what OpenMemory returned.
struct Reader {
    explicit Reader(std::vector<uint8_t> file) : bytes(std::move(file)) { ok = OpenMemory(image, bytes); }
    Bytes bytes;
    jImageFLIC image;
    bool ok;
};

// A fixed generator, so a seed gives the same 256 colours in each run. With levels64 the low two
// bits of a channel are cleared, which leaves values that a 64-level chunk can hold without loss:
// 0xFF becomes 0xFC, level 63.
std::vector<uint32_t> Colours(uint32_t seed, bool levels64 = false) {
    std::vector<uint32_t> c;
    uint32_t s = seed;
    for (int i = 0; i < 256; ++i) {
        // The result wraps at 32 bits, which is defined for unsigned. The colour is taken from
        // bits 8 to 31 because the lowest bits of such a generator repeat after a few steps.
        s = s * 1103515245u + 12345u;
        c.push_back(((s >> 8) & 0xFFFFFF) & (levels64 ? 0xFCFCFC : 0xFFFFFF));
    }
    return c;
}

// A picture with flat areas, gradients and noise; `shift` moves its features so that the frames
// of an animation differ in parts.
Pixels Picture(int width, int height, int shift) {
    Pixels p(size_t(width) * size_t(height));
    uint32_t s = 99;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Advances for each pixel, used or not, so the noise at a pixel is the same for every
            // shift and two frames differ only where the box was or is.
            s = s * 1103515245u + 12345u;
            // At 24 x 11 and shift 4 the box covers columns 4 to 11 and rows 2 to 6. Its values
            // 200 to 206 keep clear of the background's 0 to 39.
            const bool box = x >= shift && x < shift + width / 3 && y >= shift / 2 && y < shift / 2 + height / 2;
            uint8_t v = box ? uint8_t(200 + (x + y) % 7) : uint8_t((x / 8 + y / 5) % 40);
            if ((x + 3 * y) % 29 == 0) v = uint8_t(s >> 20);
            p[size_t(y) * size_t(width) + size_t(x)] = v;
        }
    return p;
}

// One frame as libavcodec's flic decoder gives it.
struct Decoded {
    Pixels pixels;
    std::vector<uint32_t> palette;
};

// Decodes every frame of `file` in file order (the ring frame included) with libavcodec.
std::vector<Decoded> DecodeWithAvcodec(const std::vector<uint8_t>& file) {
    // On an error the frames decoded so far are returned, or none without the codec, so callers
    // compare the count before they index.
    av_log_set_level(AV_LOG_QUIET);
    std::vector<Decoded> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
    if (!codec) return out;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(avcodec_alloc_context3(codec),
                                                                      [](AVCodecContext* c) { avcodec_free_context(&c); });
    context->width = GetLE16(file.data() + 8);
    context->height = GetLE16(file.data() + 10);
    // The flic decoder takes the 128-byte file header from extradata. It comes from av_mallocz
    // because avcodec_free_context frees it, and the zeroed padding is there because libavcodec
    // may read past the end.
    context->extradata = static_cast<uint8_t*>(av_mallocz(128 + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(file.begin(), file.begin() + 128, context->extradata);
    context->extradata_size = 128;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return out;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    const bool flc = GetLE16(file.data() + 4) == 0xAF12;
    // An FLC header gives the offset of the first frame at byte 80. A FLI file, or an FLC with 0
    // there, starts right after the header at 128.
    size_t at = flc && GetLE32(file.data() + 80) ? GetLE32(file.data() + 80) : 128;
    while (at + 16 <= file.size()) {
        const size_t size = GetLE32(file.data() + at);
        // The size counts the 16-byte frame header, so a smaller one is broken, and a size of 0
        // would keep the loop in place for ever.
        if (size < 16 || at + size > file.size()) break;
        std::vector<uint8_t> data(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + size));
        data.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = data.data();
        packet->size = int(size);
        if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0) break;
        Decoded d;
        for (int y = 0; y < frame->height; ++y)
            d.pixels.insert(d.pixels.end(), frame->data[0] + ptrdiff_t(y) * frame->linesize[0],
                            frame->data[0] + ptrdiff_t(y) * frame->linesize[0] + frame->width);
        // For a palette format libavcodec puts 256 entries in data[1], alpha in the top byte,
        // which the mask drops.
        const uint32_t* palette = reinterpret_cast<const uint32_t*>(frame->data[1]);
        for (int i = 0; i < 256; ++i) d.palette.push_back(palette[i] & 0xFFFFFF);
        out.push_back(std::move(d));
        av_frame_unref(frame.get());
        at += size;
    }
    return out;
}

// The canvas of the current frame as indices, drawn into a target of its size.
Pixels Drawn(jImageFLIC& image) {
    // The draw also applies the frame that a backward seek left pending, so tests look at the
    // palette after it.
    Target t(image.imageInfo->width, image.imageInfo->height);
    image.SetBitmap(&t.bitmap);
    image.ReadFrame(0, 0, nullptr);
    image.SetBitmap(nullptr);
    Pixels p;
    for (int y = 0; y < t.bitmap.height; ++y)
        for (int x = 0; x < t.bitmap.width; ++x) p.push_back(t.At(x, y));
    return p;
}

// Reads the palette of the current frame. With levels64 only the upper six bits of a channel
// count, and ExpectSameAsAvcodec masks the reference in the same way.
std::vector<uint32_t> PaletteOf(const jImageFLIC& image, bool levels64) {
    std::vector<uint32_t> p;
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& c = image.frameInfo->palette[i];
        uint32_t v = uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
        p.push_back(levels64 ? v & 0xFCFCFC : v);
    }
    return p;
}

// Every frame, in order and then once more from the first through the ring frame, is what
// libavcodec decodes: the same indices and (at the precision of the levels) the same colours.
void ExpectSameAsAvcodec(const std::vector<uint8_t>& file, bool levels64) {
    const std::vector<Decoded> reference = DecodeWithAvcodec(file);
    NoticeRecorder notices;
    Reader r(file);
    ASSERT_EQ(r.image.ReadHeader(), 1);
    const int frames = r.image.imageInfo->frames;
    // The reference also holds the ring frame when the file has one, so it may be longer than the
    // frame count but not shorter.
    ASSERT_GE(int(reference.size()), frames);
    for (int pass = 0; pass < 2; ++pass)
        for (int f = 0; f < frames; ++f) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " frame " << f);
            // The order matters: the last seek of pass 0 ends on the last frame, so frame 0 of
            // pass 1 is reached from there through the ring frame.
            ASSERT_EQ(r.image.SeekFrame(f, jSeekStart), f);
            // The second pass enters frame 0 through the ring frame, which libavcodec decodes
            // as the packet after the last frame.
            const Decoded& d = pass == 1 && f == 0 && int(reference.size()) > frames ? reference[size_t(frames)] : reference[size_t(f)];
            ASSERT_EQ(Drawn(r.image), d.pixels);
            std::vector<uint32_t> theirs = d.palette;
            if (levels64)
                for (uint32_t& v : theirs) v &= 0xFCFCFC;
            ASSERT_EQ(PaletteOf(r.image, levels64), theirs);
        }
    EXPECT_EQ(notices.count(), 0u) << (notices.count() ? notices.last().text : "");
}

TEST(FlicReader, HeaderRecords) {
    struct Case {
        bool flc;
        uint32_t speed;
        int32_t frameTime;
    };
    // A FLI counts its speed in 1/70 s and an FLC in milliseconds: 5 gives 5 * 1000 / 70 = 71, 70
    // gives 1000, and 40 in an FLC stays 40. A speed of 0 becomes 50 ms in both.
    for (Case c : {Case{false, 5, 71}, Case{false, 0, 50}, Case{true, 0, 50}, Case{true, 40, 40}, Case{false, 70, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.flc << " " << c.speed);
        std::vector<Pixels> pictures = {Picture(21, 9, 0), Picture(21, 9, 3)};
        Reader r(EncodeAnimation(c.flc, 21, 9, c.speed, Colours(1), pictures));
        ASSERT_EQ(r.image.ReadHeader(), 1);
        const jImageInfo& i = *r.image.imageInfo;
        const jFrameInfo& f = *r.image.frameInfo;
        EXPECT_EQ(i.frames, 2);
        EXPECT_EQ(i.width, 21);
        EXPECT_EQ(i.height, 9);
        EXPECT_EQ(i.dataSize, int32_t(r.bytes.size()));
        EXPECT_TRUE(i.flags & jImageDelta);
        EXPECT_EQ(f.frameTime, c.frameTime);
        EXPECT_EQ(f.bitCount, 8);
        EXPECT_EQ(f.planes, 1);
        EXPECT_EQ(f.frame, 0);
        EXPECT_EQ(f.paletteChanged, 1);
        // ReadHeader has already decoded frame 0, so the palette and the canvas are there before
        // the first seek.
        EXPECT_EQ(r.image.decodedFrame, 0);
        EXPECT_EQ(r.image.secondFrame - r.image.firstFrame, int32_t(GetLE32(r.bytes.data() + r.image.firstFrame)));
        // The same pointer, not a copy: a colour chunk applied to the canvas's table shows in
        // frameInfo at once.
        EXPECT_EQ(f.palette, r.image.canvas->colorTable);
        EXPECT_TRUE(r.image.HasObjectID("IFLC"));
        EXPECT_EQ(Drawn(r.image), pictures[0]);
    }
}

// 33 x 17 is there for the odd width, where the word delta's pixel pairs leave one pixel over. For
// a FLI the colours are made at 64 levels and compared at that precision.
TEST(FlicReader, AnimationsMatchAvcodecFrameByFrame) {
    for (bool flc : {true, false})
        for (auto [w, h] : {std::pair{64, 40}, std::pair{33, 17}, std::pair{320, 200}}) {
            SCOPED_TRACE(testing::Message() << (flc ? "FLC " : "FLI ") << w << "x" << h);
            std::vector<Pixels> pictures;
            for (int i = 0; i < 6; ++i) pictures.push_back(Picture(w, h, i * 2));
            pictures.push_back(pictures[2]);  // a frame that changes a lot back
            ExpectSameAsAvcodec(EncodeAnimation(flc, w, h, 30, Colours(3, !flc), pictures), !flc);
        }
}

TEST(FlicReader, EveryChunkKindMatchesAvcodec) {
    // libavcodec takes literal pictures of widths that are multiples of 4 only.
    const int w = 24, h = 11;
    const Pixels a = Picture(w, h, 0), b = Picture(w, h, 4), c = Picture(w, h, 9);
    // Colours in two packets that skip entries.
    FlicChunk partial{4, {}};
    // Two packets, each a skip, a count and the colours: skip 10 and write 3 entries, which ends
    // at 13, then skip 5 and write 1, entry 18. A skip counts from where the packet before it
    // ended.
    partial.data = {2, 0, 10, 3, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 5, 1, 0xFF, 0x00, 0x7F};
    FlicChunk partial64 = partial;
    partial64.type = 11;
    partial64.data = {1, 0, 250, 2, 63, 63, 63, 1, 2, 3};
    for (bool flc : {true, false}) {
        SCOPED_TRACE(flc ? "FLC" : "FLI");
        auto delta = [&](const Pixels& x, const Pixels& y) { return flc ? DeltaFLCChunk(x, y, w, h) : DeltaFLIChunk(x, y, w, h); };
        FlicAnimation fixture;
        fixture.flc = flc;
        fixture.width = w;
        fixture.height = h;
        // A delta starts from the picture the frame before left, so the order can't be changed
        // freely: a, b, black, c, a, a again in the frame without chunks, then b and c within one
        // frame, and the ring frame turns c back into a. The byte run after the black frame draws
        // the whole picture and needs nothing before it.
        fixture.frames = {
            {ColorChunk(Colours(5), false), LiteralChunk(a), FlicChunk{18, {1, 2, 3, 4}}},
            {delta(a, b)},
            {partial, BlackChunk()},
            {ByteRunChunk(c, w, h), ColorChunk(Colours(6, true), true)},
            {partial64, delta(c, a)},
            {},
            {DeltaFLCChunk(a, b, w, h), DeltaFLIChunk(b, c, w, h)},  // both kinds in either file
            {delta(c, a)},                                          // the ring frame
        };
        const std::vector<uint8_t> file = EncodeFLIC(fixture);
        const std::vector<Decoded> reference = DecodeWithAvcodec(file);
        // Eight frames are in the file, but ReadHeader reports 7, since the ring frame isn't
        // counted.
        ASSERT_EQ(reference.size(), fixture.frames.size());
        NoticeRecorder notices;
        Reader r(file);
        ASSERT_EQ(r.image.ReadHeader(), 1);
        ASSERT_EQ(r.image.imageInfo->frames, 7);
        for (int f = 0; f < 7; ++f) {
            SCOPED_TRACE(f);
            ASSERT_EQ(r.image.SeekFrame(f, jSeekStart), f);
            EXPECT_EQ(Drawn(r.image), reference[size_t(f)].pixels);
            // 64-level colours are widened to full range as libavcodec widens them.
            EXPECT_EQ(PaletteOf(r.image, false), reference[size_t(f)].palette);
        }
        // The 64-level white (63, 63, 63) is 255, 255, 255 and (1, 2, 3) is (4, 8, 12); the
        // 256-level packets skipped entries 0-9
        // and 13-17 and wrote 10-12 and 18.
        // (Going back, the frame itself is applied by the draw that follows the seek.)
        ASSERT_EQ(r.image.SeekFrame(4, jSeekStart), 4);
        Drawn(r.image);
        const RGBQUAD* widened = r.image.frameInfo->palette;
        EXPECT_EQ(widened[250].rgbRed << 16 | widened[250].rgbGreen << 8 | widened[250].rgbBlue, 0xFFFFFF);
        EXPECT_EQ(widened[251].rgbRed << 16 | widened[251].rgbGreen << 8 | widened[251].rgbBlue, 0x04080C);
        ASSERT_EQ(r.image.SeekFrame(2, jSeekStart), 2);
        Drawn(r.image);
        const RGBQUAD* p = r.image.frameInfo->palette;
        EXPECT_EQ(p[10].rgbRed, 0x10);
        EXPECT_EQ(p[12].rgbBlue, 0x90);
        EXPECT_EQ(p[18].rgbRed << 16 | p[18].rgbGreen << 8 | p[18].rgbBlue, 0xFF007F);
        // Entry 13 lies in the gap between the packets and keeps frame 0's colour. Frame 3
        // replaced the whole palette, so this also shows that the seek from 4 back to 2 restored
        // it.
        EXPECT_EQ(p[13].rgbRed, (Colours(5)[13] >> 16) & 0xFF);
        // The ring frame leads back to frame 0.
        ASSERT_EQ(r.image.SeekFrame(6, jSeekStart), 6);
        ASSERT_EQ(r.image.SeekFrame(0, jSeekStart), 0);
        EXPECT_EQ(Drawn(r.image), reference[7].pixels);
        EXPECT_EQ(notices.count(), 0u);
    }
}

// changed holds right and bottom one past the last pixel, and it is read straight after a seek,
// without a draw.
TEST(FlicReader, ChangedCoversWhatEachFrameChanged) {
    const int w = 50, h = 30;
    Pixels a(size_t(w * h), 1), b = a, c = a;
    for (int y = 7; y < 12; ++y)
        for (int x = 13; x < 20; ++x) b[size_t(y * w + x)] = 9;  // a box
    c = b;
    c[size_t(29 * w + 49)] = 4;  // the last pixel only (FLC: the odd-width opcode when w is odd)
    for (bool flc : {true, false}) {
        SCOPED_TRACE(flc);
        auto delta = [&](const Pixels& x, const Pixels& y) { return flc ? DeltaFLCChunk(x, y, w, h) : DeltaFLIChunk(x, y, w, h); };
        FlicAnimation fixture;
        fixture.flc = flc;
        fixture.width = w;
        fixture.height = h;
        // The ring frame's delta starts from an all-zero picture, because the frame before it is
        // black.
        fixture.frames = {{ColorChunk(Colours(1), false), ByteRunChunk(a, w, h)}, {delta(a, b)}, {delta(b, c)}, {}, {BlackChunk()},
                       {delta(Pixels(size_t(w * h), 0), a)}};
        Reader r(EncodeFLIC(fixture));
        ASSERT_EQ(r.image.ReadHeader(), 1);
        auto changed = [&] {
            const RECT& c = r.image.frameInfo->changed;
            return std::vector<int>{c.left, c.top, c.right, c.bottom};
        };
        EXPECT_EQ(changed(), (std::vector<int>{0, 0, w, h}));
        r.image.SeekFrame(1, jSeekStart);
        // The word delta copies whole pixel pairs: from column 12 to 20.
        EXPECT_EQ(changed(), flc ? (std::vector<int>{12, 7, 20, 12}) : (std::vector<int>{13, 7, 20, 12}));
        r.image.SeekFrame(2, jSeekStart);
        // Pixel 49 is the second of the pair 48 and 49, so the word delta reports both columns.
        EXPECT_EQ(changed(), flc ? (std::vector<int>{48, 29, 50, 30}) : (std::vector<int>{49, 29, 50, 30}));
        r.image.SeekFrame(3, jSeekStart);
        // The edges are reversed, left at w and right at 0, so joining this with another rectangle
        // gives that one unchanged.
        EXPECT_EQ(changed(), (std::vector<int>{w, h, 0, 0}));  // no chunks: nothing changed
        r.image.SeekFrame(4, jSeekStart);
        EXPECT_EQ(changed(), (std::vector<int>{0, 0, w, h}));
        r.image.SeekFrame(0, jSeekStart);  // back: more than one frame changed
        EXPECT_EQ(changed(), (std::vector<int>{0, 0, w, h}));
    }
}

TEST(FlicReader, SeekingBackAndForthShowsWhatDecodingInOrderShows) {
    std::vector<Pixels> pictures;
    for (int i = 0; i < 8; ++i) pictures.push_back(Picture(40, 24, i * 3));
    for (bool ring : {true, false}) {
        SCOPED_TRACE(ring);
        std::vector<uint8_t> file = EncodeAnimation(true, 40, 24, 20, Colours(2), pictures);
        if (!ring) {
            size_t at = GetLE32(file.data() + 80), last = at;
            while (at + 16 <= file.size()) last = at, at += GetLE32(file.data() + at);
            file.resize(last);  // the ring frame dropped
        }
        Reader r(file);
        ASSERT_EQ(r.image.ReadHeader(), 1);
        EXPECT_EQ(r.image.SeekFrame(8, jSeekStart), 0);  // past the last frame: nothing changes
        EXPECT_EQ(r.image.decodedFrame, 0);
        // The list holds steps forward by one and by several, steps back, the same frame twice,
        // and last to first, which is tried with and without a ring frame.
        for (long f : {3L, 7L, 0L, 1L, 6L, 2L, 7L, 0L, 7L, 4L, 4L, 5L}) {
            SCOPED_TRACE(f);
            EXPECT_EQ(r.image.SeekFrame(f, jSeekStart), f);
            EXPECT_EQ(r.image.frameInfo->frame, f);
            EXPECT_EQ(Drawn(r.image), pictures[size_t(f)]);
            EXPECT_EQ(r.image.decodedFrame, f);
        }
        // From the end, 2 means 8 - 2 = frame 6. One further from the current frame is 7, which
        // sets up the wrap to 0 below.
        EXPECT_EQ(r.image.SeekFrame(2, jSeekEnd), 6);
        EXPECT_EQ(r.image.SeekFrame(1, jSeekCurrent), 7);
        // From the last frame to the first: the ring frame, and the file then stands at frame 1.
        EXPECT_EQ(r.image.SeekFrame(0, jSeekStart), 0);
        if (ring) {
            // The ring frame stands in for frame 0, so reading goes on at the second frame's data
            // and not behind the ring frame.
            EXPECT_EQ(r.image.position, r.image.secondFrame);
        }
        r.image.SetFrameAdvance(1);  // each draw steps to the next frame
        for (long f = 0; f < 8; ++f) EXPECT_EQ(Drawn(r.image), pictures[size_t(f)]) << f;
        EXPECT_EQ(Drawn(r.image), pictures[7]);  // the reader stops at the last frame
    }
}

TEST(FlicReader, AnUnknownChunkIsReportedOnceAndTheRestApplied) {
    const int w = 16, h = 8;
    const Pixels a = Picture(w, h, 0), b = Picture(w, h, 3);
    FlicAnimation fixture;
    fixture.width = w;
    fixture.height = h;
    // The unknown chunks, types 99 and 3, stand before the ones that draw, so a reader that gave
    // up on them would show the wrong picture.
    fixture.frames = {{ColorChunk(Colours(1), false), FlicChunk{99, {1, 2, 3}}, ByteRunChunk(a, w, h)},
                   {FlicChunk{3, {}}, DeltaFLCChunk(a, b, w, h)},
                   {DeltaFLCChunk(b, a, w, h)}};
    NoticeRecorder notices;
    Reader r(EncodeFLIC(fixture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    EXPECT_EQ(Drawn(r.image), a);
    // Each pass reads chunk 3 of frame 1 again, yet the notice from reading frame 0 stays the only
    // one.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(r.image.SeekFrame(1, jSeekStart), 1);
        EXPECT_EQ(Drawn(r.image), b);
        EXPECT_EQ(r.image.SeekFrame(0, jSeekStart), 0);
    }
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_EQ(notices.last().text.rfind(jErrorText(jErrBadChunkType), 0), 0u);
}

TEST(FlicReader, SettingsAndRefusals) {
    std::vector<Pixels> pictures = {Picture(20, 10, 0), Picture(20, 10, 4)};
    Reader r(EncodeAnimation(true, 20, 10, 0, Colours(1), pictures));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    NoticeRecorder notices;
    // The 24-bit bitmap is refused. This and the three unsupported calls that follow leave one
    // notice each, compared in the order of the calls.
    jBitmap deep(4, 4, 24);
    EXPECT_EQ(r.image.SetBitmap(&deep), 0);
    r.image.SetBitmap(nullptr);
    EXPECT_EQ(r.image.WriteHeader(), 0);
    EXPECT_EQ(r.image.WriteFrame(0, 0, nullptr), -1);
    r.image.SetVideoDirect(1);
    EXPECT_EQ(notices.texts(), (std::vector<std::string>{std::string(jErrorText(jErrBitmap)) + ":Bitmap wrong format",
                                                         std::string(jErrorText(jErrNotImplemented)) + ":WriteHeader()",
                                                         std::string(jErrorText(jErrNotImplemented)) + ":WriteFrame()",
                                                         std::string(jErrorText(jErrNotImplemented)) + ":SetVideoDirect()"}));
    r.image.SetTranslate(1);
    // The value 2 in the canvas flags is translation and 1 is transparency, which
    // SetTransparentColor turns on. Together they are the 3 checked after reopening.
    EXPECT_EQ(r.image.canvas->flags & 2, 2);
    EXPECT_EQ(r.image.frameInfo->paletteChanged, 0);
    // Translated, a colour chunk changes every pixel's colour: the whole frame is redrawn.
    r.image.SeekFrame(1, jSeekStart);
    r.image.SeekFrame(0, jSeekStart);
    EXPECT_EQ(r.image.frameInfo->paletteChanged, 0);
    r.image.SetTransparentColor(pictures[0][0]);
    RECT corner{0, 0, 1, 1};
    EXPECT_EQ(r.image.IsTransparentColor(&corner), 1);
    // Close drops the canvas and the frames but not the settings, and the same object can open a
    // file again.
    r.image.Close();
    EXPECT_EQ(r.image.decodedFrame, -1);
    EXPECT_EQ(r.image.imageInfo->frames, 0);
    EXPECT_EQ(r.image.canvas, nullptr);
    ASSERT_TRUE(OpenMemory(r.image, r.bytes));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    EXPECT_EQ(r.image.canvas->flags & 3, 3);  // the image's settings hold for the new canvas
    r.image.SetTranslate(0);
    r.image.SetTransparent(0);
    EXPECT_EQ(Drawn(r.image), pictures[0]);
}

// Hostile files.

std::vector<uint8_t> SmallFile(bool flc) {
    // Three frames and a ring frame in 9 x 5, small enough to cut at each byte. Frame 1 draws b,
    // then black, then the literal c, so the FLI delta of frame 2 has to start from c.
    const int w = 9, h = 5;
    const Pixels a = Picture(w, h, 0), b = Picture(w, h, 2), c = Picture(w, h, 4);
    FlicAnimation fixture;
    fixture.flc = flc;
    fixture.width = w;
    fixture.height = h;
    fixture.frames = {{ColorChunk(Colours(1), !flc), ByteRunChunk(a, w, h)},
                   {DeltaFLCChunk(a, b, w, h), BlackChunk(), LiteralChunk(c)},
                   {DeltaFLIChunk(c, a, w, h)},
                   {DeltaFLCChunk(a, a, w, h)}};
    return EncodeFLIC(fixture);
}

// Seeks and draws without checking results, so what counts is that nothing crashes and what
// notices the callers find. The offset of -1 puts part of the picture outside the target, so
// clipping runs as well, and frame 5 is past the end of these files.
void Exercise(jImageFLIC& image) {
    Target t(12, 8);
    image.SetBitmap(&t.bitmap);
    for (long f : {0L, 1L, 2L, 0L, 2L, 1L, 5L, 0L}) {
        image.SeekFrame(f, jSeekStart);
        image.ReadFrame(1, -1, nullptr);
    }
    image.SetBitmap(nullptr);
}

TEST(FlicHostile, TruncatedAtEveryByte) {
    for (bool flc : {true, false}) {
        const std::vector<uint8_t> file = SmallFile(flc);
        for (size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE(testing::Message() << flc << " " << n);
            // A vector of exactly n bytes, so a read past the cut leaves the allocation, where a
            // sanitizer can catch it.
            std::vector<uint8_t> cut(file.begin(), file.begin() + ptrdiff_t(n));
            NoticeRecorder notices;
            jImageFLIC image;
            if (!image.Open(cut.data(), long(cut.size()))) continue;
            // The result is ignored, so the seeks and draws also run on an image whose header was
            // refused.
            image.ReadHeader();
            Exercise(image);
            Exercise(image);
            EXPECT_LE(notices.count(), 1u) << testing::PrintToString(notices.texts());
            image.Close();
        }
    }
}

// The frames as shown, frame after frame and back to the first.
std::vector<std::vector<BYTE>> Shown(const std::vector<uint8_t>& file) {
    std::vector<std::vector<BYTE>> shown;
    jImageFLIC image;
    if (!image.Open(const_cast<uint8_t*>(file.data()), long(file.size())) || !image.ReadHeader()) return shown;
    Target t(9, 5);
    image.SetBitmap(&t.bitmap);
    // The file has 3 frames, so the seek to 3 leaves frame 2 shown, and the step to 0 after it
    // goes through the ring frame. That makes entry 4 the first picture which depends on it.
    for (long f : {0L, 1L, 2L, 3L, 0L, 1L}) {
        image.SeekFrame(f, jSeekStart);
        image.ReadFrame(0, 0, nullptr);
        std::vector<BYTE> pixels;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) pixels.push_back(t.At(x, y));
        shown.push_back(pixels);
    }
    image.SetBitmap(nullptr);
    return shown;
}

// A file whose last frame says it is longer than the file: when every chunk of it is there (only
// padding is missing) the animation shows as whole and one warning says so; when a chunk is cut,
// what is there is shown and one error says the data ends early.
TEST(FlicHostile, AFileShortOfItsLastFrameWarnsWhenNothingIsLost) {
    const std::vector<uint8_t> whole = SmallFile(true);
    // The frames from the first one on, by their size fields: the last one is the ring frame.
    size_t last = GetLE32(whole.data() + 80);
    for (size_t at = last; at + 16 <= whole.size(); at += GetLE32(whole.data() + at)) last = at;
    std::vector<uint8_t> padded = whole;
    // The last frame now claims one byte more than the file has, while its chunks are complete.
    PutLE32(padded, last, GetLE32(whole.data() + last) + 1);
    std::vector<uint8_t> cutChunk(whole.begin(), whole.end() - 3);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        UINT icon;
        const char* says;
    };
    const Case cases[] = {
        {"one byte of padding missing", padded, MB_ICONEXCLAMATION, "MEMORY: ends 1 byte before its last frame does; nothing of the picture is lost"},
        {"the last chunk cut", cutChunk, MB_ICONHAND, "its data ends early"},
    };
    const std::vector<std::vector<BYTE>> expected = Shown(whole);
    ASSERT_EQ(expected.size(), 6u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoticeRecorder notices;
        const std::vector<std::vector<BYTE>> shown = Shown(c.file);
        ASSERT_EQ(notices.count(), 1u) << testing::PrintToString(notices.texts());
        // 0xF0 covers the icon bits of the Win32 message flags, so the buttons don't matter.
        EXPECT_EQ(notices.last().icon & 0xF0, c.icon) << notices.last().text;
        EXPECT_NE(notices.last().text.find(c.says), std::string::npos) << notices.last().text;
        ASSERT_EQ(shown.size(), expected.size());
        // Frames 0 to 3 are whole in both; the cut ring frame shows what it holds.
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(shown[i], expected[i]) << "frame " << i;
        // Nothing is lost when padding alone is missing, so the pictures drawn after the ring
        // frame match as well.
        if (c.icon == MB_ICONEXCLAMATION) {
            EXPECT_EQ(shown, expected);
        }
    }
}

// A frame of one chunk written by hand, after a valid first frame.
std::vector<uint8_t> WithChunk(uint16_t type, const std::vector<uint8_t>& data, uint32_t sizeField = 0) {
    const int w = 8, h = 4;
    FlicAnimation fixture;
    fixture.width = w;
    fixture.height = h;
    fixture.frames = {{ColorChunk(Colours(1), false), ByteRunChunk(Picture(w, h, 0), w, h)}, {FlicChunk{type, data}}};
    // Set by hand so that the second frame counts as frame 1 and isn't taken for the ring frame.
    fixture.frameCount = 2;
    std::vector<uint8_t> file = EncodeFLIC(fixture);
    if (sizeField) {
        // Byte 84 of an FLC header holds the offset of the second frame. 16 bytes further, behind
        // the frame header, is the chunk's size field.
        const size_t at = GetLE32(file.data() + 84) + 16;
        PutLE32(file, at, sizeField);
    }
    return file;
}

TEST(FlicHostile, ChunksThatReachPastTheirRoom) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        size_t reports;
    };
    // The large size would wrap a 32-bit offset when added to it. The small one is less than the 6
    // bytes of a chunk header.
    std::vector<uint8_t> huge = WithChunk(4, {1, 0, 0, 0, 1, 2, 3}, 0xFFFFFF00u);
    std::vector<uint8_t> tiny = WithChunk(15, {0, 0x7F, 1}, 3);
    // Data that runs out of the palette or the picture is expected to raise no notice: a skip of
    // 250 and 10 entries would end at 260, and a run of 127 doesn't fit a row of 8. A wrong size
    // field is reported, but once over both rounds.
    const Case cases[] = {
        {"colour packets past 256 entries", WithChunk(4, {3, 0, 250, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 255, 255, 1, 1, 1}), 0},
        {"256 entries after a skip", WithChunk(11, std::vector<uint8_t>(4 + 768, 7)), 0},
        {"byte runs of count 0", WithChunk(15, std::vector<uint8_t>(200, 0)), 0},
        {"byte runs past the row", WithChunk(15, {0, 0x7F, 1, 0x81, 1, 2, 3, 0, 0x70, 5}), 0},
        {"word delta past the rows", WithChunk(7, {3, 0, 0x00, 0x80, 0xFF, 0xFF, 1, 0, 250, 100, 1, 2}), 0},
        {"word delta skipping rows for ever", WithChunk(7, {0xFF, 0xFF, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0}), 0},
        {"byte delta past the lines", WithChunk(12, {3, 0, 200, 0, 255, 6, 0x7F, 1, 2}), 0},
        {"byte delta runs past the row", WithChunk(12, {0, 0, 1, 0, 2, 5, 0x90, 7, 250, 0x05, 1, 2, 3, 4, 5}), 0},
        {"a chunk size past the frame", huge, 1},
        {"a chunk size below its header", tiny, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoticeRecorder notices;
        Reader r(c.file);
        ASSERT_EQ(r.image.ReadHeader(), 1);
        Exercise(r.image);
        Exercise(r.image);
        EXPECT_EQ(notices.count(), c.reports) << testing::PrintToString(notices.texts());
    }
}

// The shared checks of every picture reader: hostile headers, every truncation, clipped pieces.
struct FlicSamples {
    using Reader = jImageFLIC;
    static std::vector<Bytes> Pictures() {
        std::vector<Pixels> pictures = {Picture(19, 9, 0), Picture(19, 9, 3), Picture(19, 9, 6)};
        return {SmallFile(true), SmallFile(false), EncodeAnimation(true, 19, 9, 40, Colours(4), pictures),
                EncodeAnimation(false, 19, 9, 4, Colours(5, true), pictures)};
    }
    static std::vector<Refusal> Refusals() {
        std::vector<Pixels> pictures = {Picture(8, 4, 0), Picture(8, 4, 2)};
        const std::vector<uint8_t> good = EncodeAnimation(true, 8, 4, 10, Colours(1), pictures);
        auto with = [&](size_t at, std::vector<uint8_t> bytes) {
            std::vector<uint8_t> f = good;
            std::copy(bytes.begin(), bytes.end(), f.begin() + ptrdiff_t(at));
            return f;
        };
        // Header fields are little-endian, so 00 80 is a height of 32768. The canvas of 32767 x
        // 32767 has sides that fit in 16 bits but about 1 GB of pixels. In the last case, 4 bytes
        // into frame 0 is its type field, behind the size.
        return {
            {"another magic", with(4, {0x30, 0xAF}), "File type error:MEMORY: not a FLI or FLC file"},
            {"no frames", with(6, {0, 0}), "File type error:MEMORY: FLIC without frames or of no size"},
            {"a width of 0", with(8, {0, 0}), "File type error:MEMORY: FLIC without frames or of no size"},
            {"a height past the bitmap's", with(10, {0x00, 0x80}), "Bitmap error:MEMORY: FLIC larger than a picture may be"},
            {"a canvas too large", with(8, {0xFF, 0x7F, 0xFF, 0x7F}), "Bitmap error:MEMORY: FLIC larger than a picture may be"},
            {"true colour", with(12, {16, 0}), "File type error:MEMORY: FLIC of another depth than 8 bits"},
            {"a first frame past the file", with(80, {0, 0, 0, 1}), "File type error:MEMORY: FLIC whose first frame lies beyond its end"},
            {"a short header", std::vector<uint8_t>(good.begin(), good.begin() + 100), "File type error:MEMORY: FLIC cut short in its header"},
            {"frame 0 not a frame", with(size_t(GetLE32(good.data() + 80)) + 4, {0, 0}), "Bad frame header:MEMORY"},
        };
    }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Flic, ReaderSuite, FlicSamples);

TEST(FlicHostile, MoreFramesPromisedThanThereAre) {
    std::vector<Pixels> pictures = {Picture(8, 4, 0), Picture(8, 4, 2), Picture(8, 4, 4)};
    FlicAnimation fixture;
    fixture.width = 8;
    fixture.height = 4;
    fixture.frames = {{ColorChunk(Colours(1), false), ByteRunChunk(pictures[0], 8, 4)},
                   {DeltaFLCChunk(pictures[0], pictures[1], 8, 4)},
                   {DeltaFLCChunk(pictures[1], pictures[2], 8, 4)}};
    fixture.frameCount = 10;  // and no ring frame
    NoticeRecorder notices;
    Reader r(EncodeFLIC(fixture));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    // The seek stops at frame 2, the last one found, and the frame count drops from the promised
    // 10 to 3.
    EXPECT_EQ(r.image.SeekFrame(6, jSeekStart), 2);
    EXPECT_EQ(r.image.imageInfo->frames, 3);
    // The count is corrected by now, so seeks to 3 and 4 stay on frame 2 and the one notice isn't
    // repeated.
    for (int pass = 0; pass < 4; ++pass) {
        for (long f = 0; f < 5; ++f) {
            const long at = r.image.SeekFrame(f, jSeekStart);
            EXPECT_EQ(Drawn(r.image), pictures[size_t(std::min(f, 2L))]) << f;
            EXPECT_EQ(at, std::min(f, 2L)) << f;
        }
    }
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_EQ(notices.last().text.rfind(jErrorText(jErrBadFrameHeader), 0), 0u);
}

}  // namespace
