// The coded video frames on libavcodec: Microsoft RLE, Microsoft Video 1, Cinepak and Motion
// JPEG, each decoded frame handed to the frame mapper (platform/video_frames.cpp) for the
// caller's DIB (Motion JPEG's YUV as blue, green, red rows first).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/internal/video_decoders.h"

namespace {

// A value outside the four cases falls through to AV_CODEC_ID_NONE, for which no decoder is found,
// so MakeAvcodecFrameDecoder then returns null.
AVCodecID CodecOf(FrameCoding coding) {
    switch (coding) {
        case FrameCoding::RunLength: return AV_CODEC_ID_MSRLE;
        case FrameCoding::Video1: return AV_CODEC_ID_MSVIDEO1;
        case FrameCoding::Cinepak: return AV_CODEC_ID_CINEPAK;
        case FrameCoding::MotionJpeg: return AV_CODEC_ID_MJPEG;
    }
    return AV_CODEC_ID_NONE;
}

// Takes an int because AVFrame::format is one. On false, layout is left unset and must not be
// read; Decode then tries YuvToBgr.
bool LayoutOf(int format, FramePixels& layout) {
    switch (format) {
        case AV_PIX_FMT_PAL8: layout = FramePixels::Index; return true;
        case AV_PIX_FMT_GRAY8: layout = FramePixels::Grey; return true;
        case AV_PIX_FMT_RGB24: layout = FramePixels::RGB24; return true;
        case AV_PIX_FMT_BGR24: layout = FramePixels::BGR24; return true;
        case AV_PIX_FMT_RGB555LE: layout = FramePixels::Word555; return true;
        case AV_PIX_FMT_RGB565LE: layout = FramePixels::Word565; return true;
        // Formats with alpha share the layout of those with a filler byte, so a decoded alpha
        // value is not told apart from padding.
        case AV_PIX_FMT_BGR0: case AV_PIX_FMT_BGRA: layout = FramePixels::BGRX; return true;
        case AV_PIX_FMT_RGB0: case AV_PIX_FMT_RGBA: layout = FramePixels::RGBX; return true;
        case AV_PIX_FMT_0RGB: case AV_PIX_FMT_ARGB: layout = FramePixels::XRGB; return true;
        case AV_PIX_FMT_0BGR: case AV_PIX_FMT_ABGR: layout = FramePixels::XBGR; return true;
        default: return false;
    }
}

// Planar YUV (Motion JPEG's frames) by its chroma subsampling: shifts across and down, and
// whether it is full range (JPEG's) rather than video range.
struct YuvLayout {
    // The shifts turn a pixel's position into its chroma sample's: with 4:2:0 (1, 1), pixel (5, 3)
    // uses sample (2, 1).
    int format;
    int across, down;
    bool full;
};
constexpr YuvLayout yuvLayouts[] = {
    {AV_PIX_FMT_YUVJ420P, 1, 1, true}, {AV_PIX_FMT_YUVJ422P, 1, 0, true}, {AV_PIX_FMT_YUVJ444P, 0, 0, true},
    {AV_PIX_FMT_YUVJ440P, 0, 1, true}, {AV_PIX_FMT_YUV420P, 1, 1, false}, {AV_PIX_FMT_YUV422P, 1, 0, false},
    {AV_PIX_FMT_YUV444P, 0, 0, false}, {AV_PIX_FMT_YUV440P, 0, 1, false},
};

uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A planar YUV frame into blue, green, red rows (BT.601, each chroma sample for the pixels it
// covers); false for a layout not in the table.
bool YuvToBgr(const AVFrame& f, std::vector<uint8_t>& rows) {
    // Each format stands in the table once, so going on after a match cannot change the result.
    const YuvLayout* layout = nullptr;
    for (const YuvLayout& l : yuvLayouts)
        if (l.format == f.format) layout = &l;
    if (!layout) return false;
    // A format without the J is still full range when the frame itself is tagged so; either sign
    // is enough.
    const bool full = layout->full || f.color_range == AVCOL_RANGE_JPEG;
    const size_t stride = size_t(f.width) * 3;
    // Rows are packed without padding, top row first; Decode passes the same width * 3 as the
    // stride. The vector is kept between frames, so frames of one size reuse its memory.
    rows.resize(stride * size_t(f.height));
    // Fixed point, 16 bits of fraction: full range 1.402, 0.344136, 0.714136, 1.772; video
    // range the same scaled by 255/224 with luma by 255/219 from 16.
    const int yScale = full ? 65536 : 76309, yOffset = full ? 0 : 16;
    const int rv = full ? 91881 : 104597, gu = full ? 22554 : 25675, gv = full ? 46802 : 53279, bu = full ? 116130 : 132201;
    for (int y = 0; y < f.height; ++y) {
        // The signed product keeps this right when linesize is negative, as libavcodec allows for
        // rows stored bottom up.
        const uint8_t* luma = f.data[0] + ptrdiff_t(y) * f.linesize[0];
        const uint8_t* u = f.data[1] + ptrdiff_t(y >> layout->down) * f.linesize[1];
        const uint8_t* v = f.data[2] + ptrdiff_t(y >> layout->down) * f.linesize[2];
        uint8_t* out = rows.data() + stride * size_t(y);
        for (int x = 0; x < f.width; ++x) {
            // 32768 is half a unit of the 16-bit fraction, so the shifts below round to nearest.
            // In video range, luma 235 gives 219 * 76309 + 32768, which shifts down to 255, and
            // luma 16 gives 0.
            const int l = (luma[x] - yOffset) * yScale + 32768;
            const int cb = u[x >> layout->across] - 128, cr = v[x >> layout->across] - 128;
            // Strong chroma leaves the byte range, hence the clamp: in full range, luma 128 with
            // cr 127 gives red 306, stored as 255. The sums stay far below the limit of a 32-bit
            // int.
            out[3 * x] = Clamp255((l + bu * cb) >> 16);
            out[3 * x + 1] = Clamp255((l - gu * cb - gv * cr) >> 16);
            out[3 * x + 2] = Clamp255((l + rv * cr) >> 16);
        }
    }
    return true;
}

// One stream's decoder: Open once, then Decode for each chunk in stream order, since the context
// holds the earlier picture that RLE, Video 1 and Cinepak frames may change only in part.
class AvcodecFrameDecoder final : public CodedFrameDecoder {
public:
    explicit AvcodecFrameDecoder(const AVCodec* codec) : codec(codec) {}
    ~AvcodecFrameDecoder() override { Close(); }

    LRESULT Open(const BITMAPINFOHEADER& in, const RGBQUAD* colors) override {
        // Opening again starts from nothing: the old context and its reference picture go first.
        Close();
        context = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!context || !packet || !frame) {
            Close();
            return ICERR_MEMORY;
        }
        AVCodecContext* x = context;
        x->width = in.biWidth;
        // A DIB's biHeight is negative for top-down rows, so the row count is taken through
        // FrameRows.
        x->height = int(FrameRows(in));
        x->coded_width = x->width;
        x->coded_height = x->height;
        // The palettised decoders choose between 8-bit indices and direct colour by this depth, so
        // it must be set before avcodec_open2.
        x->bits_per_coded_sample = in.biBitCount;
        x->codec_tag = in.biCompression;
        // Frame threading would hold pictures back for some packets; Decode expects each packet's
        // picture at once.
        x->thread_count = 1;
        if (in.biBitCount <= 8) {
            // The colour table as the decoders take it at the start: 256 little-endian entries.
            x->extradata = static_cast<uint8_t*>(av_mallocz(1024 + AV_INPUT_BUFFER_PADDING_SIZE));
            // The block comes from av_mallocz because the context owns it from here:
            // avcodec_free_context, called by Close, releases it.
            if (!x->extradata) {
                Close();
                return ICERR_MEMORY;
            }
            // At 8 bits or fewer, colors must point at 256 full entries, however few the stream
            // uses.
            std::memcpy(x->extradata, colors, 1024);
            x->extradata_size = 1024;
            std::memcpy(streamColors, colors, sizeof streamColors);
            sendPalette = true;
        }
        if (avcodec_open2(x, codec, nullptr) < 0) {
            Close();
            return ICERR_BADFORMAT;
        }
        return ICERR_OK;
    }

    LRESULT Decode(FrameMapper& mapper, const uint8_t* data, size_t size, const BITMAPINFOHEADER* out,
                   BYTE* bits) override {
        if (!context) return ICERR_ERROR;
        // AVPacket::size is an int, so the chunk and its padding together must stay within
        // INT32_MAX.
        if (size > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return ICERR_BADFORMAT;
        // The frame's bytes in a block of our own, zero-padded as the decoders expect: nothing
        // past the chunk is ever read.
        const size_t need = size + AV_INPUT_BUFFER_PADDING_SIZE;
        // The block is reused only if it is large enough and no decoder still holds a reference to
        // it; otherwise writing would change data in use. A new one gets a quarter more, so a need
        // of 1000 bytes allocates 1250 and slightly larger frames fit later.
        if (!packetBuffer || size_t(packetBuffer->size) < need || !av_buffer_is_writable(packetBuffer)) {
            av_buffer_unref(&packetBuffer);
            packetBuffer = av_buffer_alloc(need + need / 4);
            if (!packetBuffer) return ICERR_MEMORY;
        }
        std::memcpy(packetBuffer->data, data, size);
        std::memset(packetBuffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        // The packet takes a second reference, so av_packet_unref below leaves packetBuffer alive
        // for the next frame.
        packet->buf = av_buffer_ref(packetBuffer);
        if (!packet->buf) return ICERR_MEMORY;
        packet->data = packetBuffer->data;
        packet->size = int(size);
        if (sendPalette) {
            uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, 1024);
            // If the side data cannot be allocated, the frame is decoded anyway and sendPalette
            // stays set, so the next packet tries again.
            if (side) {
                for (int i = 0; i < 256; ++i) {
                    const RGBQUAD& q = streamColors[i];
                    // Each entry is a native 32-bit ARGB word, made opaque whatever rgbReserved
                    // holds: red 255, green 128, blue 0 becomes 0xFFFF8000.
                    const uint32_t argb = 0xFF000000u | uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
                    std::memcpy(side + 4 * i, &argb, 4);
                }
                sendPalette = false;
            }
        }
        const int sent = avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        if (sent < 0) return ICERR_ERROR;
        // A packet that yields no picture also counts as an error here, and the caller's bits stay
        // untouched.
        if (avcodec_receive_frame(context, frame) < 0) return ICERR_ERROR;

        LRESULT result = ICERR_OK;
        FramePixels layout;
        // Nothing is scaled: a picture whose size differs from the output DIB's, as a JPEG with
        // its own dimensions may, is refused.
        if (frame->width != out->biWidth || frame->height != FrameRows(*out))
            result = ICERR_BADFORMAT;
        else if (!LayoutOf(frame->format, layout)) {
            if (!YuvToBgr(*frame, converted))
                result = ICERR_BADFORMAT;
            else if (!PutRows(mapper, FramePixels::BGR24, converted.data(), ptrdiff_t(frame->width) * 3, frame->width,
                              frame->height, out, bits))
                result = ICERR_MEMORY;
        } else if (!PutRows(mapper, layout, frame->data[0], frame->linesize[0], frame->width, frame->height, out, bits))
            result = ICERR_MEMORY;
        // From the received frame on, each outcome passes through here, so the picture's buffers
        // are given back while the AVFrame itself is kept for the next call.
        av_frame_unref(frame);
        return result;
    }

private:
    // Each of these calls accepts a null pointer and leaves null behind, so Close works after a
    // partial Open and can be repeated.
    void Close() {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_buffer_unref(&packetBuffer);
    }

    // Belongs to libavcodec and is never freed here.
    const AVCodec* codec;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVBufferRef* packetBuffer = nullptr;
    // A copy, since the palette is first sent in Decode, after Open has returned.
    RGBQUAD streamColors[256]{};
    bool sendPalette = false;  // the next packet carries the stream's palette
    std::vector<uint8_t> converted;  // a YUV frame as blue, green, red rows
};

}  // namespace

// Null when this libavcodec has no such decoder or memory runs out. The result still needs Open;
// until then Decode returns ICERR_ERROR.
std::unique_ptr<CodedFrameDecoder> MakeAvcodecFrameDecoder(FrameCoding coding) {
    const AVCodec* codec = avcodec_find_decoder(CodecOf(coding));
    if (!codec) return nullptr;
    // The log level is global to the process, so this silences other users of libavcodec too.
    av_log_set_level(AV_LOG_QUIET);  // failures are told through the results
    std::unique_ptr<CodedFrameDecoder> decoder(new (std::nothrow) AvcodecFrameDecoder(codec));
    return decoder;
}
