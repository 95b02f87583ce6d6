// Decoding a 640 x 480 8-bit picture into a bitmap: an uncompressed BMP, a run-length (RLE8)
// BMP and a PCX, each by our reader next to libavcodec's decoder of the same file. Each
// iteration parses the header and decodes the whole picture. At the end: the ratios (the
// peer's time over ours, best of five repetitions) against their targets, and how close the
// uncompressed case comes to copying its rows with memcpy.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <benchmark/benchmark.h>

#include "best_times.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/image_bmp.h"
#include "image/image_pcx.h"
#include "platform/notice.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int width = 640, height = 480;
// The least acceptable quotient for each of the three pairs: at 1.5, our decode may take at most
// two thirds of the peer's time.
constexpr double target = 1.5;

// Stores the low bytes of v least significant first, the order both file formats use: 640 in two
// bytes becomes 0x80, 0x02. It overwrites in place and never grows b, so the range from at must
// already exist.
void Put(Bytes& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Game art: 32 x 32 tiles, most of them flat or in short steps, one in four textured.
const Bytes& Pixels() {
    static const Bytes pixels = [] {
        Bytes p(size_t(width) * height);
        uint32_t s = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int tx = x / 32, ty = y / 32;
                // The generator advances on every pixel, not just in textured tiles, so the noise
                // at a position doesn't depend on which tiles came before it.
                s = s * 1103515245u + 12345u;
                uint8_t v;
                if ((tx + ty) % 4 == 0)
                    v = uint8_t(s >> 16);
                else if ((tx + ty) % 4 == 1)
                    v = uint8_t(tx * 7 + ty * 13 + x / 8);
                else
                    v = uint8_t(tx * 7 + ty * 13);
                p[size_t(y) * width + size_t(x)] = v;
            }
        return p;
    }();
    return pixels;
}

const uint8_t* Row(int y) { return Pixels().data() + size_t(y) * width; }

// Run-length rows, bottom row first: runs of three or more, literal stretches between.
Bytes EncodeRle8() {
    Bytes out;
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* r = Row(y);
        int i = 0;
        while (i < width) {
            int run = 1;
            while (i + run < width && run < 255 && r[i + run] == r[i]) ++run;
            // A literal stretch can't hold fewer than three pixels, because counts 0 to 2 after a
            // zero byte are escape codes. The last one or two pixels of a row therefore go out as
            // runs, even of length one.
            if (run >= 3 || width - i < 3) {
                out.insert(out.end(), {uint8_t(run), r[i]});
                i += run;
                continue;
            }
            int n = 0;
            while (i + n < width && n < 255 && !(i + n + 2 < width && r[i + n] == r[i + n + 1] && r[i + n] == r[i + n + 2])) ++n;
            // A run may start one or two pixels on; the stretch then takes its first pixels too.
            // For 5 9 9 9 9, n is 1 and becomes 3, so 5 9 9 is literal and 9 9 is left. At least
            // three pixels remain here, so this can't pass the end of the row.
            if (n < 3) n = 3;
            out.insert(out.end(), {0, uint8_t(n)});
            out.insert(out.end(), r + i, r + i + n);
            // Literal stretches are padded to an even number of bytes; the count leaves the
            // padding out.
            if (n & 1) out.push_back(0);
            i += n;
        }
        // Zero and 0 end a row; zero and 1 end the whole bitmap, written after the top row, which
        // comes last.
        out.insert(out.end(), {0, uint8_t(y == 0 ? 1 : 0)});
    }
    return out;
}

Bytes Bmp(bool runs) {
    Bytes pixels;
    if (runs) {
        pixels = EncodeRle8();
    } else {
        // BMP rows must fill a multiple of four bytes. 640 already does, so no padding is added;
        // another width might need it.
        for (int y = height - 1; y >= 0; --y) pixels.insert(pixels.end(), Row(y), Row(y) + width);
    }
    // File header, info header and 256 four-byte palette entries: the pixels start at byte 1078.
    const uint32_t offset = 14 + 40 + 1024;
    Bytes f(offset, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put(f, 2, offset + uint32_t(pixels.size()), 4);
    Put(f, 10, offset, 4);
    Put(f, 14, 40, 4);
    Put(f, 18, width, 4);
    Put(f, 22, height, 4);
    Put(f, 26, 1, 2);
    Put(f, 28, 8, 2);
    Put(f, 30, runs ? 1 : 0, 4);
    Put(f, 34, uint32_t(pixels.size()), 4);
    Put(f, 46, 256, 4);
    // Each entry lies in the file as blue, green, red, zero. Entry 100 gets blue 100, green 155
    // and red 300 & 255 = 44, the same colours as the PCX palette.
    for (uint32_t i = 0; i < 256; ++i) Put(f, 54 + 4 * i, i | (255 - i) << 8 | (i * 3 & 255) << 16, 4);
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

Bytes Pcx() {
    Bytes f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    // The header holds the last column and row, counted from 0, not the size: 639 and 479.
    Put(f, 8, width - 1, 2);
    Put(f, 10, height - 1, 2);
    f[65] = 1;
    Put(f, 66, width, 2);
    for (int y = 0; y < height; ++y) {
        const uint8_t* r = Row(y);
        for (int i = 0; i < width;) {
            // Runs stop at 63 because the count has only six bits, and at the row's end because
            // each row is encoded by itself.
            int n = 1;
            while (i + n < width && n < 63 && r[i + n] == r[i]) ++n;
            // A byte with both top bits set reads as a count, so a single pixel of 0xC0 or more
            // needs a count of one before it: 0xC5 is written as 0xC1 0xC5, while a single 0x20
            // stands alone.
            if (n > 1 || r[i] >= 0xC0) f.push_back(uint8_t(0xC0 | n));
            f.push_back(r[i]);
            i += n;
        }
    }
    // This marker byte must come directly before the 768 palette bytes that end the file.
    f.push_back(0x0C);
    for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i)});
    return f;
}

const Bytes& File(int which) {
    static const Bytes files[3] = {Bmp(false), Bmp(true), Pcx()};
    return files[which];
}

// Compares palette indices, not colours, and steps by the given row distance so that padding after
// a row is ignored.
bool SameAsPicture(const uint8_t* top, ptrdiff_t step) {
    for (int y = 0; y < height; ++y)
        if (std::memcmp(top + y * step, Row(y), width) != 0) return false;
    return true;
}

template <class Reader>
void Decode(benchmark::State& state, int which) {
    Bytes file = File(which);
    Reader image;
    jBitmap bitmap(width, height, 8);
    image.Open(file.data(), long(file.size()));
    image.SetBitmap(&bitmap);
    bool checked = false;
    for (auto _ : state) {
        // One open reader serves all iterations, so it is rewound for the header to be parsed
        // again each time.
        image.Seek(0, jSeekStart);
        if (!image.ReadHeader() || image.ReadFrame(0, 0, nullptr) < 0) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(bitmap.topRow);
        benchmark::ClobberMemory();
        // Only the first decode is compared, which keeps the check from weighing on every
        // iteration.
        if (!checked && !(checked = SameAsPicture(bitmap.topRow, bitmap.rowStep))) {
            state.SkipWithError("decoded the wrong pixels");
            break;
        }
    }
    // The bitmap is declared after the reader and so destroyed before it; detaching it first
    // leaves the reader no dangling pointer.
    image.SetBitmap(nullptr);
    image.Close();
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height);
}

void Avcodec(benchmark::State& state, int which, AVCodecID id) {
    av_log_set_level(AV_LOG_ERROR);
    Bytes file = File(which);
    const size_t size = file.size();
    // libavcodec may read past the end of its input and requires this zeroed padding. The packet
    // still gets the unpadded size.
    file.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (!context || avcodec_open2(context, codec, nullptr) < 0 || !packet || !frame) {
        state.SkipWithError("no decoder");
    } else {
        packet->data = file.data();
        packet->size = int(size);
        bool checked = false;
        for (auto _ : state) {
            if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0) {
                state.SkipWithError("decoding failed");
                break;
            }
            benchmark::DoNotOptimize(frame->data[0]);
            benchmark::ClobberMemory();
            if (!checked && !(checked = SameAsPicture(frame->data[0], frame->linesize[0]))) {
                state.SkipWithError("decoded the wrong pixels");
                break;
            }
            av_frame_unref(frame);
        }
    }
    // These calls accept null, so they also serve the failed setup. The packet doesn't own its
    // data, which stays with the vector.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height);
}

void Quarrow(benchmark::State& state, int which) {
    if (which < 2)
        Decode<jImageBMP>(state, which);
    else
        Decode<jImagePCX>(state, which);
}

// The bound of the uncompressed case: the rows copied from the file into the bitmap, nothing else.
void Memcpy(benchmark::State& state) {
    const Bytes& file = File(0);
    // The pixels are the last 307200 bytes of the uncompressed file, so the headers and palette
    // are skipped by counting from the end.
    const uint8_t* pixels = file.data() + (file.size() - size_t(width) * height);
    jBitmap bitmap(width, height, 8);
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            std::memcpy(bitmap.topRow + y * bitmap.rowStep, pixels + size_t(height - 1 - y) * width, width);
        benchmark::DoNotOptimize(bitmap.topRow);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height);
}

// The registered names, such as Quarrow/Bmp8, are the keys main looks up, so a renamed case must
// be changed there too.
BENCHMARK_CAPTURE(Quarrow, Bmp8, 0);
BENCHMARK(Memcpy);
BENCHMARK_CAPTURE(Avcodec, Bmp8, 0, AV_CODEC_ID_BMP);
BENCHMARK_CAPTURE(Quarrow, Rle8, 1);
BENCHMARK_CAPTURE(Avcodec, Rle8, 1, AV_CODEC_ID_BMP);
BENCHMARK_CAPTURE(Quarrow, Pcx8, 2);
BENCHMARK_CAPTURE(Avcodec, Pcx8, 2, AV_CODEC_ID_PCX);


}  // namespace

int main(int argc, char** argv) {
    NoticesToStderr();
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) repetitionsGiven |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    char repetitions[] = "--benchmark_repetitions=5";
    if (!repetitionsGiven) args.push_back(repetitions);
    // Counted before the closing null is added, so that argv ends in a null that argc doesn't
    // include.
    argc = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&argc, args.data());
    if (benchmark::ReportUnrecognizedArguments(argc, args.data())) return 1;
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\n%-28s %-28s %8s %8s\n", "ours", "against", "ratio", "target");
    if (collector.best.count("Quarrow/Bmp8") && collector.best.count("Memcpy"))
        std::printf("%-28s %-28s %8.2f %8s\n", "Quarrow/Bmp8", "Memcpy (the rows alone)",
                    collector.best["Memcpy"] / collector.best["Quarrow/Bmp8"], "-");
    for (const char* name : {"Bmp8", "Rle8", "Pcx8"}) {
        const std::string ours = std::string("Quarrow/") + name;
        const std::string peer = std::string("Avcodec/") + name;
        auto a = collector.best.find(ours), b = collector.best.find(peer);
        // A pair is left out unless both sides have a time, as when a command-line filter chose
        // only one.
        if (a == collector.best.end() || b == collector.best.end()) continue;
        const double ratio = b->second / a->second;
        // A missed target only marks its row; the exit status remains 0.
        std::printf("%-28s %-28s %8.2f %7.2f%s\n", ours.c_str(), peer.c_str(), ratio, target, ratio >= target ? "" : "  MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
