// The cost of a frame when only moving renderers are redrawn, beside the same scene redrawn
// whole every frame; and the cost of adding dirty rectangles as the list grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"
#include "platform/window_display.h"
#include "render/director.h"

namespace {

LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(window, message, wParam, lParam); }

struct Scene {
    Scene(int count, int size, int capacity) {
        static bool registered = [] {
            WNDCLASS windowClass{};
            windowClass.lpfnWndProc = StageProc;
            windowClass.lpszClassName = "BenchStage";
            return RegisterClass(&windowClass) != 0;
        }();
        (void)registered;
        window = CreateWindow("BenchStage", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                              nullptr, nullptr);
        director = std::make_unique<jDirector>(window, capacity);
        RGBQUAD colors[256];
        director->GetDefaultColorTable(colors);
        director->SetColors(colors, 0, 256);
        std::mt19937 random(3);
        for (int i = 0; i < count; ++i) {
            int x = int(random() % unsigned(640 - size)), y = int(random() % unsigned(480 - size));
            RECT r{int16_t(x), int16_t(y), int16_t(x + size), int16_t(y + size)};
            auto* tile = new jRenderSolid(&r);
            tile->zLevel = int16_t(i % 50 + 1);
            tile->SetHitDepth(tile->hitDepth);
            tile->hitMask = 0;
            tile->SetColor(BYTE(random()), BYTE(random()), BYTE(random()));
            director->Add(tile);
            tiles.push_back(tile);
            dx.push_back(int(random() % 5) - 2);
            dy.push_back(int(random() % 5) - 2);
        }
        director->Frame();
    }
    ~Scene() {
        director.reset();
        DestroyWindow(window);
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Moves every tile a step, bouncing at the edges, invalidating where it was and is (as one
    // rectangle around both when `together`).
    void Move(bool invalidateTiles, bool together = false) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            jRenderSolid* t = tiles[i];
            int w = t->rect.right - t->rect.left, h = t->rect.bottom - t->rect.top;
            int x = t->rect.left + dx[i], y = t->rect.top + dy[i];
            if (x < 0 || x + w > 640) dx[i] = -dx[i], x = t->rect.left + dx[i];
            if (y < 0 || y + h > 480) dy[i] = -dy[i], y = t->rect.top + dy[i];
            RECT before = t->rect;
            t->rect = t->hitRect = RECT{int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + h)};
            if (!invalidateTiles) continue;
            if (together) {
                RECT both{std::min(before.left, t->rect.left), std::min(before.top, t->rect.top),
                          std::max(before.right, t->rect.right), std::max(before.bottom, t->rect.bottom)};
                director->Invalidate(&both, 1, 0);
            } else {
                director->Invalidate(&before, 1, 0);
                director->Invalidate(&t->rect, 1, 0);
            }
        }
    }

    HWND window = nullptr;
    std::unique_ptr<jDirector> director;
    std::vector<jRenderSolid*> tiles;
    std::vector<int> dx, dy;
};

void DirtyFrame(benchmark::State& state) {
    Scene scene(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    bool together = state.range(3) != 0;
    state.SetLabel(together ? "one rectangle per move" : "old and new rectangles");
    for (auto _ : state) {
        scene.Move(true, together);
        benchmark::DoNotOptimize(scene.director->Frame());
    }
    state.SetItemsProcessed(state.iterations());
}

void FullRedrawFrame(benchmark::State& state) {
    Scene scene(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    RECT whole{0, 0, 640, 480};
    for (auto _ : state) {
        scene.Move(false);
        scene.director->Invalidate(&whole, 1, 0);
        benchmark::DoNotOptimize(scene.director->Frame());
    }
    state.SetItemsProcessed(state.iterations());
}

// Shows windows the way a real window does, without a display: every changed area is converted
// to 32-bit colour, as the SDL2 presenter does before it uploads it.
class ConvertingPresenter : public WindowPresenter {
public:
    void Attach(HWND) override {}
    void Detach(HWND) override {}
    void Resized(HWND) override {}
    void Shown(HWND, bool) override {}
    void Present(HWND, const DCView& view, const RECT* areas, int count) override {
        pixels.resize(size_t(view.width) * size_t(view.height));
        for (int i = 0; i < count; ++i) IndicesToArgb(view, areas[i], pixels.data(), view.width);
        benchmark::DoNotOptimize(pixels.data());
    }
    std::vector<uint32_t> pixels;
};

void PresentedFrame(benchmark::State& state) {
    ConvertingPresenter presenter;
    Scene scene(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    SetWindowPresenter(&presenter);
    bool whole = state.range(3) != 0;
    RECT all{0, 0, 640, 480};
    for (auto _ : state) {
        scene.Move(!whole);
        if (whole) scene.director->Invalidate(&all, 1, 0);
        benchmark::DoNotOptimize(scene.director->Frame());
    }
    SetWindowPresenter(nullptr);
    state.SetLabel(whole ? "full redraw" : "dirty rectangles");
}

// Adding rectangles to a list that already holds `range(0)` separate ones.
class DirtyList : public jDirector {
public:
    using jDirector::AddDirtyRect;
    using jDirector::jDirector;
};

// Filling an empty list with `range(0)` separate rectangles: the time per rectangle shows how
// adding grows with the list (each addition walks the entries before it).
void AddDirtyRectGrowing(benchmark::State& state) {
    Scene scene(0, 8, 8);
    auto list = std::make_unique<DirtyList>(scene.window, int(state.range(0)) + 16);
    std::vector<RECT> spread;
    for (int i = 0; i < state.range(0); ++i) {
        int x = (i * 8) % 640, y = ((i * 8) / 640) * 8 % 480;
        spread.push_back(RECT{int16_t(x), int16_t(y), int16_t(x + 4), int16_t(y + 4)});
    }
    for (auto _ : state) {
        list->Display();
        for (const RECT& r : spread) list->AddDirtyRect(r, 0);
        benchmark::DoNotOptimize(list->dirtyCount);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Arguments: renderers, their size, dirty-list capacity.
// Arguments: renderers, size, capacity, one rectangle per move (1) or old and new (0).
BENCHMARK(DirtyFrame)->ArgsProduct({{100}, {64}, {16, 64, 256, 1024}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(DirtyFrame)->ArgsProduct({{1000}, {16}, {16, 64, 256, 1024}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(DirtyFrame)->Args({10, 64, 64, 0})->Unit(benchmark::kMicrosecond);  // a sparse scene
BENCHMARK(FullRedrawFrame)->Args({100, 64, 16})->Args({1000, 16, 16})->Args({10, 64, 64})->Unit(benchmark::kMicrosecond);
// With presentation: renderers, size, capacity, whole window (1) or dirty rectangles (0).
BENCHMARK(PresentedFrame)->Args({100, 64, 16, 0})->Args({100, 64, 16, 1})->Args({1000, 16, 64, 0})->Args({1000, 16, 64, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(AddDirtyRectGrowing)->Arg(8)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
