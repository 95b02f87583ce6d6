// One frame of each transition between two full-window pictures, and one step of a palette
// fade, beside one frame that redraws a full-window picture with BlitS (and beside the bare
// BlitS); and a frame of 100 moving sprites in a group, beside the same sprites added to the
// director directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_picture.h"
#include "best_times.h"
#include "effect/sprite_fx.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/director.h"
#include "sprite/sprite_group.h"

namespace {

constexpr int W = 640, H = 480;

// A picture that steps one pixel sideways at every cycle, bouncing between the window's edges.
class Mover : public Picture {
public:
    Mover(jBitmap* shown, int x, int y, int dir) : Picture(shown, x, y), dx(dir) { interval = 10; }
    void Cycle(DWORD) override {
        if (rect.left + dx < 0 || rect.right + dx > W) dx = -dx;
        MoveRel(dx, 0, 0);
    }
    int dx;
};

struct Stage {
    Stage() {
        static bool registered = [] {
            WNDCLASS windowClass{};
            windowClass.lpfnWndProc = StageProc;
            windowClass.lpszClassName = "BenchEffects";
            return RegisterClass(&windowClass) != 0;
        }();
        (void)registered;
        EnableVirtualClock(0);
        window = CreateWindow("BenchEffects", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, W, H, nullptr, nullptr, nullptr,
                              nullptr);
        director = std::make_unique<jDirector>(window, 64);
        RGBQUAD colors[256];
        director->GetDefaultColorTable(colors);
        director->SetColors(colors, 0, 256);
        std::mt19937 random(5);
        for (auto* b : {&one, &two}) {
            b->Build(W, -H, 8);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) b->topRow[y * b->rowStep + x] = BYTE(random() % 200 + 20);
        }
        director->Frame();
    }
    ~Stage() {
        director.reset();
        DestroyWindow(window);
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        DisableVirtualClock();
    }
    HWND window = nullptr;
    std::unique_ptr<jDirector> director;
    jBitmap one, two;
};

// The bare copy: a full-window BlitS of one picture into the back buffer.
void FullWindowBlitS(benchmark::State& state) {
    Stage stage;
    RECT whole{0, 0, W, H};
    for (auto _ : state) {
        stage.one.BlitS(stage.director.get(), &whole, 0, 0);
        benchmark::ClobberMemory();
    }
}

// A frame that redraws a full-window picture: invalidate, draw with BlitS, copy to the window.
void PictureFrame(benchmark::State& state) {
    Stage stage;
    auto* picture = new Picture(&stage.one, 0, 0);
    stage.director->Add(picture);
    RECT whole{0, 0, W, H};
    for (auto _ : state) {
        stage.director->Invalidate(&whole, 1, 0);
        benchmark::DoNotOptimize(stage.director->Frame());
    }
}

// A frame of a running transition: the clock moves on by one step, the effect steps and the
// two pictures are drawn where it says.
void TransitionFrame(benchmark::State& state, jFXType type, jFXPath path) {
    Stage stage;
    auto* a = new Picture(&stage.one, 0, 0);
    auto* b = new Picture(&stage.two, 0, 0);
    ++a->useCount;  // ours: they go back and forth between the stage and the transition
    ++b->useCount;
    stage.director->Add(a);
    auto* fx = new jSpriteFX;
    ++fx->useCount;
    jSprite* from = a;
    jSprite* to = b;
    auto begin = [&] {
        fx->Transition(from, to, type, path, 30000);
        stage.director->Frame();
    };
    begin();
    int steps = 0;
    for (auto _ : state) {
        AdvanceVirtualClock(fx->effect ? fx->effect->stepInterval : 1);
        benchmark::DoNotOptimize(stage.director->Frame());
        ++steps;
        if (!fx->pending) {
            state.PauseTiming();
            std::swap(from, to);
            begin();
            state.ResumeTiming();
        }
    }
    state.counters["steps"] = double(steps);
    stage.director->Remove(fx);
    --fx->useCount;
    delete fx;
    stage.director->Remove(a);
    stage.director->Remove(b);
    --a->useCount;
    --b->useCount;
    delete a;
    delete b;
}

// One step of a palette fade over a full-window picture: 256 colours moved and handed to the
// window's palette, nothing drawn again.
void PaletteFadeStep(benchmark::State& state) {
    Stage stage;
    auto* picture = new Picture(&stage.one, 0, 0);
    stage.director->Add(picture);
    auto* fx = new jSpriteFX;
    ++fx->useCount;
    bool toColour = true;
    auto begin = [&] {
        stage.director->Add(fx);
        if (toColour)
            fx->FadeTo(0, 0, 0, 30000);
        else
            fx->FadeFrom(0, 0, 0, 30000);
        toColour = !toColour;
        stage.director->Frame();
    };
    begin();
    for (auto _ : state) {
        AdvanceVirtualClock(fx->effect ? fx->effect->stepInterval : 1);
        benchmark::DoNotOptimize(stage.director->Frame());
        if (!fx->pending) {
            state.PauseTiming();
            begin();
            state.ResumeTiming();
        }
    }
    stage.director->Remove(fx);
    --fx->useCount;
    delete fx;
}

// 100 small moving pictures, in a group or added directly.
void MovingSprites(benchmark::State& state, bool grouped) {
    Stage stage;
    jBitmap tile;
    tile.Build(24, -24, 8);
    for (int i = 0; i < 24 * 24; ++i) tile.topRow[(i / 24) * tile.rowStep + i % 24] = BYTE(30 + i % 90);
    std::mt19937 random(11);
    jSpriteGroup* group = grouped ? new jSpriteGroup : nullptr;
    for (int i = 0; i < 100; ++i) {
        auto* sprite = new Mover(&tile, int(random() % (W - 30)), int(random() % (H - 24)), i % 2 ? 1 : -1);
        sprite->zLevel = int16_t(i + 1);
        sprite->hitMask = 0;  // no hit checks in either case: group members take part in none
        if (group)
            group->AddSprite(sprite);
        else
            stage.director->Add(sprite);
    }
    if (group) stage.director->Add(group);
    stage.director->Frame();
    for (auto _ : state) {
        AdvanceVirtualClock(10);
        benchmark::DoNotOptimize(stage.director->Frame());
    }
}

}  // namespace

BENCHMARK(FullWindowBlitS)->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, wipe, jFXWipe, jFXRight)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, wipe_diagonal, jFXWipe, jFXLeft | jFXUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, slide, jFXSlide, jFXDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, explode, jFXExplode, jFXRight)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, splitblind, jFXSplitBlind, jFXVertical | jFXRight)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, blind, jFXBlind, jFXRight)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, doors, jFXWipe, jFXHorizontal | jFXRight)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, weave, jFXWeave, jFXRight)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, weavewave, jFXWeaveWave, jFXVertical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, sweep1, jFXSweep1, jFXRight)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TransitionFrame, sweep4, jFXSweep4, jFXLeft)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaletteFadeStep)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MovingSprites, direct, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MovingSprites, group, true)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=3";
    bool given = false;
    for (int i = 1; i < argc; ++i) given |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given) args.push_back(repetitions);
    argc = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&argc, args.data());
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // Our time over the peer's (lower is better), against each target.
    struct Ratio {
        const char *ours, *peer;
        double target;
    };
    const Ratio ratios[] = {
        {"TransitionFrame/wipe", "PictureFrame", 1.3},    {"TransitionFrame/wipe_diagonal", "PictureFrame", 1.3},
        {"TransitionFrame/slide", "PictureFrame", 1.3},   {"TransitionFrame/explode", "PictureFrame", 1.3},
        {"TransitionFrame/splitblind", "PictureFrame", 1.3}, {"TransitionFrame/blind", "PictureFrame", 1.3},
        {"TransitionFrame/doors", "PictureFrame", 1.3},   {"TransitionFrame/weave", "PictureFrame", 1.3},
        {"TransitionFrame/weavewave", "PictureFrame", 1.3}, {"TransitionFrame/sweep1", "PictureFrame", 1.3},
        {"TransitionFrame/sweep4", "PictureFrame", 1.3},  {"PaletteFadeStep", "PictureFrame", 0.05},
        {"TransitionFrame/wipe", "FullWindowBlitS", 0},   {"TransitionFrame/explode", "FullWindowBlitS", 0},
        {"MovingSprites/group", "MovingSprites/direct", 1.1},
    };
    std::printf("\n%-32s %-22s %8s %8s\n", "ours", "against", "ours/peer", "target");
    for (const Ratio& r : ratios) {
        auto a = collector.best.find(r.ours), b = collector.best.find(r.peer);
        if (a == collector.best.end() || b == collector.best.end()) continue;
        double ratio = a->second / b->second;
        std::printf("%-32s %-22s %8.2f %8s%s\n", r.ours, r.peer, ratio, r.target > 0 ? std::to_string(r.target).substr(0, 4).c_str() : "-",
                    r.target > 0 && ratio > r.target ? "  MISSED" : "");
    }
    benchmark::Shutdown();
    return 0;
}
