// The frame-list image. Load: a 100-frame 320 x 240 GIF converted into a frame list (each frame
// decoded and copied into a bitmap of its own) next to the GIF reader decoding and drawing every
// frame into one target; the list should add only the bitmaps (at most 1.2 times the reader's
// time). Draw: an image sprite stepping through a frame list, drawing each frame whole, next to
// an image sprite showing plain bitmaps of the same size (at most 1.1 times). At the end: the
// ratios (the peer's time over ours, best of five repetitions) against their targets.
// Both sprites step through the same sixteen 64 x 64 pictures; the peer picks its bitmap by index.
#include <benchmark/benchmark.h>

#include "best_times.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/gif_writer.h"
#include "image/image_bitmap.h"
#include "image/image_gif.h"
#include "platform/window.h"
#include "render/director.h"
#include "sprite/sprite_image.h"

namespace {

constexpr int width = 320, height = 240, frames = 100, tile = 64;

// A moving pattern of flat runs and noise, with a frame-sized window that changes each frame.
const std::string& GifFile() {
    static const std::string name = [] {
        GifPicture spec;
        spec.width = width;
        spec.height = height;
        for (uint32_t i = 0; i < 256; ++i) spec.globalColors.push_back((i * 0x010305u) & 0xFFFFFF);
        spec.loops = 0;
        for (int f = 0; f < frames; ++f) {
            GifFrame g;
            g.width = width;
            g.height = height;
            g.delay = 4;
            uint32_t s = uint32_t(f) * 2654435761u + 1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    s = s * 1103515245u + 12345u;
                    const bool noisy = ((x / 16 + y / 16 + f) % 5) == 0;
                    g.pixels.push_back(noisy ? uint8_t(s >> 16) : uint8_t((x / 8 + y / 8 + f) & 0xFF));
                }
            spec.frames.push_back(std::move(g));
        }
        const std::vector<uint8_t> bytes = EncodeGIF(spec);
        const std::string path = "/tmp/quarrow-bench-framelist-" + std::to_string(getpid()) + ".gif";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }();
    return name;
}

void LoadFrameList(benchmark::State& state) {
    for (auto _ : state) {
        jImageBitmap list;
        list.Load(GifFile().c_str(), nullptr);
        if (list.imageInfo->frames != frames) {
            state.SkipWithError("loading failed");
            break;
        }
        benchmark::DoNotOptimize(list.firstNode);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

void ReaderAlone(benchmark::State& state) {
    jBitmap target(width, height, 8);
    for (auto _ : state) {
        jImageGIF gif;
        gif.Open(GifFile().c_str(), jOpenRead);
        gif.ReadHeader();
        gif.SetBitmap(&target);
        long drawn = 0;
        for (long f = 0; f < frames; ++f) {
            if (gif.SeekFrame(f, jSeekStart) != f) break;
            drawn += gif.ReadFrame(0, 0, nullptr) == f;
        }
        gif.SetBitmap(nullptr);
        gif.Close();
        if (drawn != frames) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(target.topRow);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

// Plain bitmaps as an image, the frame picked by index: the cheapest animation a sprite can
// show, with the same pixels as the frame list.
class PlainBitmaps : public jImage {
public:
    explicit PlainBitmaps(std::vector<jBitmap*> frames) {
        for (jBitmap* b : frames) bitmaps.emplace_back(b);
        header.frames = int32_t(bitmaps.size());
        header.width = current.width = bitmaps[0]->width;
        header.height = current.height = bitmaps[0]->height;
        current.frame = 0;
        current.changed = RECT{0, 0, current.width, current.height};
    }
    int ReadHeader() override { return 1; }
    int WriteHeader() override { return 0; }
    long ReadFrame(int x, int y, const RECT* clip) override {
        if (!target || !clip) return -1;
        const jBitmap& b = *bitmaps[size_t(current.frame)];
        const RECT r{std::max<int16_t>(clip->left, int16_t(x)), std::max<int16_t>(clip->top, int16_t(y)),
                     std::min<int16_t>(clip->right, int16_t(x + b.width)), std::min<int16_t>(clip->bottom, int16_t(y + b.height))};
        if (r.left < r.right && r.top < r.bottom) b.BlitS(target, &r, r.left - x, r.top - y);
        return current.frame;
    }
    long WriteFrame(int, int, const RECT*) override { return 0; }
    long SeekFrame(long frame, jSeekFlags) override {
        current.frame = int32_t(std::clamp<long>(frame, 0, header.frames - 1));
        return current.frame;
    }
    void ColorChange() override {}
    std::vector<std::unique_ptr<jBitmap>> bitmaps;
};

LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(window, message, wParam, lParam); }

struct Stage {
    Stage() {
        static const bool registered = [] {
            WNDCLASS windowClass{};
            windowClass.lpfnWndProc = StageProc;
            windowClass.lpszClassName = "BenchFrames";
            return RegisterClass(&windowClass) != 0;
        }();
        (void)registered;
        window = CreateWindow("BenchFrames", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        director = std::make_unique<jDirector>(window, 64);
        RGBQUAD colors[256];
        director->GetDefaultColorTable(colors);
        director->SetColors(colors, 0, 256);
    }
    ~Stage() {
        director.reset();
        DestroyWindow(window);
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND window = nullptr;
    std::unique_ptr<jDirector> director;
};

// A 64 × 64 bitmap of the given shade pattern.
jBitmap* Square(int seed) {
    auto* b = new jBitmap(tile, tile, 8);
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x) b->topRow[y * b->rowStep + x] = BYTE(x + y + seed);
    return b;
}

// Draws the sprite's frame where it stands, stepping its frame by one each time.
void DrawSprite(benchmark::State& state, jImage* image) {
    Stage stage;
    auto* sprite = new jSpriteImage;
    sprite->SetImage(image);
    sprite->Move(100, 80, 1);
    stage.director->Add(sprite);
    const int32_t count = image->imageInfo->frames;
    for (auto _ : state) {
        sprite->frame = (sprite->frame + 1) % count;
        sprite->Draw(&sprite->rect, 1);
        benchmark::DoNotOptimize(stage.director->topRow);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void FrameListSprite(benchmark::State& state) {
    auto* list = new jImageBitmap;
    for (int i = 0; i < 16; ++i) list->InsertFrame(Square(i), nullptr, 0, 0, 40, nullptr);
    DrawSprite(state, list);
}

void PlainBitmapSprite(benchmark::State& state) {
    std::vector<jBitmap*> frames;
    for (int i = 0; i < 16; ++i) frames.push_back(Square(i));
    DrawSprite(state, new PlainBitmaps(frames));
}

BENCHMARK(LoadFrameList)->Unit(benchmark::kMillisecond);
BENCHMARK(ReaderAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameListSprite);
BENCHMARK(PlainBitmapSprite);

}  // namespace

int main(int argc, char** argv) {
    NoticesToStderr();
    InitializeRepeated(argc, argv, 5);
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto& best = collector.best;
    if (best.count("LoadFrameList") && best.count("ReaderAlone") && best.count("FrameListSprite") && best.count("PlainBitmapSprite")) {
        PrintRatioHead();
        // Ours may take up to 1.2 (1.1) times the peer's time: the ratio must reach 1/1.2 (1/1.1).
        PrintRatio("Load (GIF into a frame list)", "GIF reader, every frame drawn", best.at("ReaderAlone") / best.at("LoadFrameList"),
                   1 / 1.2);
        PrintRatio("Frame-list sprite, a frame a draw", "Sprite of plain bitmaps", best.at("PlainBitmapSprite") / best.at("FrameListSprite"),
                   1 / 1.1);
    }
    std::remove(GifFile().c_str());
    benchmark::Shutdown();
    return 0;
}
