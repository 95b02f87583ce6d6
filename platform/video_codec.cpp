// The video decompressors (ICOpen, ICSendMessage, ICDecompress, ICClose): the handler table,
// the format checks, uncompressed DIB frames, and the coded kinds handed to a backend's decoder.
#include "platform/video_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>

#include "platform/gdi.h"
#include "platform/internal/video_decoders.h"
#include "platform/internal/video_frames.h"

namespace {

constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;

struct Handler {
    DWORD code;  // upper case
    std::optional<FrameCoding> coding;  // none: uncompressed rows
};
constexpr Handler handlers[] = {
    {MakeFourCC('M', 'R', 'L', 'E'), FrameCoding::RunLength},
    {MakeFourCC('R', 'L', 'E', ' '), FrameCoding::RunLength},
    {MakeFourCC('M', 'S', 'V', 'C'), FrameCoding::Video1},
    {MakeFourCC('C', 'R', 'A', 'M'), FrameCoding::Video1},
    {MakeFourCC('W', 'H', 'A', 'M'), FrameCoding::Video1},
    {MakeFourCC('C', 'V', 'I', 'D'), FrameCoding::Cinepak},
    {MakeFourCC('M', 'J', 'P', 'G'), FrameCoding::MotionJpeg},
    {MakeFourCC('D', 'I', 'B', ' '), std::nullopt},
    {MakeFourCC('R', 'A', 'W', ' '), std::nullopt},
    {MakeFourCC('R', 'G', 'B', ' '), std::nullopt},
    {0, std::nullopt},
};

// The coded-frame decoders of this build, tried in order. A backend joins with one row.
using DecoderMaker = std::unique_ptr<CodedFrameDecoder> (*)(FrameCoding);
constexpr DecoderMaker decoderTable[] = {
#if QUARROW_BACKEND_AVCODEC
    MakeAvcodecFrameDecoder,
#endif
    nullptr,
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

std::unique_ptr<CodedFrameDecoder> MakeCodedFrameDecoder(FrameCoding coding) {
    for (DecoderMaker make : decoderTable)
        if (make)
            if (auto decoder = make(coding)) return decoder;
    return nullptr;
}

// A decompressor: a backend's decoder for the coded kinds, the frame mapper for what lands in
// the output.
struct QrwCodec : FrameMapper {
    std::optional<FrameCoding> coding;  // the handler's
    std::unique_ptr<CodedFrameDecoder> decoder;  // open for `input`, while it is coded

    bool begun = false;
    bool formatKnown = false;
    BITMAPINFOHEADER input{};   // the stream format last seen
    RGBQUAD streamColors[256]{};  // its colour table, the rest black

    QrwCodec() { indexColors = streamColors; }

    // The coding that this format is read with: a raw stream coded with runs is a run-length
    // stream, whatever its handler said.
    std::optional<FrameCoding> CodingFor(const BITMAPINFOHEADER& h) const {
        if (!coding && (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4)) return FrameCoding::RunLength;
        return coding;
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
    const std::optional<FrameCoding> coding = c.CodingFor(*in);
    switch (in->biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    if (!coding && in->biCompression != BI_RGB) return false;
    if (coding == FrameCoding::RunLength && in->biBitCount != 4 && in->biBitCount != 8) return false;
    if (coding == FrameCoding::Video1 && in->biBitCount != 8 && in->biBitCount != 16) return false;
    if (coding && in->biHeight < 0) return false;  // coded pictures are bottom-up
    if (!out) return true;
    return (out->biBitCount == 8 || out->biBitCount == 24) && out->biPlanes == 1 && out->biCompression == BI_RGB &&
           out->biWidth == in->biWidth && FrameRows(*out) == FrameRows(*in);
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
    const std::optional<FrameCoding> coding = c.CodingFor(*in);
    if (c.decoder && SameFormat(c, in)) return ICERR_OK;
    c.decoder.reset();
    TakeFormat(c, in);
    if (!coding) return ICERR_OK;
    std::unique_ptr<CodedFrameDecoder> decoder = MakeCodedFrameDecoder(*coding);
    if (!decoder) return ICERR_UNSUPPORTED;
    const LRESULT opened = decoder->Open(c.input, c.streamColors);
    if (opened == ICERR_OK) c.decoder = std::move(decoder);
    return opened;
}

}  // namespace

HIC ICOpen(DWORD type, DWORD handler, UINT) {
    if (UpperCase(type) != UpperCase(ICTYPE_VIDEO)) return nullptr;
    const DWORD code = UpperCase(handler);
    for (const Handler& h : handlers) {
        if (h.code != code) continue;
        if (h.coding && !MakeCodedFrameDecoder(*h.coding)) return nullptr;  // no backend decodes it
        auto* codec = new (std::nothrow) QrwCodec;
        if (!codec) return nullptr;
        codec->coding = h.coding;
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
    // A dropped frame: the picture stays, in the output's colours as they are now (after a new
    // BEGIN in other colours, the frame before it is mapped to them again).
    if (size == 0) {
        if (!c.lastValid) RemapLast(c, c.input.biWidth, int(FrameRows(c.input)), output, static_cast<BYTE*>(bits));
        return ICERR_OK;
    }
    if (!data) return ICERR_ERROR;
    auto* out = static_cast<BYTE*>(bits);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!c.decoder) return DecodeRawFrame(c, &c.input, bytes, size, output, out);
    return c.decoder->Decode(c, bytes, size, output, out);
}
