// The cost of a frame when only moving renderers are redrawn, beside the same scene redrawn
// whole every frame, a plain SDL2 program redrawing it whole and pygame's dirty-rectangle
// groups (bench/render_frame_pygame.py); and the cost of adding dirty rectangles as the list
// grows.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "best_times.h"

#include "platform/clock.h"
#include "platform/internal/simd_level.h"
#include "platform/window.h"
#include "platform/window_display.h"
#include "core/rect.h"
#include "render/director.h"

namespace {

LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(window, message, wParam, lParam); }

struct Scene {
    Scene(int count, int size, int capacity, int w = 640, int h = 480) : width(w), height(h) {
        static bool registered = [] {
            WNDCLASS windowClass{};
            windowClass.lpfnWndProc = StageProc;
            windowClass.lpszClassName = "BenchStage";
            return RegisterClass(&windowClass) != 0;
        }();
        (void)registered;
        window = CreateWindow("BenchStage", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                              nullptr, nullptr);
        director = std::make_unique<jDirector>(window, capacity);
        RGBQUAD colors[256];
        director->GetDefaultColorTable(colors);
        director->SetColors(colors, 0, 256);
        std::mt19937 random(3);
        for (int i = 0; i < count; ++i) {
            int x = int(random() % unsigned(width - size)), y = int(random() % unsigned(height - size));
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
    // rectangle around both when `together` and they overlap, as a sprite does).
    void Move(bool invalidateTiles, bool together = false) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            jRenderSolid* t = tiles[i];
            int w = t->rect.right - t->rect.left, h = t->rect.bottom - t->rect.top;
            int x = t->rect.left + dx[i], y = t->rect.top + dy[i];
            if (x < 0 || x + w > width) dx[i] = -dx[i], x = t->rect.left + dx[i];
            if (y < 0 || y + h > height) dy[i] = -dy[i], y = t->rect.top + dy[i];
            RECT before = t->rect;
            t->rect = t->hitRect = RECT{int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + h)};
            if (!invalidateTiles) continue;
            if (together && Overlaps(before, t->rect)) {
                RECT both{std::min(before.left, t->rect.left), std::min(before.top, t->rect.top),
                          std::max(before.right, t->rect.right), std::max(before.bottom, t->rect.bottom)};
                director->Invalidate(&both, 1, 0);
            } else {
                director->Invalidate(&before, 1, 0);
                director->Invalidate(&t->rect, 1, 0);
            }
        }
    }

    int width, height;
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
        const ArgbColors& lookup = colors.For(view);
        for (int i = 0; i < count; ++i) IndicesToArgb(view, areas[i], pixels.data(), view.width, lookup);
        benchmark::DoNotOptimize(pixels.data());
    }
    std::vector<uint32_t> pixels;
    ArgbColors colors;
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

// The scenes every figure is printed for, here and in the peers: `count` solid 64 x 64
// renderers moving a step per frame over the background, with a dirty list of 256 entries.
// Frame/<scene>/<dirty|dirty-pairs|full>/<bare|presented>: dirty invalidates as sprites do (one
// rectangle around the old and new places when they overlap), dirty-pairs both places apart,
// full the whole window; bare stops at the window's indices, presented also converts what
// changed to 32-bit colour.
// hd is the dense scene's density on a 1920 x 1080 window.
struct SceneKind {
    const char* name;
    int count;
    int width = 640;
    int height = 480;
};
constexpr SceneKind sceneKinds[] = {{"sparse", 10}, {"dense", 100}, {"hd", 675, 1920, 1080}};

void Frame(benchmark::State& state, const SceneKind& kind, bool whole, bool presented, bool together) {
    ConvertingPresenter presenter;
    Scene scene(kind.count, 64, 256, kind.width, kind.height);
    if (presented) SetWindowPresenter(&presenter);
    RECT all{0, 0, int16_t(kind.width), int16_t(kind.height)};
    for (auto _ : state) {
        scene.Move(!whole, together);
        if (whole) scene.director->Invalidate(&all, 1, 0);
        benchmark::DoNotOptimize(scene.director->Frame());
    }
    if (presented) SetWindowPresenter(nullptr);
}

// The limit of a presented frame: what it must move at the least is the pixels that change,
// once in 8-bit (into the window's indices) and once in 32-bit colour (converted for the
// screen). "Changed" is the union of the areas the moving tiles leave and enter in a frame,
// counted on a mask over a run of the scene beforehand. Limit/<scene>/presented is our frame
// with its changed areas converted; Limit/<scene>/memcpy copies as many bytes with memcpy, 1
// and 4 per changed pixel. The counter converted/changed says how many pixels the frame
// converted for each one that changed.
struct LimitKind {
    const char* name;
    int count, width, height;
};
constexpr LimitKind limitKinds[] = {
    {"ten", 10, 640, 480}, {"hundred", 100, 640, 480}, {"ten-hd", 10, 1920, 1080}, {"hundred-hd", 100, 1920, 1080}};

class CountingPresenter : public ConvertingPresenter {
public:
    void Present(HWND window, const DCView& view, const RECT* areas, int count) override {
        for (int i = 0; i < count; ++i) converted += int64_t(areas[i].right - areas[i].left) * (areas[i].bottom - areas[i].top);
        ConvertingPresenter::Present(window, view, areas, count);
    }
    int64_t converted = 0;
};

struct LimitCounts {
    double changedPerFrame = 0;
    double convertedPerChanged = 0;
};

// Runs the scene for a while with a counting presenter, marking the areas tiles leave and enter.
LimitCounts CountLimit(const LimitKind& k) {
    constexpr int frames = 200;
    CountingPresenter presenter;
    Scene scene(k.count, 64, 256, k.width, k.height);
    SetWindowPresenter(&presenter);
    scene.director->Frame();
    presenter.converted = 0;
    std::vector<uint8_t> mask(size_t(k.width) * size_t(k.height));
    int64_t changed = 0;
    for (int f = 0; f < frames; ++f) {
        std::fill(mask.begin(), mask.end(), 0);
        std::vector<RECT> before;
        for (const jRenderSolid* t : scene.tiles) before.push_back(t->rect);
        scene.Move(true, true);
        for (size_t i = 0; i < scene.tiles.size(); ++i)
            for (const RECT& r : {before[i], scene.tiles[i]->rect})
                for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, k.height); ++y)
                    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, k.width); ++x)
                        mask[size_t(y) * size_t(k.width) + size_t(x)] = 1;
        for (uint8_t m : mask) changed += m;
        scene.director->Frame();
    }
    SetWindowPresenter(nullptr);
    return LimitCounts{double(changed) / frames, double(presenter.converted) / double(changed)};
}

const LimitCounts& CountsOf(const LimitKind& k) {
    static std::map<std::string, LimitCounts> counted;
    auto found = counted.find(k.name);
    if (found == counted.end()) found = counted.emplace(k.name, CountLimit(k)).first;
    return found->second;
}

void LimitFrame(benchmark::State& state, const LimitKind& k) {
    const LimitCounts& counts = CountsOf(k);
    ConvertingPresenter presenter;
    Scene scene(k.count, 64, 256, k.width, k.height);
    SetWindowPresenter(&presenter);
    for (auto _ : state) {
        scene.Move(true, true);
        benchmark::DoNotOptimize(scene.director->Frame());
    }
    SetWindowPresenter(nullptr);
    state.counters["changed"] = counts.changedPerFrame;
    state.counters["converted/changed"] = counts.convertedPerChanged;
}

void LimitMemcpy(benchmark::State& state, const LimitKind& k) {
    const size_t n = size_t(CountsOf(k).changedPerFrame);
    std::vector<BYTE> from8(n, 1), to8(n);
    std::vector<uint32_t> from32(n, 2), to32(n);
    for (auto _ : state) {
        std::memcpy(to8.data(), from8.data(), n);
        std::memcpy(to32.data(), from32.data(), n * 4);
        benchmark::ClobberMemory();
    }
}

// The plain SDL2 program: the same scene redrawn whole every frame with SDL_BlitSurface between
// 8-bit surfaces (background, then each tile), converted whole to 32-bit colour when presented.
void SdlFullRedraw(benchmark::State& state, const SceneKind& kind, bool presented) {
    const int count = kind.count, width = kind.width, height = kind.height;
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* back = SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* shown = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Color colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = SDL_Color{Uint8(i), Uint8(255 - i), Uint8(i * 7), 255};
    SDL_SetPaletteColors(frame->format->palette, colors, 0, 256);
    SDL_SetPaletteColors(back->format->palette, colors, 0, 256);
    SDL_FillRect(back, nullptr, 0);
    std::mt19937 random(3);
    std::vector<SDL_Surface*> tiles;
    std::vector<SDL_Rect> at;
    std::vector<int> dx, dy;
    for (int i = 0; i < count; ++i) {
        SDL_Surface* tile = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_SetPaletteColors(tile->format->palette, colors, 0, 256);
        SDL_FillRect(tile, nullptr, Uint32(random() & 0xFF));
        tiles.push_back(tile);
        at.push_back(SDL_Rect{int(random() % unsigned(width - 64)), int(random() % unsigned(height - 64)), 64, 64});
        dx.push_back(int(random() % 5) - 2);
        dy.push_back(int(random() % 5) - 2);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            SDL_Rect& r = at[i];
            if (r.x + dx[i] < 0 || r.x + dx[i] + 64 > width) dx[i] = -dx[i];
            if (r.y + dy[i] < 0 || r.y + dy[i] + 64 > height) dy[i] = -dy[i];
            r.x += dx[i];
            r.y += dy[i];
        }
        SDL_BlitSurface(back, nullptr, frame, nullptr);
        for (size_t i = 0; i < tiles.size(); ++i) {
            SDL_Rect to = at[i];
            SDL_BlitSurface(tiles[i], nullptr, frame, &to);
        }
        if (presented) SDL_BlitSurface(frame, nullptr, shown, nullptr);
        benchmark::ClobberMemory();
    }
    for (SDL_Surface* tile : tiles) SDL_FreeSurface(tile);
    SDL_FreeSurface(shown);
    SDL_FreeSurface(back);
    SDL_FreeSurface(frame);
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

// `range(0)` renderers of `range(1)` pixels square at z levels 1 to 50 added to a director that
// has just shown its frame: each Add puts the renderer in z order and draws its area at once.
void AddRenderers(benchmark::State& state) {
    const int count = int(state.range(0)), size = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene(0, 8, 256);
        std::mt19937 random(3);
        std::vector<std::unique_ptr<jRenderSolid>> made;
        for (int i = 0; i < count; ++i) {
            int x = int(random() % unsigned(640 - size)), y = int(random() % unsigned(480 - size));
            RECT r{int16_t(x), int16_t(y), int16_t(x + size), int16_t(y + size)};
            made.push_back(std::make_unique<jRenderSolid>(&r));
            made.back()->zLevel = int16_t(i % 50 + 1);
            made.back()->hitMask = 0;
        }
        state.ResumeTiming();
        for (auto& tile : made) scene.director->Add(tile.release());
        state.PauseTiming();
        scene.director.reset();
        state.ResumeTiming();
    }
}

// The whole 640 x 480 window converted to 32-bit colour by the loops of one level.
void WindowToArgb(benchmark::State& state, simd::Level level) {
    if (simd::Use(level) != level) {
        state.SkipWithError("level not available here");
        return;
    }
    std::vector<BYTE> indices(640 * 480);
    std::mt19937 random(9);
    for (BYTE& i : indices) i = BYTE(random());
    DCView view;
    view.top = indices.data();
    view.pitch = view.width = 640;
    view.height = 480;
    for (int i = 0; i < 256; ++i) view.colors[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
    view.colorsVersion = 1;
    ArgbColors colors;
    colors.For(view);
    std::vector<uint32_t> pixels(640 * 480);
    const RECT whole{0, 0, 640, 480};
    for (auto _ : state) {
        IndicesToArgb(view, whole, pixels.data(), 640, colors);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    simd::Use(simd::Supported());
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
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
BENCHMARK(AddRenderers)->Args({10000, 0})->Args({10000, 16})->Args({1000, 64})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AddDirtyRectGrowing)->Arg(8)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

namespace {

std::string FrameName(const SceneKind& k, const char* how, bool presented) {
    return std::string("Frame/") + k.name + "/" + how + "/" + (presented ? "presented" : "bare");
}

constexpr simd::Level levels[] = {simd::Level::Scalar, simd::Level::AVX2, simd::Level::AVX512VBMI};

std::string ArgbName(simd::Level level) { return std::string("IndicesToArgb/window/") + simd::Name(level); }

std::string LimitName(const LimitKind& k, const char* what) { return std::string("Limit/") + k.name + "/" + what; }

const bool framesRegistered = [] {
    for (const LimitKind& k : limitKinds) {
        benchmark::RegisterBenchmark(LimitName(k, "presented").c_str(), [=](benchmark::State& st) { LimitFrame(st, k); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(LimitName(k, "memcpy").c_str(), [=](benchmark::State& st) { LimitMemcpy(st, k); })
            ->Unit(benchmark::kMicrosecond);
    }
    for (simd::Level level : levels)
        if (level <= simd::Supported())
            benchmark::RegisterBenchmark(ArgbName(level).c_str(), [=](benchmark::State& st) { WindowToArgb(st, level); })
                ->Unit(benchmark::kMicrosecond);
    for (const SceneKind& k : sceneKinds) {
        for (bool presented : {false, true}) {
            benchmark::RegisterBenchmark(FrameName(k, "dirty", presented).c_str(), [=](benchmark::State& st) {
                Frame(st, k, false, presented, true);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(FrameName(k, "dirty-pairs", presented).c_str(), [=](benchmark::State& st) {
                Frame(st, k, false, presented, false);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(FrameName(k, "full", presented).c_str(), [=](benchmark::State& st) {
                Frame(st, k, true, presented, false);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(FrameName(k, "SDL2-full", presented).c_str(), [=](benchmark::State& st) {
                SdlFullRedraw(st, k, presented);
            })->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

// The pygame peer (bench/render_frame_pygame.py) runs the same scenes and prints one line per
// figure: its name and the best CPU time of a frame in microseconds.
void RunPygame(std::map<std::string, double>& best) {
    // The system's interpreter, which Debian's python3-pygame belongs to.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string command = std::string(python) + " " + QUARROW_BENCH_DIR + "/render_frame_pygame.py 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char name[256];
        double micros = 0;
        if (std::sscanf(line, "pygame %255s %lf", name, &micros) == 2)
            best[name] = micros;
        else
            std::fputs(line, stdout);
    }
    pclose(pipe);
}

struct Figure {
    std::string ours, other;
    double target;
    bool peer;  // other ÷ ours against a floor; else ours ÷ other against a ceiling
};

}  // namespace

int main(int argc, char** argv) {
    // The pygame peer runs with every benchmark, or with a filter that names it.
    bool pygame = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_filter", 0) == 0) pygame = arg.find("pygame") != std::string::npos;
    }
    InitializeRepeated(argc, argv, 3);
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (pygame) RunPygame(collector.best);

    std::vector<Figure> figures;
    for (const LimitKind& k : limitKinds) figures.push_back({LimitName(k, "presented"), LimitName(k, "memcpy"), 2.5, false});
    figures.push_back({ArgbName(simd::Level::AVX2), ArgbName(simd::Level::Scalar), 1.5, true});
    figures.push_back({ArgbName(simd::Level::AVX512VBMI), ArgbName(simd::Level::Scalar), 3.0, true});
    for (const SceneKind& k : sceneKinds) {
        const bool sparse = std::string(k.name) == "sparse";
        // On a large window pygame's own conversion is the larger share of its frame.
        const double pygameTarget = std::string(k.name) == "hd" ? 2.0 : 5.0;
        for (bool presented : {false, true}) {
            const std::string dirty = FrameName(k, "dirty", presented);
            figures.push_back({dirty, FrameName(k, "full", presented), sparse ? (presented ? 0.25 : 0.35) : 1.0, false});
            figures.push_back({FrameName(k, "dirty-pairs", presented), FrameName(k, "full", presented), 0, false});
            figures.push_back({dirty, FrameName(k, "pygame-LayeredDirty", presented), pygameTarget, true});
            figures.push_back({dirty, FrameName(k, "pygame-RenderUpdates", presented), 0, true});
            figures.push_back({dirty, FrameName(k, "SDL2-full", presented), 2.0, true});
        }
    }
    std::printf("\n%-32s %-40s %8s %8s\n", "ours", "against", "ratio", "target");
    int missed = 0;
    for (const Figure& f : figures) {
        auto a = collector.best.find(f.ours), b = collector.best.find(f.other);
        if (a == collector.best.end() || b == collector.best.end()) continue;
        const double ratio = f.peer ? b->second / a->second : a->second / b->second;
        const bool met = f.target == 0 || (f.peer ? ratio >= f.target : ratio <= f.target);
        missed += !met;
        std::printf("%-32s %-40s %8.2f %8s%s\n", f.ours.c_str(), f.other.c_str(), ratio,
                    f.target == 0 ? "" : (std::string(f.peer ? ">= " : "<= ") + std::to_string(f.target).substr(0, 4)).c_str(),
                    met ? "" : "  MISSED");
    }
    for (const LimitKind& k : limitKinds) {
        if (!collector.best.count(LimitName(k, "presented"))) continue;  // not run: nothing counted
        const double ratio = CountsOf(k).convertedPerChanged;
        const bool met = std::string(k.name) != "hundred-hd" || ratio <= 1.3;
        missed += !met;
        std::printf("%-32s %-40s %8.2f %8s%s\n", (LimitName(k, "presented") + " converted").c_str(), "pixels changed", ratio,
                    std::string(k.name) == "hundred-hd" ? "<= 1.3" : "", met ? "" : "  MISSED");
    }
    if (missed) std::printf("%d ratio(s) beyond target\n", missed);
    benchmark::Shutdown();
    return 0;
}
