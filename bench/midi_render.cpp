// MIDI rendering: 60 s of a busy General MIDI song (the demo generator's, seven instruments
// and drums) made into a 44100 Hz stereo WAV file by our sequencer, through the real path
// (the MCI sequencer opening the file and the SoundFont, FluidSynth, wave output into the
// capture file, all on the virtual clock), next to the peer, `fluidsynth -F` rendering the same
// file with the same SoundFont. Both are timed from start to finished file; as the peer also
// renders the notes' release after the end, the ratio is taken per second of sound written.
// Then the scheduler alone: the same song into a synthesiser that does nothing, per event.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "best_times.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/mci.h"
#include "platform/midi_file.h"
#include "platform/midi_sequencer.h"
#include "platform/midi_synth.h"
#include "platform/capture/wave_capture.h"
#include "platform/wave_out.h"
#include "platform/window.h"
#include "support/writers/songs.h"

extern char** environ;

namespace {

// The peer runs in a child process: wall-clock times are the ones to compare.
class WallTimes : public BestTimes {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
            const double t = run.GetAdjustedRealTime();
            auto [it, fresh] = wall.emplace(run.run_name.function_name, t);  // without /iterations:2/real_time
            if (!fresh && t < it->second) it->second = t;
        }
        BestTimes::ReportRuns(runs);
    }
    std::map<std::string, double> wall;
};

constexpr int songSeconds = 60;
std::string folder, songPath, ourWav, peerWav;

bool WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// Seconds of sound in a 16-bit stereo 44100 Hz WAV file, from its size.
double SecondsIn(const std::string& wav) {
    struct stat info {};
    if (stat(wav.c_str(), &info) != 0 || info.st_size < 44) return 0;
    return double(info.st_size - 44) / (4.0 * 44100.0);
}

// Ours: open, play to the end on the virtual clock into the capture file, close.
void BM_Ours(benchmark::State& state) {
    EnableVirtualClock(0);
    SelectWaveOutBackend("capture");
    for (auto _ : state) {
        SetWaveCapturePath(ourWav.c_str());
        MCI_OPEN_PARMS open{};
        open.lpstrDeviceType = "sequencer";
        open.lpstrElementName = songPath.c_str();
        if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, DWORD_PTR(&open)) != 0) {
            state.SkipWithError(MciLastOpenProblem().c_str());
            break;
        }
        MCI_PLAY_PARMS play{};
        mciSendCommand(open.wDeviceID, MCI_PLAY, 0, DWORD_PTR(&play));
        for (;;) {
            MCI_STATUS_PARMS status{};
            status.dwItem = MCI_STATUS_MODE;
            mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&status));
            if (status.dwReturn != MCI_MODE_PLAY) break;
            WaitMessageTimeout(1000);
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        }
        mciSendCommand(open.wDeviceID, MCI_CLOSE, 0, 0);
        FinishWaveCapture();
    }
    state.counters["sound_s"] = SecondsIn(ourWav);
    SelectWaveOutBackend("none");
    DisableVirtualClock();
}

// The peer: fluidsynth's fast file renderer, as a program, same SoundFont and rate.
void BM_FluidSynthF(benchmark::State& state) {
    const std::string font = MidiSoundFont();
    std::vector<std::string> words = {"fluidsynth", "-ni", "-q", "-r", "44100", "-F", peerWav, font, songPath};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawnp(&child, "fluidsynth", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("fluidsynth (Debian package fluidsynth) cannot be started");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("fluidsynth failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.counters["sound_s"] = SecondsIn(peerWav);
}

class NullSynth final : public MidiSynth {
public:
    void Send(uint8_t, uint8_t, uint8_t) override { ++sent; }
    void Reset() override {}
    void Render(int16_t*, uint32_t frames) override { rendered += frames; }
    uint64_t sent = 0, rendered = 0;
};

// The scheduler's own work: every event found, timed to its frame and handed over.
void BM_Scheduler(benchmark::State& state) {
    std::vector<uint8_t> bytes = MakeBusySong(songSeconds);
    MidiSong song;
    ReadMidiFile(bytes.data(), bytes.size(), &song, nullptr);
    NullSynth synth;
    std::vector<int16_t> out(2 * 2048);
    const uint64_t end = uint64_t(songSeconds) * 44100;
    for (auto _ : state) {
        MidiSequencer sequencer(song, synth, 44100);
        sequencer.Locate(0);
        while (sequencer.Frame() < end) sequencer.Render(out.data(), 2048);
        benchmark::DoNotOptimize(synth.sent);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(song.events.size()));
    state.counters["events"] = double(song.events.size());
}

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/quarrow-bench-midi-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;
    songPath = folder + "/busy.mid";
    ourWav = folder + "/ours.wav";
    peerWav = folder + "/peer.wav";
    if (!WriteFile(songPath, MakeBusySong(songSeconds))) return 1;

    InitializeRepeated(argc, argv, 3);
    benchmark::RegisterBenchmark("midi/render60s/ours", BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    benchmark::RegisterBenchmark("midi/render60s/fluidsynth_F", BM_FluidSynthF)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    benchmark::RegisterBenchmark("midi/scheduler", BM_Scheduler)->Unit(benchmark::kMicrosecond);
    WallTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    auto best = [&](const char* name) {
        auto found = collector.best.find(name);
        return found == collector.best.end() ? 0.0 : found->second;
    };
    auto wall = [&](const char* name) {
        auto found = collector.wall.find(name);
        return found == collector.wall.end() ? 0.0 : found->second;
    };
    const double ours = wall("midi/render60s/ours"), peer = wall("midi/render60s/fluidsynth_F");  // milliseconds
    const double ourSound = SecondsIn(ourWav), peerSound = SecondsIn(peerWav);
    if (ours > 0 && peer > 0 && ourSound > 0 && peerSound > 0) {
        const double ratio = (peer / peerSound) / (ours / ourSound);
        std::printf("\nRendering %d s of a General MIDI song to a WAV file: ours %.0f ms for %.2f s of sound, "
                    "fluidsynth -F %.0f ms for %.2f s\n  per second of sound, fluidsynth -F time / ours = %.2f "
                    "(target: ours within 1.2 x its time, ratio >= 0.83)\n",
                    songSeconds, ours, ourSound, peer, peerSound, ratio);
    }
    std::vector<uint8_t> bytes = MakeBusySong(songSeconds);
    MidiSong song;
    ReadMidiFile(bytes.data(), bytes.size(), &song, nullptr);
    const double scheduler = best("midi/scheduler");  // microseconds
    if (scheduler > 0 && !song.events.empty())
        std::printf("The scheduler's own cost: %.1f ns per event (%zu events, %.0f us for the whole song)\n",
                    scheduler * 1e3 / double(song.events.size()), song.events.size(), scheduler);
    std::remove(songPath.c_str());
    std::remove(ourWav.c_str());
    std::remove(peerWav.c_str());
    rmdir(folder.c_str());
    return 0;
}
