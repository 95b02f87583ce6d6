/*
 * Gives tests a second opinion on how a picture file decodes, so that the project's own reader can
 * be compared with it. Encoded bytes or files go through libavcodec or a Python subprocess and end
 * as a Decoded with one packed colour and one alpha per pixel. Both libavcodec paths share a
 * single frame converter, so a pixel layout has to be handled there to be usable in either. The
 * frame-list function produces the same packed colours from the project's reader, and the mean
 * error puts a number on the difference. Ordinary failures come back as false or an empty list,
 * leaving the caller to assert.
 */
#include "independent_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/bytes.h"
#include "image/image_bitmap.h"
#include "support/temp_dir.h"

// True only for exit status 0. The redirection is appended to the text, so in a pipeline or an
// `||` list it silences the last command alone; a pipeline's status is likewise that of its last
// command.
bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// A file that cannot be opened yields empty Bytes rather than an error, so callers have to check
// the size or contents.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint32_t> Decoded::OverBlack() const {
    std::vector<uint32_t> out = rgb;
    // Alpha 127 turns black and 128 keeps its colour. Pixels beyond the end of `alpha` are left as
    // they are.
    for (size_t i = 0; i < out.size() && i < alpha.size(); ++i)
        if (alpha[i] < 128) out[i] = 0;
    return out;
}

namespace {

// Nothing is masked, so each part must already be within 0 to 255 or it would spill into its
// neighbour: 1, 2, 3 gives 0x010203.
uint32_t Pack(unsigned r, unsigned g, unsigned b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

// 16-bit big-endian samples to 8 bits, rounded as libpng's scaling does.
unsigned Eight(const uint8_t* p) { return (unsigned(p[0]) << 8 | p[1]) * 255u / 65535u; }

// One decoded frame as 0xRRGGBB and alpha.
bool ToDecoded(const AVFrame* f, Decoded& out) {
    // The pixel vectors are only appended to below, so a reused `out` must start empty.
    out = Decoded{};
    out.width = f->width;
    out.height = f->height;
    const auto format = AVPixelFormat(f->format);
    out.paletted = format == AV_PIX_FMT_PAL8;
    for (int y = 0; y < f->height; ++y) {
        // Rows are linesize apart, not width times pixel size, because libavcodec may pad them.
        // The step can be negative for bottom-up frames, hence the signed arithmetic.
        const uint8_t* row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
        for (int x = 0; x < f->width; ++x) {
            uint32_t v;
            // Formats without an alpha channel keep this value and count as opaque.
            unsigned a = 255;
            const uint8_t* p;
            switch (format) {
                case AV_PIX_FMT_PAL8: {
                    // For PAL8, data[1] is the palette: 32-bit entries in native byte order with
                    // alpha in the top byte. This is the one case that fills `index`, so it stays
                    // empty for other formats.
                    const uint32_t argb = reinterpret_cast<const uint32_t*>(f->data[1])[row[x]];
                    v = argb & 0xFFFFFF;
                    a = argb >> 24;
                    out.index.push_back(row[x]);
                    break;
                }
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                case AV_PIX_FMT_MONOBLACK: v = (row[x / 8] >> (7 - x % 8) & 1) ? 0xFFFFFF : 0; break;
                case AV_PIX_FMT_MONOWHITE: v = (row[x / 8] >> (7 - x % 8) & 1) ? 0 : 0xFFFFFF; break;
                case AV_PIX_FMT_GRAY8: v = Pack(row[x], row[x], row[x]); break;
                case AV_PIX_FMT_GRAY16BE: {
                    const unsigned g = Eight(row + 2 * x);
                    v = Pack(g, g, g);
                    break;
                }
                case AV_PIX_FMT_YA8:
                    v = Pack(row[2 * x], row[2 * x], row[2 * x]);
                    a = row[2 * x + 1];
                    break;
                case AV_PIX_FMT_YA16BE: {
                    const unsigned g = Eight(row + 4 * x);
                    v = Pack(g, g, g);
                    a = Eight(row + 4 * x + 2);
                    break;
                }
                case AV_PIX_FMT_BGR24: p = row + 3 * x; v = Pack(p[2], p[1], p[0]); break;
                case AV_PIX_FMT_RGB24: p = row + 3 * x; v = Pack(p[0], p[1], p[2]); break;
                case AV_PIX_FMT_RGB48BE: p = row + 6 * x; v = Pack(Eight(p), Eight(p + 2), Eight(p + 4)); break;
                case AV_PIX_FMT_RGBA64BE:
                    p = row + 8 * x;
                    v = Pack(Eight(p), Eight(p + 2), Eight(p + 4));
                    a = Eight(p + 6);
                    break;
                case AV_PIX_FMT_RGBA: p = row + 4 * x; v = Pack(p[0], p[1], p[2]); a = p[3]; break;
                case AV_PIX_FMT_BGRA: p = row + 4 * x; v = Pack(p[2], p[1], p[0]); a = p[3]; break;
                case AV_PIX_FMT_ARGB: p = row + 4 * x; v = Pack(p[1], p[2], p[3]); a = p[0]; break;
                case AV_PIX_FMT_ABGR: p = row + 4 * x; v = Pack(p[3], p[2], p[1]); a = p[0]; break;
                case AV_PIX_FMT_BGR0: p = row + 4 * x; v = Pack(p[2], p[1], p[0]); break;
                case AV_PIX_FMT_RGB0: p = row + 4 * x; v = Pack(p[0], p[1], p[2]); break;
                case AV_PIX_FMT_0RGB: p = row + 4 * x; v = Pack(p[1], p[2], p[3]); break;
                case AV_PIX_FMT_0BGR: p = row + 4 * x; v = Pack(p[3], p[2], p[1]); break;
                case AV_PIX_FMT_RGB565LE: {
                    const unsigned w = GetLE16(row + 2 * x);
                    // Each field moves to the top of its byte and the low bits stay zero, so
                    // 0xFFFF becomes 0xF8FCF8, not pure white.
                    v = ((w >> 11) & 31) << 19 | ((w >> 5) & 63) << 10 | (w & 31) << 3;
                    break;
                }
                case AV_PIX_FMT_RGB555LE: {
                    const unsigned w = GetLE16(row + 2 * x);
                    v = ((w >> 10) & 31) << 19 | ((w >> 5) & 31) << 11 | (w & 31) << 3;
                    break;
                }
                case AV_PIX_FMT_RGB444LE: {
                    const unsigned w = GetLE16(row + 2 * x);
                    // Multiplying by 0x11 repeats the four bits, so 15 becomes 255 and 8 becomes
                    // 0x88, unlike the plain shifts above.
                    v = ((w >> 8) & 15) * 0x110000 | ((w >> 4) & 15) * 0x1100 | (w & 15) * 0x11;
                    break;
                }
                // Fails the running test as well as returning false, so a layout without a case is
                // not mistaken for a file that would not decode.
                default: ADD_FAILURE() << "unexpected pixel format " << av_get_pix_fmt_name(format); return false;
            }
            out.rgb.push_back(v);
            out.alpha.push_back(uint8_t(a));
        }
    }
    return true;
}

}  // namespace

bool DecodeWithAvcodec(AVCodecID id, const unsigned char* data, size_t size, Decoded& out) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return false;
    // avcodec_free_context wants the address of a pointer; the lambda passes that of its own
    // parameter.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(avcodec_alloc_context3(codec),
                                                                      [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!context || avcodec_open2(context.get(), codec, nullptr) < 0) return false;
    Bytes padded(data, data + size);
    // libavcodec may read past the end of its input, so zeroed padding follows the data. The
    // packet's size leaves it out.
    padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    // The packet only borrows this memory, so `padded` has to outlive the sending.
    packet->data = padded.data();
    packet->size = int(size);
    if (avcodec_send_packet(context.get(), packet.get()) < 0) return false;
    if (avcodec_receive_frame(context.get(), frame.get()) < 0) {
        // A null packet starts draining: the decoder gives up what it holds and takes no more
        // input.
        avcodec_send_packet(context.get(), nullptr);  // decoders that hold a frame back
        if (avcodec_receive_frame(context.get(), frame.get()) < 0) return false;
    }

    return ToDecoded(frame.get(), out);
}

bool DecodeWithPillow(const std::string& path, Decoded& out) {
    TempDir dir;
    const std::string raw = (dir.path() / "rgba").string();
    // The script sits inside double quotes on the shell's command line, so it uses single quotes
    // only. It writes a "width height" line, then four bytes per pixel. Dividing by 257 maps 65535
    // to 255.
    const std::string script = "import sys; from PIL import Image; i = Image.open(sys.argv[1]); i.load(); "
                               // 16-bit grey is opened as 32-bit integers that converting would clip.
                               "i = i.convert('I').point(lambda v: v / 257).convert('L') if i.mode.startswith('I') else i; "
                               "c = i.convert('RGBA'); open(sys.argv[2], 'wb').write(b'%d %d\\n' % c.size + c.tobytes())";
    if (!Shell("/usr/bin/python3 -c \"" + script + "\" '" + path + "' '" + raw + "'")) return false;
    const Bytes bytes = ReadAll(raw);
    int w = 0, h = 0, used = 0;
    if (std::sscanf(reinterpret_cast<const char*>(bytes.data()), "%d %d\n%n", &w, &h, &used) != 2 || used <= 0) return false;
    // The size must match exactly: a 2 x 3 picture has a 4-byte header line and 24 bytes of
    // pixels, 28 in all.
    if (bytes.size() != size_t(used) + size_t(w) * size_t(h) * 4) return false;
    out = Decoded{};
    out.width = w;
    out.height = h;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        const uint8_t* p = bytes.data() + used + 4 * i;
        out.rgb.push_back(Pack(p[0], p[1], p[2]));
        out.alpha.push_back(p[3]);
    }
    return true;
}

double MeanError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Pictures that cannot be compared get the largest possible error, so a check against a
    // smaller limit fails. Otherwise 0x0A0000 against 0x000006 gives (10 + 0 + 6) / 3, about 5.33.
    if (a.size() != b.size() || a.empty()) return 255;
    uint64_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) sum += uint64_t(std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)));
    return double(sum) / double(a.size() * 3);
}

std::vector<uint32_t> ShownByFrameList(const std::string& path, bool blackTransparent, int frame) {
    jImageBitmap list;
    list.Load(path.c_str());
    // A seek that ends on another frame means the requested one is not there.
    if (list.SeekFrame(frame, jSeekStart) != frame) return {};
    std::unique_ptr<jBitmap> built(list.BuildBitmap(0));
    if (!built) return {};
    const jFrameInfo& f = *list.frameInfo;
    std::vector<uint32_t> out;
    for (int y = 0; y < built->height; ++y)
        for (int x = 0; x < built->width; ++x) {
            // One byte per pixel is read as a colour-table index, so this relies on BuildBitmap(0)
            // giving an 8-bit bitmap.
            const BYTE index = built->topRow[ptrdiff_t(y) * built->rowStep + x];
            const RGBQUAD& c = built->colorTable[index];
            // Transparency is decided by index, not colour: another entry with the same RGB keeps
            // its colour. Only the low byte of transparentColor is compared.
            out.push_back(blackTransparent && f.transparent && index == (f.transparentColor & 0xFF) ? 0 : Pack(c.rgbRed, c.rgbGreen, c.rgbBlue));
        }
    return out;
}

std::vector<Decoded> DecodeFramesWithAvcodec(const std::string& path, size_t most) {
    av_log_set_level(AV_LOG_QUIET);
    std::vector<Decoded> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return frames;
    // Ownership starts after a successful open, since avformat_open_input frees the context itself
    // when it fails.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(format, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0) return frames;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return frames;
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    if (!codec) return frames;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(avcodec_alloc_context3(codec),
                                                                      [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!context || avcodec_parameters_to_context(context.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0)
        return frames;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    // Collects the frames that are ready, stopping at `most`, when the decoder needs more input or
    // has ended, or when a frame cannot be converted. One packet may yield no frame or several.
    auto take = [&] {
        while (frames.size() < most && avcodec_receive_frame(context.get(), frame.get()) >= 0) {
            Decoded d;
            if (!ToDecoded(frame.get(), d)) return;
            frames.push_back(std::move(d));
        }
    };
    while (frames.size() < most && av_read_frame(format, packet.get()) >= 0) {
        // Packets of other streams are dropped. The send result is not checked, so after a packet
        // the decoder rejects, reading goes on with the next.
        if (packet->stream_index == stream) avcodec_send_packet(context.get(), packet.get());
        // av_read_frame hands over a reference each time, which must be released before the packet
        // is reused.
        av_packet_unref(packet.get());
        take();
    }
    // Drains frames still held at the end of the file; if `most` was already reached, the last
    // take() adds nothing.
    avcodec_send_packet(context.get(), nullptr);
    take();
    return frames;
}
