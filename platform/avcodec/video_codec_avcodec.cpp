// The video decompressors on libavcodec: Microsoft RLE, Microsoft Video 1 and Cinepak are
// decoded by it, uncompressed DIB rows are converted here. Every frame lands as 8-bit indices
// in the caller's DIB: palette frames as they are, true colour through a 15-bit colour key
// table of the output's colours.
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
#include "platform/internal/nearest_color.h"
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

int64_t Rows(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight; }
size_t Stride(int32_t width, int bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }

// Entries of the colour table that follows a palette format's header.
int TableEntries(const BITMAPINFOHEADER& h) {
    if (h.biBitCount > 8) return 0;
    const int full = 1 << h.biBitCount;
    return h.biClrUsed == 0 ? full : int(std::min<DWORD>(h.biClrUsed, DWORD(full)));
}

const RGBQUAD* TableOf(const BITMAPINFOHEADER* h) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + h->biSize);
}

// The 15-bit key: five bits each of red, green and blue, as a 5-5-5 word holds them.
inline unsigned Key(unsigned red, unsigned green, unsigned blue) { return nearest::KeyTable::Key(red, green, blue); }

}  // namespace

struct QrwCodec {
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

    RGBQUAD outColors[256]{};  // the output's colours, which true colour is mapped to
    std::shared_ptr<const nearest::KeyTable> keys;  // indices by 15-bit colour key
    uint32_t keysVersion = 0;      // moves on with every table built

    // The true-colour frame mapped last, and where it went.
    std::vector<uint8_t> last;
    bool lastValid = false;
    const BYTE* lastBits = nullptr;
    uint32_t lastKeys = 0;
    int lastLayout = -1;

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
    if (in->biWidth < 1 || in->biWidth > ICMaxFrameSide || in->biHeight == 0 || Rows(*in) > ICMaxFrameSide) return false;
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
           Rows(*out) == Rows(*in);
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
    x->height = int(Rows(*in));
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

// The key table of the output's colours; decompressors drawing into the same colours (every
// video on one stage) share it.
void BuildKeys(QrwCodec& c) {
    if (c.keys && c.keys->SameSource(c.outColors, 256, nearest::Rule{})) return;
    c.keys = nearest::KeysFor(c.outColors, 256, nearest::Rule{});
    ++c.keysVersion;
}

// Where frame row y (0 at the top) goes in the output.
BYTE* OutputRow(const BITMAPINFOHEADER* out, BYTE* bits, int y) {
    const size_t stride = Stride(out->biWidth, 8);
    const int rows = int(Rows(*out));
    return bits + stride * size_t(out->biHeight > 0 ? rows - 1 - y : y);
}

enum class Pixels { Index, Grey, RGB24, BGR24, Word555, Word565, BGRX, RGBX, XRGB, XBGR };

template <Pixels P>
inline unsigned KeyAt(const uint8_t* row, int x) {
    if constexpr (P == Pixels::Grey) {
        return Key(row[x], row[x], row[x]);
    } else if constexpr (P == Pixels::RGB24) {
        const uint8_t* p = row + 3 * x;
        return Key(p[0], p[1], p[2]);
    } else if constexpr (P == Pixels::BGR24) {
        const uint8_t* p = row + 3 * x;
        return Key(p[2], p[1], p[0]);
    } else if constexpr (P == Pixels::Word555) {
        return unsigned(row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF;
    } else if constexpr (P == Pixels::Word565) {
        const unsigned w = unsigned(row[2 * x] | row[2 * x + 1] << 8);
        return (w >> 11) << 10 | (w >> 6 & 31) << 5 | (w & 31);
    } else if constexpr (P == Pixels::BGRX) {
        const uint8_t* p = row + 4 * x;
        return Key(p[2], p[1], p[0]);
    } else if constexpr (P == Pixels::RGBX) {
        const uint8_t* p = row + 4 * x;
        return Key(p[0], p[1], p[2]);
    } else if constexpr (P == Pixels::XRGB) {
        const uint8_t* p = row + 4 * x;
        return Key(p[1], p[2], p[3]);
    } else {
        const uint8_t* p = row + 4 * x;
        return Key(p[3], p[2], p[1]);
    }
}

template <Pixels P>
constexpr int BytesPerPixel = P == Pixels::Index || P == Pixels::Grey ? 1
                              : P == Pixels::RGB24 || P == Pixels::BGR24 ? 3
                              : P == Pixels::Word555 || P == Pixels::Word565 ? 2
                                                                             : 4;

template <Pixels P>
inline void MapPixels(const uint8_t* row, int from, int to, const BYTE* keys, BYTE* dst) {
    if constexpr (P == Pixels::Index) {
        std::memcpy(dst + from, row + from, size_t(to - from));
    } else {
        for (int x = from; x < to; ++x) dst[x] = keys[KeyAt<P>(row, x)];
    }
}

// Pixels per piece of a row compared with the last frame.
constexpr int pieceWidth = 32;

// Rows of pixels into the output. True colour is mapped only where it differs from the frame
// mapped last (kept in `last`), as the output still holds that frame's indices: the frames of
// these codecs mostly repeat their predecessors.
template <Pixels P>
void MapRows(const uint8_t* top, ptrdiff_t step, int width, int rows, const BYTE* keys, const BITMAPINFOHEADER* out,
             BYTE* bits, uint8_t* last, bool whole) {
    constexpr size_t bpp = BytesPerPixel<P>;
    const size_t rowBytes = size_t(width) * bpp;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = top + step * y;
        BYTE* dst = OutputRow(out, bits, y);
        if (!last) {
            MapPixels<P>(row, 0, width, keys, dst);
            continue;
        }
        uint8_t* before = last + rowBytes * size_t(y);
        if (whole) {
            MapPixels<P>(row, 0, width, keys, dst);
        } else {
            if (std::memcmp(before, row, rowBytes) == 0) continue;
            for (int x = 0; x < width; x += pieceWidth) {
                const int end = std::min(width, x + pieceWidth);
                const size_t at = size_t(x) * bpp, bytes = size_t(end - x) * bpp;
                if (std::memcmp(before + at, row + at, bytes) != 0) MapPixels<P>(row, x, end, keys, dst);
            }
        }
        std::memcpy(before, row, rowBytes);
    }
}

template <Pixels P>
void PutRowsAs(QrwCodec& c, const uint8_t* top, ptrdiff_t step, int width, int rows, const BITMAPINFOHEADER* out,
               BYTE* bits) {
    uint8_t* last = nullptr;
    bool whole = true;
    if constexpr (P != Pixels::Index) {
        // The last frame is compared only while it went into this output, in these colours.
        const size_t size = size_t(width) * BytesPerPixel<P> * size_t(rows);
        if (c.last.size() != size) c.last.assign(size, 0), c.lastValid = false;
        whole = !c.lastValid || c.lastBits != bits || c.lastKeys != c.keysVersion || c.lastLayout != int(P);
        last = c.last.data();
        c.lastValid = true;
        c.lastBits = bits;
        c.lastKeys = c.keysVersion;
        c.lastLayout = int(P);
    }
    MapRows<P>(top, step, width, rows, c.keys->Keys15(), out, bits, last, whole);
}

// Rows of pixels in one of the layouts into the output; false without the key table.
bool PutRows(QrwCodec& c, Pixels layout, const uint8_t* top, ptrdiff_t step, int width, int rows,
             const BITMAPINFOHEADER* out, BYTE* bits) {
    if (layout != Pixels::Index) {
        BuildKeys(c);
        if (!c.keys) return false;
    }
    switch (layout) {
        case Pixels::Index: PutRowsAs<Pixels::Index>(c, top, step, width, rows, out, bits); break;
        case Pixels::Grey: PutRowsAs<Pixels::Grey>(c, top, step, width, rows, out, bits); break;
        case Pixels::RGB24: PutRowsAs<Pixels::RGB24>(c, top, step, width, rows, out, bits); break;
        case Pixels::BGR24: PutRowsAs<Pixels::BGR24>(c, top, step, width, rows, out, bits); break;
        case Pixels::Word555: PutRowsAs<Pixels::Word555>(c, top, step, width, rows, out, bits); break;
        case Pixels::Word565: PutRowsAs<Pixels::Word565>(c, top, step, width, rows, out, bits); break;
        case Pixels::BGRX: PutRowsAs<Pixels::BGRX>(c, top, step, width, rows, out, bits); break;
        case Pixels::RGBX: PutRowsAs<Pixels::RGBX>(c, top, step, width, rows, out, bits); break;
        case Pixels::XRGB: PutRowsAs<Pixels::XRGB>(c, top, step, width, rows, out, bits); break;
        case Pixels::XBGR: PutRowsAs<Pixels::XBGR>(c, top, step, width, rows, out, bits); break;
    }
    return true;
}

bool LayoutOf(int format, Pixels& layout) {
    switch (format) {
        case AV_PIX_FMT_PAL8: layout = Pixels::Index; return true;
        case AV_PIX_FMT_GRAY8: layout = Pixels::Grey; return true;
        case AV_PIX_FMT_RGB24: layout = Pixels::RGB24; return true;
        case AV_PIX_FMT_BGR24: layout = Pixels::BGR24; return true;
        case AV_PIX_FMT_RGB555LE: layout = Pixels::Word555; return true;
        case AV_PIX_FMT_RGB565LE: layout = Pixels::Word565; return true;
        case AV_PIX_FMT_BGR0: case AV_PIX_FMT_BGRA: layout = Pixels::BGRX; return true;
        case AV_PIX_FMT_RGB0: case AV_PIX_FMT_RGBA: layout = Pixels::RGBX; return true;
        case AV_PIX_FMT_0RGB: case AV_PIX_FMT_ARGB: layout = Pixels::XRGB; return true;
        case AV_PIX_FMT_0BGR: case AV_PIX_FMT_ABGR: layout = Pixels::XBGR; return true;
        default: return false;
    }
}

// Uncompressed DIB rows; indices below 8 bits are widened, deeper pixels mapped.
LRESULT DecodeRaw(QrwCodec& c, const BITMAPINFOHEADER* in, const uint8_t* data, size_t size,
                  const BITMAPINFOHEADER* out, BYTE* bits) {
    const int width = in->biWidth, rows = int(Rows(*in)), depth = in->biBitCount;
    const size_t stride = Stride(width, depth);
    if (size / stride < size_t(rows)) return ICERR_BADFORMAT;  // fewer rows than the picture has
    // Row y of the picture, top first, in the input.
    const uint8_t* top = in->biHeight > 0 ? data + stride * size_t(rows - 1) : data;
    const ptrdiff_t step = in->biHeight > 0 ? -ptrdiff_t(stride) : ptrdiff_t(stride);
    switch (depth) {
        case 8: return PutRows(c, Pixels::Index, top, step, width, rows, out, bits) ? ICERR_OK : ICERR_MEMORY;
        case 16: return PutRows(c, Pixels::Word555, top, step, width, rows, out, bits) ? ICERR_OK : ICERR_MEMORY;
        case 24: return PutRows(c, Pixels::BGR24, top, step, width, rows, out, bits) ? ICERR_OK : ICERR_MEMORY;
        case 32: return PutRows(c, Pixels::BGRX, top, step, width, rows, out, bits) ? ICERR_OK : ICERR_MEMORY;
        default: break;
    }
    const int perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = top + step * y;
        BYTE* dst = OutputRow(out, bits, y);
        for (int x = 0; x < width; ++x)
            dst[x] = BYTE(row[x / perByte] >> ((perByte - 1 - x % perByte) * depth) & mask);
    }
    return ICERR_OK;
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
    Pixels layout;
    if (c.frame->width != out->biWidth || c.frame->height != Rows(*out) || !LayoutOf(c.frame->format, layout))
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
    if (!c.context) return DecodeRaw(c, &c.input, bytes, size, output, out);
    return DecodeCoded(c, bytes, size, output, out);
}
