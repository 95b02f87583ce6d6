// The video decompressors on libavcodec: Microsoft RLE, Microsoft Video 1 and Cinepak are
// decoded by it; uncompressed DIB rows and every decoded frame go into the caller's 8-bit DIB
// through the frame mapper (platform/video_frames.cpp).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/gdi.h"
#include "platform/internal/video_frames.h"
#include "platform/video_codec.h"

namespace {

constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;

enum class Kind { Raw, Decoder };

struct Handler {
    DWORD code;  // upper case
    Kind kind;
    AVCodecID id;
};
constexpr Handler handlers[] = {
    {MakeFourCC('M', 'R', 'L', 'E'), Kind::Decoder, AV_CODEC_ID_MSRLE},
    {MakeFourCC('R', 'L', 'E', ' '), Kind::Decoder, AV_CODEC_ID_MSRLE},
    {MakeFourCC('M', 'S', 'V', 'C'), Kind::Decoder, AV_CODEC_ID_MSVIDEO1},
    {MakeFourCC('C', 'R', 'A', 'M'), Kind::Decoder, AV_CODEC_ID_MSVIDEO1},
    {MakeFourCC('W', 'H', 'A', 'M'), Kind::Decoder, AV_CODEC_ID_MSVIDEO1},
    {MakeFourCC('C', 'V', 'I', 'D'), Kind::Decoder, AV_CODEC_ID_CINEPAK},
    {MakeFourCC('D', 'I', 'B', ' '), Kind::Raw, AV_CODEC_ID_NONE},
    {MakeFourCC('R', 'A', 'W', ' '), Kind::Raw, AV_CODEC_ID_NONE},
    {MakeFourCC('R', 'G', 'B', ' '), Kind::Raw, AV_CODEC_ID_NONE},
    {0, Kind::Raw, AV_CODEC_ID_NONE},
};

DWORD UpperCase(DWORD code) {
    DWORD out = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(code >> (8 * i));
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        out |= DWORD(c) << (8 * i);
    }
    return out;
}


// Entries of the colour table that follows a palette format's header.
int TableEntries(const BITMAPINFOHEADER& h) {
    if (h.biBitCount > 8) return 0;
    const int full = 1 << h.biBitCount;
    return h.biClrUsed == 0 ? full : int(std::min<DWORD>(h.biClrUsed, DWORD(full)));
}

const RGBQUAD* TableOf(const BITMAPINFOHEADER* h) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + h->biSize);
}


}  // namespace

// A decompressor: libavcodec for the coded kinds, the frame mapper for what lands in the output.
struct QrwCodec : FrameMapper {
    Kind kind = Kind::Raw;
    AVCodecID id = AV_CODEC_ID_NONE;
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVBufferRef* packetBuffer = nullptr;

    bool begun = false;
    bool formatKnown = false;
    BITMAPINFOHEADER input{};   // the stream format last seen
    RGBQUAD streamColors[256]{};  // its colour table, the rest black
    bool sendPalette = false;     // the next packet carries the stream's palette

    ~QrwCodec() { CloseDecoder(); }
    void CloseDecoder() {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_buffer_unref(&packetBuffer);
    }

    // The decoder that this format is read with: a raw stream coded with runs is a run-length
    // stream, whatever its handler said.
    AVCodecID DecoderFor(const BITMAPINFOHEADER& h) const {
        if (kind == Kind::Raw && (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4)) return AV_CODEC_ID_MSRLE;
        return kind == Kind::Raw ? AV_CODEC_ID_NONE : id;
    }
    bool PaletteFrames(const BITMAPINFOHEADER& h) const { return h.biBitCount <= 8; }
};

namespace {

std::unordered_set<QrwCodec*>& Open() {
    static std::unordered_set<QrwCodec*> open;
    return open;
}

bool Valid(HIC codec) { return codec && Open().count(codec); }

// The stream format is one this codec can decode, into this output (when given).
bool Acceptable(const QrwCodec& c, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
    if (!in || in->biSize < sizeof(BITMAPINFOHEADER) || in->biSize > 1024) return false;
    if (in->biWidth < 1 || in->biWidth > ICMaxFrameSide || in->biHeight == 0 || FrameRows(*in) > ICMaxFrameSide) return false;
    const AVCodecID decoder = c.DecoderFor(*in);
    switch (in->biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    if (decoder == AV_CODEC_ID_NONE && in->biCompression != BI_RGB) return false;
    if (decoder == AV_CODEC_ID_MSRLE && in->biBitCount != 4 && in->biBitCount != 8) return false;
    if (decoder == AV_CODEC_ID_MSVIDEO1 && in->biBitCount != 8 && in->biBitCount != 16) return false;
    if (decoder != AV_CODEC_ID_NONE && in->biHeight < 0) return false;  // coded pictures are bottom-up
    if (!out) return true;
    return out->biBitCount == 8 && out->biPlanes == 1 && out->biCompression == BI_RGB && out->biWidth == in->biWidth &&
           FrameRows(*out) == FrameRows(*in);
}

void TakeFormat(QrwCodec& c, const BITMAPINFOHEADER* in) {
    c.input = *in;
    c.input.biSizeImage = 0;
    std::fill(std::begin(c.streamColors), std::end(c.streamColors), RGBQUAD{0, 0, 0, 0});
    const int n = TableEntries(*in);
    if (n > 0) std::memcpy(c.streamColors, TableOf(in), size_t(n) * sizeof(RGBQUAD));
    c.formatKnown = true;
}

bool SameFormat(const QrwCodec& c, const BITMAPINFOHEADER* in) {
    if (!c.formatKnown) return false;
    const BITMAPINFOHEADER& a = c.input;
    if (a.biWidth != in->biWidth || a.biHeight != in->biHeight || a.biBitCount != in->biBitCount ||
        a.biCompression != in->biCompression || TableEntries(a) != TableEntries(*in))
        return false;
    const int n = TableEntries(*in);
    return n == 0 || std::memcmp(c.streamColors, TableOf(in), size_t(n) * sizeof(RGBQUAD)) == 0;
}

// The decoder for the stream format; kept over END and BEGIN while the format stays, so that
// frames coded as differences still find the picture they change.
LRESULT OpenDecoder(QrwCodec& c, const BITMAPINFOHEADER* in) {
    const AVCodecID decoder = c.DecoderFor(*in);
    if (c.context && SameFormat(c, in)) return ICERR_OK;
    c.CloseDecoder();
    TakeFormat(c, in);
    if (decoder == AV_CODEC_ID_NONE) return ICERR_OK;
    c.codec = avcodec_find_decoder(decoder);
    if (!c.codec) return ICERR_UNSUPPORTED;
    c.context = avcodec_alloc_context3(c.codec);
    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    if (!c.context || !c.packet || !c.frame) {
        c.CloseDecoder();
        return ICERR_MEMORY;
    }
    AVCodecContext* x = c.context;
    x->width = in->biWidth;
    x->height = int(FrameRows(*in));
    x->coded_width = x->width;
    x->coded_height = x->height;
    x->bits_per_coded_sample = in->biBitCount;
    x->codec_tag = in->biCompression;
    x->thread_count = 1;
    if (c.PaletteFrames(*in)) {
        // The colour table as the decoders take it at the start: 256 little-endian entries.
        x->extradata = static_cast<uint8_t*>(av_mallocz(1024 + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!x->extradata) {
            c.CloseDecoder();
            return ICERR_MEMORY;
        }
        std::memcpy(x->extradata, c.streamColors, 1024);
        x->extradata_size = 1024;
        c.sendPalette = true;
    }
    if (avcodec_open2(x, c.codec, nullptr) < 0) {
        c.CloseDecoder();
        return ICERR_BADFORMAT;
    }
    return ICERR_OK;
}

bool LayoutOf(int format, FramePixels& layout) {
    switch (format) {
        case AV_PIX_FMT_PAL8: layout = FramePixels::Index; return true;
        case AV_PIX_FMT_GRAY8: layout = FramePixels::Grey; return true;
        case AV_PIX_FMT_RGB24: layout = FramePixels::RGB24; return true;
        case AV_PIX_FMT_BGR24: layout = FramePixels::BGR24; return true;
        case AV_PIX_FMT_RGB555LE: layout = FramePixels::Word555; return true;
        case AV_PIX_FMT_RGB565LE: layout = FramePixels::Word565; return true;
        case AV_PIX_FMT_BGR0: case AV_PIX_FMT_BGRA: layout = FramePixels::BGRX; return true;
        case AV_PIX_FMT_RGB0: case AV_PIX_FMT_RGBA: layout = FramePixels::RGBX; return true;
        case AV_PIX_FMT_0RGB: case AV_PIX_FMT_ARGB: layout = FramePixels::XRGB; return true;
        case AV_PIX_FMT_0BGR: case AV_PIX_FMT_ABGR: layout = FramePixels::XBGR; return true;
        default: return false;
    }
}

LRESULT DecodeCoded(QrwCodec& c, const uint8_t* data, size_t size, const BITMAPINFOHEADER* out, BYTE* bits) {
    if (size > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return ICERR_BADFORMAT;
    // The frame's bytes in a block of our own, zero-padded as the decoders expect: nothing
    // past the chunk is ever read.
    const size_t need = size + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!c.packetBuffer || size_t(c.packetBuffer->size) < need || !av_buffer_is_writable(c.packetBuffer)) {
        av_buffer_unref(&c.packetBuffer);
        c.packetBuffer = av_buffer_alloc(need + need / 4);
        if (!c.packetBuffer) return ICERR_MEMORY;
    }
    std::memcpy(c.packetBuffer->data, data, size);
    std::memset(c.packetBuffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    c.packet->buf = av_buffer_ref(c.packetBuffer);
    if (!c.packet->buf) return ICERR_MEMORY;
    c.packet->data = c.packetBuffer->data;
    c.packet->size = int(size);
    if (c.sendPalette) {
        uint8_t* side = av_packet_new_side_data(c.packet, AV_PKT_DATA_PALETTE, 1024);
        if (side) {
            for (int i = 0; i < 256; ++i) {
                const RGBQUAD& q = c.streamColors[i];
                const uint32_t argb = 0xFF000000u | uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
                std::memcpy(side + 4 * i, &argb, 4);
            }
            c.sendPalette = false;
        }
    }
    const int sent = avcodec_send_packet(c.context, c.packet);
    av_packet_unref(c.packet);
    if (sent < 0) return ICERR_ERROR;
    if (avcodec_receive_frame(c.context, c.frame) < 0) return ICERR_ERROR;

    LRESULT result = ICERR_OK;
    FramePixels layout;
    if (c.frame->width != out->biWidth || c.frame->height != FrameRows(*out) || !LayoutOf(c.frame->format, layout))
        result = ICERR_BADFORMAT;
    else if (!PutRows(c, layout, c.frame->data[0], c.frame->linesize[0], c.frame->width, c.frame->height, out, bits))
        result = ICERR_MEMORY;
    av_frame_unref(c.frame);
    return result;
}

}  // namespace

HIC ICOpen(DWORD type, DWORD handler, UINT) {
    if (UpperCase(type) != UpperCase(ICTYPE_VIDEO)) return nullptr;
    const DWORD code = UpperCase(handler);
    for (const Handler& h : handlers) {
        if (h.code != code) continue;
        if (h.kind == Kind::Decoder && !avcodec_find_decoder(h.id)) return nullptr;
        auto* codec = new (std::nothrow) QrwCodec;
        if (!codec) return nullptr;
        codec->kind = h.kind;
        codec->id = h.id;
        av_log_set_level(AV_LOG_QUIET);  // failures are told through the results
        Open().insert(codec);
        return codec;
    }
    return nullptr;
}

LRESULT ICClose(HIC codec) {
    if (!Valid(codec)) return ICERR_BADHANDLE;
    Open().erase(codec);
    delete codec;
    return ICERR_OK;
}

LRESULT ICSendMessage(HIC codec, UINT message, DWORD_PTR param1, DWORD_PTR param2) {
    if (!Valid(codec)) return ICERR_BADHANDLE;
    QrwCodec& c = *codec;
    const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(param1);
    switch (message) {
        case ICM_DECOMPRESS_QUERY:
            return Acceptable(c, in, reinterpret_cast<const BITMAPINFOHEADER*>(param2)) ? ICERR_OK : ICERR_BADFORMAT;
        case ICM_DECOMPRESS_GET_PALETTE: {
            auto* out = reinterpret_cast<BITMAPINFO*>(param2);
            if (!Acceptable(c, in, nullptr)) return ICERR_BADFORMAT;
            if (!c.PaletteFrames(*in)) return ICERR_UNSUPPORTED;
            if (!c.begun) TakeFormat(c, in);
            if (!out) return LRESULT(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
            const int n = TableEntries(*in);
            const RGBQUAD* table = TableOf(in);
            for (int i = 0; i < 256; ++i) out->bmiColors[i] = i < n ? table[i] : RGBQUAD{0, 0, 0, 0};
            return ICERR_OK;
        }
        case ICM_DECOMPRESS_SET_PALETTE: {
            const auto* colors = reinterpret_cast<const BITMAPINFO*>(param1);
            if (!colors || !c.formatKnown || c.PaletteFrames(c.input)) return ICERR_UNSUPPORTED;
            std::memcpy(c.outColors, colors->bmiColors, sizeof c.outColors);
            return ICERR_OK;
        }
        case ICM_DECOMPRESS_BEGIN: {
            const auto* out = reinterpret_cast<const BITMAPINFO*>(param2);
            if (!out || !Acceptable(c, in, &out->bmiHeader)) return ICERR_BADFORMAT;
            const LRESULT opened = OpenDecoder(c, in);
            if (opened != ICERR_OK) return opened;
            std::memcpy(c.outColors, out->bmiColors, sizeof c.outColors);
            c.lastValid = false;  // the first frame after a begin is mapped whole
            c.begun = true;
            return ICERR_OK;
        }
        case ICM_DECOMPRESS_END:
            c.begun = false;
            return ICERR_OK;
        default:
            return ICERR_UNSUPPORTED;
    }
}

LRESULT ICDecompress(HIC codec, DWORD, const BITMAPINFOHEADER* format, const void* data, const BITMAPINFOHEADER* output,
                     void* bits) {
    if (!Valid(codec)) return ICERR_BADHANDLE;
    QrwCodec& c = *codec;
    if (!c.begun || !format || !output || !bits) return ICERR_ERROR;
    // The frame must be of the stream that was begun, into an output of its size.
    if (format->biWidth != c.input.biWidth || format->biHeight != c.input.biHeight ||
        format->biBitCount != c.input.biBitCount || !Acceptable(c, &c.input, output))
        return ICERR_BADFORMAT;
    const size_t size = format->biSizeImage;
    if (size == 0) return ICERR_OK;  // a dropped frame: the picture stays
    if (!data) return ICERR_ERROR;
    auto* out = static_cast<BYTE*>(bits);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!c.context) return DecodeRawFrame(c, &c.input, bytes, size, output, out);
    return DecodeCoded(c, bytes, size, output, out);
}
