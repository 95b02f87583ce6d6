// What grows with the stage: adding N visible 16 x 16 picture sprites and drawing the first
// frame, removing them and drawing the frame after, and one HitCheck over many renderers; the
// adds and removes beside pygame's LayeredDirty doing the same (bench/stage_scale_pygame.py).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_picture.h"
#include "best_times.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/director.h"
#include "sprite/sprite.h"

namespace {

// Measures how the cost of adding, removing and hit-checking sprites grows with their number. The
// add and remove benchmarks build a fresh Stage and Tiles in each iteration while the timer is
// paused; HitCheck builds its pair once, before its loop. The sprites are taken off the director
// before Tiles frees them. main collects the medians by benchmark name, merges the pygame figures
// into the same map, and prints ratios against pygame and then against fixed ceilings.
constexpr int W = 640, H = 480, Size = 16;

struct Stage {
    // The window class is registered once per process through the static initialiser, however many
    // stages the iterations build. The closing Frame() draws the empty stage, so a benchmark's own
    // first Frame() is not the director's first.
    Stage() {
        static bool registered = [] {
            WNDCLASS windowClass{};
            windowClass.lpfnWndProc = StageProc;
            windowClass.lpszClassName = "BenchStageScale";
            return RegisterClass(&windowClass) != 0;
        }();
        (void)registered;
        window = CreateWindow("BenchStageScale", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, W, H, nullptr, nullptr,
                              nullptr, nullptr);
        director = std::make_unique<jDirector>(window, 256);
        RGBQUAD colors[256];
        director->GetDefaultColorTable(colors);
        director->SetColors(colors, 0, 256);
        director->Frame();
    }
    ~Stage() {
        // The director was built on the window, so it goes first; left to the member destructors,
        // it would outlive DestroyWindow.
        director.reset();
        DestroyWindow(window);
        MSG message;
        // Empties the thread's message queue, so that messages left by one stage do not wait for
        // the next.
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND window = nullptr;
    std::unique_ptr<jDirector> director;
};

struct Tiles {
    explicit Tiles(int count) {
        // The fixed seed gives the same sequence in each run, so runs with equal counts work on
        // the same pixels.
        std::mt19937 random(3);
        // The negative height asks for top-down rows, and a 16-pixel row at 8 bits is exactly 16
        // bytes, so the 256 pixels lie in one unbroken run from topRow. The indices written are 20
        // to 219.
        picture.Build(Size, -Size, 8);
        for (int i = 0; i < Size * Size; ++i) picture.topRow[i] = BYTE(random() % 200 + 20);
        for (int i = 0; i < count; ++i) {
            // Left edges fall in 0 to 623 and top edges in 0 to 463, which keeps each tile wholly
            // inside the stage.
            made.push_back(std::make_unique<Picture>(&picture, int(random() % (W - Size)), int(random() % (H - Size))));
            // Levels cycle through 1 to 50 (sprite 49 gets 50, sprite 50 gets 1 again), so the
            // sprites do not arrive sorted by level.
            made.back()->zLevel = int16_t(i % 50 + 1);
            made.back()->SetHitDepth(made.back()->hitDepth);
        }
    }
    // Declared before the sprites that point to it, so it is destroyed after them.
    jBitmap picture;
    std::vector<std::unique_ptr<Picture>> made;
};

// Every sprite added one by one, then the first frame that shows them.
void AddAndShow(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Stage stage;
        Tiles tiles(count);
        state.ResumeTiming();
        for (auto& t : tiles.made) stage.director->Add(t.get());
        stage.director->Frame();
        state.PauseTiming();
        for (auto& t : tiles.made) stage.director->Remove(t.get());
        state.ResumeTiming();
    }
}

// Every sprite of a shown stage removed one by one, then the frame that shows the empty stage.
void RemoveAndShow(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Stage stage;
        Tiles tiles(count);
        for (auto& t : tiles.made) stage.director->Add(t.get());
        stage.director->Frame();
        state.ResumeTiming();
        for (auto& t : tiles.made) stage.director->Remove(t.get());
        stage.director->Frame();
    }
}

#ifndef QUARROW_BENCH_NO_UPDATE
// The same adds inside BeginUpdate/EndUpdate, as a scene is loaded.
void AddInUpdateAndShow(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Stage stage;
        Tiles tiles(count);
        state.ResumeTiming();
        stage.director->BeginUpdate();
        for (auto& t : tiles.made) stage.director->Add(t.get());
        stage.director->EndUpdate();
        stage.director->Frame();
        state.PauseTiming();
        for (auto& t : tiles.made) stage.director->Remove(t.get());
        state.ResumeTiming();
    }
}
// main looks this one up in neither table; it has no ratio or ceiling of its own.
BENCHMARK(AddInUpdateAndShow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// One HitCheck: `range(0)` sprites with the default hit mask, of which `range(1)` have a hit ID
// (0: every one).
void HitCheck(benchmark::State& state) {
    // Args {10000, 1} give a single sprite with an ID among 10,000; {1000, 0} give all 1,000 one.
    const int count = int(state.range(0)), withID = state.range(1) == 0 ? count : int(state.range(1));
    Stage stage;
    Tiles tiles(count);
    for (int i = 0; i < count; ++i) {
        tiles.made[size_t(i)]->hitID = i < withID ? 1u : 0u;
        stage.director->Add(tiles.made[size_t(i)].get());
    }
    stage.director->Frame();
    for (auto _ : state) stage.director->HitCheck();
    for (auto& t : tiles.made) stage.director->Remove(t.get());
}

}  // namespace

// One iteration is fixed because each needs a whole new stage. It also puts "/iterations:1" into
// the reported name, which main's lookups must spell out.
BENCHMARK(AddAndShow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RemoveAndShow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(HitCheck)->Args({10000, 1})->Args({1000, 0})->Args({10000, 0})->Unit(benchmark::kMicrosecond);

namespace {
// The pygame peer prints "pygame <name> <milliseconds>": the median of three runs.
void RunPygame(std::map<std::string, double>& medians) {
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // Error output is joined to the pipe, so a Python failure reaches stdout through the branch
    // for lines that do not parse.
    const std::string command = std::string(python) + " " + QUARROW_BENCH_DIR + "/stage_scale_pygame.py 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the map gets no peer entries, and main leaves out the ratio rows.
    if (!pipe) return;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // The 255 in the scan format leaves room for the terminating null; change both together.
        char name[256];
        double millis = 0;
        if (std::sscanf(line, "pygame %255s %lf", name, &millis) == 2)
            medians[name] = millis * 1e6;  // in nanoseconds, as the benchmarks report
        else
            std::fputs(line, stdout);
    }
    pclose(pipe);
}
}  // namespace

int main(int argc, char** argv) {
    bool pygame = true;
    // With a filter argument, the peer runs only if that argument contains "pygame":
    // `--benchmark_filter=HitCheck` turns it off. Without one it runs.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_filter", 0) == 0) pygame = std::string(argv[i]).find("pygame") != std::string::npos;
    InitializeRepeated(argc, argv, 3);
    MedianTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (pygame) RunPygame(collector.median);
    PrintRatioHead();
    for (const char* n : {"1000", "10000", "100000"}) {
        for (const char* what : {"AddAndShow", "RemoveAndShow"}) {
            const std::string ours = std::string(what) + "/" + n + "/iterations:1";
            const std::string peer = std::string("pygame-LayeredDirty/") + what + "/" + n;
            auto a = collector.median.find(ours), b = collector.median.find(peer);
            // A filter or a failed peer can leave either side out; that row is then skipped.
            if (a == collector.median.end() || b == collector.median.end()) continue;
            // Peer time over ours, so larger is better for ours: 30 ms against 10 ms gives 3.0.
            PrintRatio(ours.c_str(), peer.c_str(), b->second / a->second, std::string(what) == "AddAndShow" ? 3.0 : 1.0);
        }
    }
    // Against the ceilings: 10,000 in 50 ms, 100,000 in 1 s; a HitCheck of 10,000 in 0.2 ms.
    struct Ceiling {
        const char* name;
        double seconds;
    };
    for (const Ceiling& c : {Ceiling{"AddAndShow/10000/iterations:1", 0.05}, Ceiling{"AddAndShow/100000/iterations:1", 1.0},
                             Ceiling{"RemoveAndShow/10000/iterations:1", 0.05}, Ceiling{"RemoveAndShow/100000/iterations:1", 1.0},
                             Ceiling{"HitCheck/10000/1", 0.0002}}) {
        auto a = collector.median.find(c.name);
        if (a == collector.median.end()) continue;
        // Ceilings are in seconds and medians in nanoseconds. For 0.05 s and a median of 25 ms
        // this is 5e7 / 2.5e7 = 2.0; below 1 the ceiling is exceeded.
        PrintRatio(c.name, "the ceiling (ceiling / ours)", c.seconds * 1e9 / a->second, 1.0);
    }
    benchmark::Shutdown();
    return 0;
}
