// Drawing a line of text: a 40-character line laid out (shaped, its glyphs placed) and painted
// into a 640 x 480 8-bit stage, beside pygame's font.render of the same line in the same font and
// size and its blit onto an 8-bit surface (bench/text_draw_pygame.py); and the paint alone, of a
// line laid out once.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "best_times.h"
#include "bitmap/bitmap.h"
#include "core/rect.h"
#include "text/text_layout.h"

namespace {

constexpr const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* line = "The quick brown fox jumps over a lazy do";  // 40 characters
constexpr int size = 16;

struct Stage {
    Stage() : surface(640, 480, 8) {
        RGBQUAD greys[256];
        for (int i = 0; i < 256; ++i) greys[i] = RGBQUAD{BYTE(i), BYTE(i / 2), BYTE(255 - i), 0};
        surface.SetColors(greys, 0, 256);
        const RECT all{0, 0, 640, 480};
        surface.Fill(40, &all, 1);
    }
    jBitmap surface;
};

jTextStyle Style() {
    jTextStyle style;
    style.font = font;
    style.size = size;
    style.kerning = false;  // as pygame lays a line out
    return style;
}

void LayOutAndPaint(benchmark::State& state) {
    Stage stage;
    jTextLayout layout;
    const jTextStyle style = Style();
    const RECT all{0, 0, 640, 480};
    for (auto _ : state) {
        layout.Set(line, style);
        layout.Paint(&stage.surface, 10, 10, all);
        benchmark::DoNotOptimize(stage.surface.topRow[20 * stage.surface.rowStep + 20]);
    }
}
BENCHMARK(LayOutAndPaint)->Name("text-line")->Unit(benchmark::kMicrosecond)->Repetitions(3);

void PaintOnly(benchmark::State& state) {
    Stage stage;
    jTextLayout layout;
    layout.Set(line, Style());
    const RECT all{0, 0, 640, 480};
    for (auto _ : state) {
        layout.Paint(&stage.surface, 10, 10, all);
        benchmark::DoNotOptimize(stage.surface.topRow[20 * stage.surface.rowStep + 20]);
    }
}
BENCHMARK(PaintOnly)->Name("text-paint")->Unit(benchmark::kMicrosecond)->Repetitions(3);

// The peer prints "pygame <figure> <microseconds>": its best CPU time per line of three runs.
void RunPygame(std::map<std::string, double>& best) {
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string command = std::string(python) + " " + QUARROW_BENCH_DIR + "/text_draw_pygame.py 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return;
    char text[512];
    while (std::fgets(text, sizeof text, pipe)) {
        char name[256];
        double micros = 0;
        if (std::sscanf(text, "pygame %255s %lf", name, &micros) == 2)
            best[name] = micros;
        else
            std::fputs(text, stdout);
    }
    pclose(pipe);
}

// A figure's best time, under its own name or its name with the run's suffix ("/repeats:3").
const double* Best(const std::map<std::string, double>& best, const std::string& name) {
    for (const auto& [key, time] : best)
        if (key == name || key.rfind(name + "/", 0) == 0) return &time;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    RunPygame(collector.best);
    std::printf("\n%-24s %-36s %8s %8s\n", "ours", "against", "ratio", "target");
    int missed = 0;
    const struct {
        const char* ours;
        const char* other;
        double floor;
    } rows[] = {{"text-line", "pygame-render+blit", 1.0}, {"text-paint", "pygame-blit", 0}};
    for (const auto& row : rows) {
        const double *a = Best(collector.best, row.ours), *b = Best(collector.best, row.other);
        if (!a || !b || *a <= 0) continue;
        const double ratio = *b / *a;  // how many of ours in the time of one of theirs
        const bool met = row.floor == 0 || ratio >= row.floor;
        missed += !met;
        std::printf("%-24s %-36s %8.2f %8s%s\n", row.ours, row.other, ratio,
                    row.floor ? (">=" + std::to_string(row.floor).substr(0, 3)).c_str() : "-", met ? "" : "  missed");
    }
    if (missed) std::printf("%d ratio(s) beyond target\n", missed);
    benchmark::Shutdown();
    return 0;
}
