// AVI frames: files written by ffmpeg at start (Microsoft Video 1, Cinepak and uncompressed
// palette frames, 320 x 240, and a 1200-frame Microsoft Video 1 file with a key frame every
// 50), decoded packet by packet
// through our video decompressors into an 8-bit frame (true colour mapped to the frame's
// colours), and by libavcodec with its frame mapped to the same colours by a 15-bit table, as
// ours maps (every pixel, where ours maps only what changed); the whole reader's ReadFrame per frame; SeekFrame a
// thousand frames ahead next to libavcodec decoding the key frame and the frames after it.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "best_times.h"
#include "bitmap/bitmap.h"
#include "image/image_avi.h"
#include "platform/notice.h"
#include "platform/video_codec.h"

namespace {

struct Clip {
    const char* name;
    const char* options;  // ffmpeg's
    int seconds;
};
// The position in this table is the `which` passed to Of, and Seek and KeyAndAfter rely on the
// long clip staying at 2. A new clip needs its own Load in Of as well. At 25 frames a second, 48
// seconds give 1200 frames, enough to reach frame 1123.
const Clip clips[] = {
    {"msvideo1", "-c:v msvideo1 -g 50", 4},
    {"cinepak", "-c:v cinepak -g 50", 2},
    {"long", "-c:v msvideo1 -g 50", 48},
    {"raw_palette", "-c:v rawvideo -pix_fmt pal8", 2},
};
// Must match the -g 50 of the long clip, because KeyAndAfter works out its starting key frame from
// it.
constexpr int keyEvery = 50;
constexpr long seekFrom = 100, seekTo = 1123;  // key frame 1100, then 23 more

// What Load keeps of one file: the path for the reader, the demuxed packets for the two decoders.
// parameters may be null while ok is false, so each benchmark tests ok first. The parameters live
// as long as the process.
struct Stream {
    bool ok = false;
    std::string path;
    AVCodecParameters* parameters = nullptr;
    std::vector<std::vector<uint8_t>> packets;  // each padded for libavcodec
    // Payload lengths without the padding, index for index with packets; the decoders must be
    // given these, not the vectors' sizes.
    std::vector<int> sizes;
};

Stream Load(const Clip& clip) {
    Stream s;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quarrow-bench-avi";
    std::filesystem::create_directories(dir);
    s.path = (dir / (std::string(clip.name) + ".avi")).string();
    // A file left by an earlier run is used as it is, so a change to a clip's options or length
    // takes effect only once the old file is deleted.
    if (!std::filesystem::exists(s.path)) {
        const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t " +
                                 std::to_string(clip.seconds) + " " + clip.options + " '" + s.path + "'";
        if (std::system(make.c_str()) != 0) return s;
    }
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, s.path.c_str(), nullptr, nullptr) < 0) return s;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        s.parameters = avcodec_parameters_alloc();
        // A copy, because the stream's own parameters go away when the format context is closed
        // below.
        avcodec_parameters_copy(s.parameters, format->streams[index]->codecpar);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) {
                // The bytes are copied out because av_packet_unref releases the packet's buffer
                // before the next read. The zeroed tail is there because libavcodec's bit readers
                // may read past the end of the payload.
                std::vector<uint8_t> data(packet->data, packet->data + packet->size);
                data.resize(size_t(packet->size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
                s.packets.push_back(std::move(data));
                s.sizes.push_back(packet->size);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        s.ok = !s.packets.empty();
    }
    avformat_close_input(&format);
    return s;
}

// The first call makes and demuxes all four files, even if the command line selects one benchmark.
// That happens before the caller's timed loop, and the returned reference stays valid for the
// whole run.
const Stream& Of(int which) {
    static Stream streams[4] = {Load(clips[0]), Load(clips[1]), Load(clips[2]), Load(clips[3])};
    return streams[which];
}

// Our decompressor: the stream's format, one 8-bit frame in the default colours.
void Ours(benchmark::State& state, int which) {
    const Stream& s = Of(which);
    if (!s.ok) return state.SkipWithError("no file (ffmpeg is needed)");
    BITMAPINFOHEADER in{};
    in.biSize = sizeof in;
    in.biWidth = s.parameters->width;
    in.biHeight = s.parameters->height;
    in.biPlanes = 1;
    in.biBitCount = WORD(s.parameters->bits_per_coded_sample);
    in.biCompression = s.parameters->codec_tag;
    jBitmap frame(in.biWidth, in.biHeight, 8);
    HIC codec = ICOpen(ICTYPE_VIDEO, s.parameters->codec_tag, ICMODE_FASTDECOMPRESS);
    // Begin takes the input and output formats once, outside the timing, so the loop measures
    // frames alone.
    if (!codec || ICSendMessage(codec, ICM_DECOMPRESS_BEGIN, DWORD_PTR(&in), DWORD_PTR(frame.info)) != ICERR_OK)
        return state.SkipWithError("the decompressor did not begin");
    size_t next = 0;
    for (auto _ : state) {
        // Compressed frames differ in length, so the header must carry the size of the packet
        // about to be decoded.
        in.biSizeImage = DWORD(s.sizes[next]);
        if (ICDecompress(codec, 0, &in, s.packets[next].data(), &frame.info->bmiHeader, frame.bits) != ICERR_OK) {
            state.SkipWithError("a frame failed");
            break;
        }
        // Packets go in order because a frame between key frames builds on the picture before it.
        // After the last one the loop returns to packet 0, a key frame, which needs no earlier
        // picture.
        next = (next + 1) % s.packets.size();
        benchmark::DoNotOptimize(frame.bits);
        benchmark::ClobberMemory();
    }
    ICSendMessage(codec, ICM_DECOMPRESS_END, 0, 0);
    ICClose(codec);
}

// The peer's own mapping of true colour to the 256 default colours, as ours maps: an index for
// each 15-bit colour, the nearest by squared distance, found once before the frames.
struct PeerKeys {
    PeerKeys() {
        jBitmap colours(1, 1, 8);
        const RGBQUAD* table = colours.colorTable;
        for (unsigned key = 0; key < 32768; ++key) {
            const int r = int(key >> 10 & 31) * 255 / 31, g = int(key >> 5 & 31) * 255 / 31, b = int(key & 31) * 255 / 31;
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 256; ++i) {
                const int dr = r - table[i].rgbRed, dg = g - table[i].rgbGreen, db = b - table[i].rgbBlue;
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) best = i, bestDistance = distance;
            }
            index[key] = BYTE(best);
        }
    }
    BYTE index[32768];
};

const PeerKeys& Keys() {
    static const PeerKeys keys;
    return keys;
}

struct Decoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<BYTE> indices;  // the frame as 8-bit indices, as ours ends
    explicit Decoder(const Stream& s) {
        const AVCodec* codec = avcodec_find_decoder(s.parameters->codec_id);
        context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, s.parameters);
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
    }
    ~Decoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    bool Decode(const Stream& s, size_t i) {
        packet->data = const_cast<uint8_t*>(s.packets[i].data());
        packet->size = s.sizes[i];
        if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0) return false;
        ToIndices();
        av_frame_unref(frame);
        return true;
    }
    // Every pixel of the decoded frame to an index: palette frames are indices already (copied),
    // 5-5-5 words are the key itself, 24-bit colour is cut to it.
    void ToIndices() {
        const int w = frame->width, h = frame->height;
        indices.resize(size_t(w) * size_t(h));
        const BYTE* keys = Keys().index;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            BYTE* out = indices.data() + size_t(y) * size_t(w);
            if (frame->format == AV_PIX_FMT_PAL8) {
                std::memcpy(out, row, size_t(w));
            } else if (frame->format == AV_PIX_FMT_RGB555LE) {
                for (int x = 0; x < w; ++x) out[x] = keys[unsigned(row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF];
            } else if (frame->format == AV_PIX_FMT_RGB24) {
                for (int x = 0; x < w; ++x)
                    out[x] = keys[unsigned(row[3 * x] >> 3) << 10 | unsigned(row[3 * x + 1] >> 3) << 5 | unsigned(row[3 * x + 2] >> 3)];
            }
        }
        benchmark::DoNotOptimize(indices.data());
    }
};

void Libavcodec(benchmark::State& state, int which) {
    const Stream& s = Of(which);
    if (!s.ok) return state.SkipWithError("no file (ffmpeg is needed)");
    Decoder d(s);
    if (!d.context) return state.SkipWithError("no decoder");
    size_t next = 0;
    for (auto _ : state) {
        if (!d.Decode(s, next)) {
            state.SkipWithError("a frame failed");
            break;
        }
        next = (next + 1) % s.packets.size();
    }
}

// The whole reader, frame after frame, drawn into a bitmap of the frame's size.
void Reader(benchmark::State& state, int which) {
    const Stream& s = Of(which);
    if (!s.ok) return state.SkipWithError("no file (ffmpeg is needed)");
    jImageAVI avi;
    if (!avi.Open(s.path.c_str(), jOpenRead) || !avi.ReadHeader()) return state.SkipWithError("not read");
    // The frame size is known only after ReadHeader, so the target is made here.
    jBitmap target(avi.frameInfo->width, avi.frameInfo->height, 8);
    avi.SetBitmap(&target);
    long f = 0;
    for (auto _ : state) {
        // The seek is inside the timed loop, so its cost counts towards the time per frame.
        avi.SeekFrame(f, jSeekStart);
        if (avi.ReadFrame(0, 0, nullptr) != f) {
            state.SkipWithError("a frame failed");
            break;
        }
        f = (f + 1) % avi.imageInfo->frames;
    }
    // target was declared after avi and is destroyed before it, so the reader must let go of it
    // first.
    avi.SetBitmap(nullptr);
    avi.Close();
}

// SeekFrame from frame 100 to 1123: the index scan, the key frame 1100 and 23 frames after it.
void Seek(benchmark::State& state) {
    const Stream& s = Of(2);
    if (!s.ok || s.packets.size() <= size_t(seekTo)) return state.SkipWithError("no file (ffmpeg is needed)");
    jImageAVI avi;
    if (!avi.Open(s.path.c_str(), jOpenRead) || !avi.ReadHeader()) return state.SkipWithError("not read");
    for (auto _ : state) {
        // The way back to frame 100 is not timed, so each measured seek covers the same 1023
        // frames.
        state.PauseTiming();
        avi.SeekFrame(seekFrom, jSeekStart);
        state.ResumeTiming();
        if (avi.SeekFrame(seekTo, jSeekStart) != seekTo) {
            state.SkipWithError("seek failed");
            break;
        }
    }
    avi.Close();
}

// libavcodec decoding the key frame before the target and every frame up to it.
void KeyAndAfter(benchmark::State& state) {
    const Stream& s = Of(2);
    if (!s.ok || s.packets.size() <= size_t(seekTo)) return state.SkipWithError("no file (ffmpeg is needed)");
    Decoder d(s);
    // Integer division rounds down to the key frame: 1123 / 50 is 22, times 50 is 1100. One
    // iteration thus decodes 24 packets, 1100 to 1123.
    const size_t key = size_t(seekTo / keyEvery * keyEvery);
    for (auto _ : state)
        for (size_t i = key; i <= size_t(seekTo); ++i)
            if (!d.Decode(s, i)) return state.SkipWithError("a frame failed");
}

// The second argument completes the name, such as Ours/msvideo1, which main looks up; the third is
// the clip's position in the table.
BENCHMARK_CAPTURE(Ours, msvideo1, 0);
BENCHMARK_CAPTURE(Libavcodec, msvideo1, 0);
BENCHMARK_CAPTURE(Reader, msvideo1, 0);
BENCHMARK_CAPTURE(Ours, cinepak, 1);
BENCHMARK_CAPTURE(Libavcodec, cinepak, 1);
BENCHMARK_CAPTURE(Reader, cinepak, 1);
BENCHMARK_CAPTURE(Ours, raw_palette, 3);
BENCHMARK_CAPTURE(Libavcodec, raw_palette, 3);
BENCHMARK_CAPTURE(Reader, raw_palette, 3);
// Both use milliseconds because the collected times are in each benchmark's own unit, and main
// divides one by the other.
BENCHMARK(Seek)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyAndAfter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    NoticesToStderr();
    InitializeRepeated(argc, argv, 5);
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto best = [&](const std::string& name) {
        auto found = collector.best.find(name);
        return found == collector.best.end() ? 0.0 : found->second;
    };
    std::printf("\n%-34s %-34s %8s %8s\n", "ours", "against", "ratio", "target");
    for (const char* codec : {"msvideo1", "cinepak", "raw_palette"}) {
        const double ours = best(std::string("Ours/") + codec), peer = best(std::string("Libavcodec/") + codec);
        const double reader = best(std::string("Reader/") + codec);
        // Ours may cost at most 1.1 times the peer: the ratio peer / ours against 1 / 1.1.
        if (ours > 0 && peer > 0) PrintRatio((std::string("decompressor ") + codec).c_str(), "libavcodec + indices, same packets", peer / ours, 1 / 1.1);
        if (reader > 0 && peer > 0) PrintRatio((std::string("ReadFrame ") + codec).c_str(), "libavcodec + indices, same packets", peer / reader, 1 / 1.1);
    }
    const double seek = best("Seek"), decode = best("KeyAndAfter");
    // The seek may cost at most twice the decoding it needs: 2 x peer / ours against 1.
    if (seek > 0 && decode > 0) PrintRatio("SeekFrame 1000 ahead (index)", "2 x key frame + 23 after", 2 * decode / seek, 1.0);
    benchmark::Shutdown();
    return 0;
}
