// Films: 10 s of the demo at 30 fps made into an MP4 (H.264 at rate factor 23, AAC) by
// quarrow-play --video-out, rendering the scene and encoding as it goes, next to the peer, the
// ffmpeg command line encoding the same 300 frames from PNG snapshots and the sound from a WAV
// file with the same encoders and settings (the snapshots and the WAV are written beforehand,
// untimed). Both are programs: wall time from start to finished file, the best of the runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "best_times.h"

extern char** environ;

namespace {

std::string folder;

// Runs a program with its output to /dev/null; false when it cannot start or fails.
bool Run(std::vector<std::string> words, const std::string& directory) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(directory);
    pid_t child = 0;
    const bool started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    std::filesystem::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (started) waitpid(child, &status, 0);
    return started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Ours(benchmark::State& state) {
    for (auto _ : state)
        if (!Run({QUARROW_PLAY, "--headless", "--quiet", "--seconds", "10", "--video-out", "ours.mp4"}, folder)) {
            state.SkipWithError("quarrow-play --video-out failed");
            break;
        }
}

void BM_Ffmpeg(benchmark::State& state) {
    for (auto _ : state)
        if (!Run({"ffmpeg", "-v", "error", "-y", "-framerate", "30", "-start_number", "1", "-i", "shot-%04d.png", "-i",
                  "mix.wav", "-c:v", "libx264", "-crf", "23", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                  "peer.mp4"},
                 folder)) {
            state.SkipWithError("ffmpeg (Debian package ffmpeg) failed");
            break;
        }
}

// Wall time is what a user waits for; the work is in child processes.
class WallTimes : public BestTimes {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
            const double t = run.GetAdjustedRealTime();
            auto [it, fresh] = wall.emplace(run.run_name.function_name, t);
            if (!fresh && t < it->second) it->second = t;
        }
        BestTimes::ReportRuns(runs);
    }
    std::map<std::string, double> wall;
};

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/quarrow-bench-film-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;
    // The peer's input: the same 10 s as 300 snapshots at 30 a second and the mixed sound.
    if (!Run({QUARROW_PLAY, "--headless", "--quiet", "--seconds", "10", "--fps", "30", "--snapshot", "shot-%04d.png",
              "--audio-out", "mix.wav"},
             folder)) {
        std::fprintf(stderr, "bench_film: quarrow-play could not write the snapshots\n");
        return 1;
    }
    InitializeRepeated(argc, argv, 3);
    benchmark::RegisterBenchmark("film/demo10s_mp4/ours", BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("film/demo10s_mp4/ffmpeg_png_wav", BM_Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    WallTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto ours = collector.wall.find("film/demo10s_mp4/ours"), peer = collector.wall.find("film/demo10s_mp4/ffmpeg_png_wav");
    if (ours != collector.wall.end() && peer != collector.wall.end() && ours->second > 0) {
        std::printf("\n10 s of the demo to an MP4: quarrow-play --video-out %.0f ms (rendering included), ffmpeg from "
                    "PNG + WAV %.0f ms\n",
                    ours->second, peer->second);
        PrintRatioHead();
        PrintRatio("quarrow-play --video-out", "ffmpeg PNG sequence + WAV", peer->second / ours->second, 1.0);
    }
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
