// Decoding every frame of a 640 x 480, 256-colour animated GIF into its screen: our reader's
// canvas next to giflib's DGifSlurp followed by the de-interlacing, transparency and disposal a
// caller of giflib then does itself. The animation is a full first frame and smaller frames
// that keep parts of what lies below (one interlaced, one with its own colour table), as
// optimising writers make them. At the end: the ratio (giflib's time over ours, best of five
// repetitions) against its target.
#include <gif_lib.h>

#include <benchmark/benchmark.h>

#include "best_times.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gif_writer.h"
#include "image/image_gif.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int width = 640, height = 480, frames = 12;
constexpr double target = 1.2;

// Game art: 32 x 32 tiles, flat, stepped or textured; a sprite-sized window changes per frame.
uint8_t Art(int x, int y, int frame) {
    const int tx = x / 32, ty = y / 32;
    uint32_t s = uint32_t(x * 7919 + y * 104729 + frame * 31337);
    s = s * 1103515245u + 12345u;
    if ((tx + ty + frame) % 4 == 0) return uint8_t(s >> 16);
    if ((tx + ty) % 4 == 1) return uint8_t(tx * 7 + ty * 13 + x / 8 + frame);
    return uint8_t(tx * 7 + ty * 13 + frame);
}

std::vector<uint32_t> Colours(uint32_t seed) {
    std::vector<uint32_t> c;
    for (uint32_t i = 0; i < 256; ++i) c.push_back((i * seed) & 0xFFFFFF);
    return c;
}

const Bytes& File() {
    static const Bytes file = [] {
        GifPicture spec;
        spec.width = width;
        spec.height = height;
        spec.globalColors = Colours(0x010305);
        spec.loops = 0;
        GifFrame first;
        first.width = width;
        first.height = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) first.pixels.push_back(Art(x, y, 0));
        first.delay = 4;
        spec.frames.push_back(first);
        for (int f = 1; f < frames; ++f) {
            GifFrame g;
            g.left = (f * 37) % 300;
            g.top = (f * 23) % 200;
            g.width = 320;
            g.height = 240;
            g.delay = 4;
            g.disposal = f % 3 == 0 ? 3 : 1;
            g.transparent = 255;
            g.interlaced = f == 5;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    const bool kept = (x / 16 + y / 16) % 3 == 0;  // a third stays as it was
                    g.pixels.push_back(kept ? 255 : uint8_t(Art(x, y, f) % 255));
                }
            if (f == 7) g.localColors = Colours(0x030201);
            spec.frames.push_back(g);
        }
        return EncodeGIF(spec);
    }();
    return file;
}

void Quarrow(benchmark::State& state) {
    Bytes file = File();
    jImageGIF image;
    image.Open(file.data(), long(file.size()));
    if (!image.ReadHeader()) {
        state.SkipWithError("decoding failed");
        return;
    }
    for (auto _ : state) {
        // From the first frame to the last, each composited into the canvas.
        for (long f = 0; f < frames; ++f) image.SeekFrame(f, jSeekStart);
        if (image.decodedFrame != frames - 1) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(image.canvas->topRow);
        benchmark::ClobberMemory();
    }
    image.Close();
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

struct Source {
    const Bytes* bytes;
    size_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* into, int count) {
    auto* source = static_cast<Source*>(gif->UserData);
    const size_t n = std::min(size_t(count), source->bytes->size() - source->at);
    std::memcpy(into, source->bytes->data() + source->at, n);
    source->at += n;
    return int(n);
}

// What a giflib caller does with the frames: an index screen, transparent pixels left as they
// were, each frame's disposal before the next; local tables are left to the caller's colours.
void Giflib(benchmark::State& state) {
    const Bytes& file = File();
    std::vector<uint8_t> screen(size_t(width) * height), saved;
    for (auto _ : state) {
        Source source{&file, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != frames) {
            state.SkipWithError("decoding failed");
            if (gif) DGifCloseFile(gif, &error);
            break;
        }
        std::fill(screen.begin(), screen.end(), uint8_t(gif->SBackGroundColor));
        int disposal = 0, px = 0, py = 0, pw = 0, ph = 0;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& s = gif->SavedImages[i];
            if (disposal == 2)
                for (int y = py; y < py + ph; ++y) std::memset(&screen[size_t(y) * width + size_t(px)], gif->SBackGroundColor, size_t(pw));
            if (disposal == 3) screen = saved;
            GraphicsControlBlock gcb{};
            DGifSavedExtensionToGCB(gif, i, &gcb);
            const GifImageDesc& d = s.ImageDesc;
            px = std::min(d.Left, width);
            py = std::min(d.Top, height);
            pw = std::min(d.Left + d.Width, width) - px;
            ph = std::min(d.Top + d.Height, height) - py;
            disposal = gcb.DisposalMode;
            if (disposal == 3) saved = screen;
            const int key = gcb.TransparentColor;
            for (int y = 0; y < ph; ++y) {
                const uint8_t* src = s.RasterBits + size_t(y) * size_t(d.Width);
                uint8_t* dst = &screen[size_t(py + y) * width + size_t(px)];
                if (key < 0) {
                    std::memcpy(dst, src, size_t(pw));
                } else {
                    for (int x = 0; x < pw; ++x) dst[x] = src[x] == key ? dst[x] : src[x];
                }
            }
        }
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
        DGifCloseFile(gif, &error);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

BENCHMARK(Quarrow);
BENCHMARK(Giflib);

}  // namespace

int main(int argc, char** argv) {
    NoticesToStderr();
    InitializeRepeated(argc, argv, 5);
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintPeerRatio(collector, "Quarrow", "Giflib", "Quarrow (GIF, all frames)", "giflib DGifSlurp + composing", target);
    benchmark::Shutdown();
    return 0;
}
