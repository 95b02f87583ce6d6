// Applying the delta frames of a 640 x 480 FLC animation: our reader's canvas next to
// libavcodec's flic decoder fed the same frames. Each iteration applies every frame after the
// first and the ring frame back to it (word deltas of a moving window and a scrolling band over
// a still background, about a quarter of the picture per frame). At the end: the ratio
// (libavcodec's time over ours, best of five repetitions) against its target.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <benchmark/benchmark.h>

#include "best_times.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "support/writers/flic_writer.h"
#include "image/image_flic.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int width = 640, height = 480, frames = 16;
constexpr double target = 1.5;

std::vector<uint8_t> Picture(int frame) {
    std::vector<uint8_t> p(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int tx = x / 32, ty = y / 32;
            uint8_t v = uint8_t(tx * 7 + ty * 13 + ((tx + ty) % 4 == 1 ? x / 8 : 0));
            // A window of 200 x 150 that moves and changes, and a band that scrolls.
            const int wx = 40 + frame * 24, wy = 60 + frame * 12;
            if (x >= wx && x < wx + 200 && y >= wy && y < wy + 150) v = uint8_t((x * 3 + y * 5 + frame * 17) >> 2);
            if (y >= 400 && y < 440) v = uint8_t(((x + frame * 9) / 6) * 11);
            p[size_t(y) * width + size_t(x)] = v;
        }
    return p;
}

const Bytes& File() {
    static const Bytes file = [] {
        std::vector<std::vector<uint8_t>> pictures;
        for (int f = 0; f < frames; ++f) pictures.push_back(Picture(f));
        std::vector<uint32_t> colours;
        for (uint32_t i = 0; i < 256; ++i) colours.push_back(i * 0x010203u & 0xFFFFFF);
        return EncodeAnimation(true, width, height, 40, colours, pictures);
    }();
    return file;
}

void Quarrow(benchmark::State& state) {
    Bytes file = File();
    jImageFLIC image;
    image.Open(file.data(), long(file.size()));
    if (!image.ReadHeader()) {
        state.SkipWithError("decoding failed");
        return;
    }
    const std::vector<uint8_t> last = Picture(frames - 1);
    bool checked = false;
    for (auto _ : state) {
        for (long f = 1; f < frames; ++f) image.SeekFrame(f, jSeekStart);
        if (!checked) {
            for (int y = 0; y < height && !checked; ++y)
                if (std::memcmp(image.canvas->topRow + y * image.canvas->rowStep, &last[size_t(y) * width], width) != 0) {
                    state.SkipWithError("decoded the wrong pixels");
                    break;
                }
            checked = true;
        }
        image.SeekFrame(0, jSeekStart);  // through the ring frame
        benchmark::DoNotOptimize(image.canvas->topRow);
        benchmark::ClobberMemory();
    }
    image.Close();
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

void Avcodec(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);
    const Bytes& file = File();
    // Every frame as a padded packet, in file order: frame 0, the deltas, the ring frame.
    std::vector<Bytes> packets;
    for (size_t at = GetLE32(file.data() + 80); at + 16 <= file.size(); at += GetLE32(file.data() + at)) {
        Bytes p(file.begin() + long(at), file.begin() + long(at + GetLE32(file.data() + at)));
        p.resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packets.push_back(std::move(p));
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (context) {
        context->width = width;
        context->height = height;
        context->extradata = static_cast<uint8_t*>(av_mallocz(128 + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context->extradata, file.data(), 128);
        context->extradata_size = 128;
    }
    auto decode = [&](const Bytes& p) {
        packet->data = const_cast<uint8_t*>(p.data());
        packet->size = int(p.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0) return false;
        av_frame_unref(frame);
        return true;
    };
    if (!context || avcodec_open2(context, codec, nullptr) < 0 || !packet || !frame || packets.size() != frames + 1 ||
        !decode(packets[0])) {
        state.SkipWithError("no decoder");
    } else {
        for (auto _ : state) {
            bool ok = true;
            for (size_t f = 1; f <= frames; ++f) ok &= decode(packets[f]);
            if (!ok) {
                state.SkipWithError("decoding failed");
                break;
            }
            benchmark::ClobberMemory();
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

BENCHMARK(Quarrow);
BENCHMARK(Avcodec);

}  // namespace

int main(int argc, char** argv) {
    NoticesToStderr();
    InitializeRepeated(argc, argv, 5);
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintPeerRatio(collector, "Quarrow", "Avcodec", "Quarrow (FLC deltas)", "libavcodec flic", target);
    benchmark::Shutdown();
    return 0;
}
