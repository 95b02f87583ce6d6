// Mixing throughput: the wave mixer mixing 1, 4 and 16 channels one output buffer at a time,
// through the real path (stream buffers, the message loop, a device that takes every buffer at
// once), next to SDL_MixAudioFormat over the same source samples (the peer) and a memcpy of
// the output per channel (the limit). Each iteration handles the same source samples in all
// three, so the ratios are ratios of times. At the end: the ratios, the share of one core a
// 16-channel 44100 Hz stereo mix takes, and the allocations made per mixed buffer.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "best_times.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "platform/wave_out.h"
#include "platform/window.h"

// Every allocation of the process is counted, to show that mixing makes none.
namespace {
// Atomic because the replaced operators serve every thread of the process. It has a constant
// initializer, so allocations made before main are counted correctly too.
std::atomic<uint64_t> allocations{0};
}
// malloc(0) may return null, which operator new must not report as success, so a request for 0
// bytes becomes one for 1.
void* operator new(size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the scalar form, which does the counting, so an array allocation adds one and not
// two.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// The delete forms are replaced together with the new forms, since memory from malloc has to go
// back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// A device that has played every buffer the moment it gets it.
class InstantDevice final : public WaveOutDevice {
public:
    explicit InstantDevice(WaveOutListener* listener) : listener(listener) {}
    // Reports completion from inside Submit, before the caller gets control back. No time passes
    // in playback, so a run is limited by the mixing and not by the sound's duration.
    void Submit(const char*, DWORD) override { listener->Played(); }
    void Reset() override {}

private:
    WaveOutListener* listener;
};

class InstantDriver final : public WaveOutDriver {
public:
    const char* Name() const override { return "instant"; }
    UINT NumDevices() override { return 1; }
    void GetCaps(WAVEOUTCAPS* caps) override {
        caps->dwFormats = 0xFFF;
        caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    }
    // Takes any format without looking at it, and hands over the device before it reports success.
    UINT Open(const WAVEFORMATEX&, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) override {
        *device = std::make_unique<InstantDevice>(listener);
        return MMSYSERR_NOERROR;
    }
};

// One source format. The tag is the WAVE format tag, 1 for PCM and 7 for mu-law; rate is in frames
// per second, and bits is the size of one stored sample, so mu-law has 8.
struct Format {
    const char* name;
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};
// Register's callbacks keep references to these elements, so the array must have static lifetime.
constexpr Format formats[] = {
    {"u8_22050_mono", 1, 1, 22050, 8},
    {"s16_44100_stereo", 1, 2, 44100, 16},
    {"mulaw_22050_mono", 7, 1, 22050, 8},
};

// Repeatable noise: equal seeds give equal bytes, and each channel passes its index as the seed to
// get its own data. The top byte of x is used because the low bits of a generator modulo 2^32
// repeat after short periods.
std::vector<unsigned char> Noise(size_t n, unsigned seed) {
    std::vector<unsigned char> b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = uint8_t(x >> 24);
    }
    return b;
}

// Builds a canonical WAV image in memory: 12 bytes of RIFF header, 24 of fmt chunk and 8 of data
// chunk header make the 44 reserved. No pad byte is written, so the data must have an even length,
// as RunMixer's two seconds of sound do.
std::vector<unsigned char> WavFile(const Format& f, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> out;
    out.reserve(44 + data.size());
    auto le16 = [&](uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
    auto le32 = [&](uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); };
    auto id = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(s[i]));
    };
    uint32_t align = f.channels * f.bits / 8;
    // The RIFF size counts what follows its own field, which is the 44 header bytes less the first
    // 8, plus the data. The comma operator runs left to right, and that fixes the order of the
    // fields.
    id("RIFF"), le32(uint32_t(36 + data.size())), id("WAVE");
    id("fmt "), le32(16), le16(f.tag), le16(f.channels), le32(f.rate), le32(f.rate * align), le16(align), le16(f.bits);
    id("data"), le32(uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Source samples one output buffer takes from each channel, for a format on its own output.
uint32_t SamplesPerBuffer(const Format& f) {
    // A bare jAudio given the source format, so that the library's own TimeToBytes does the
    // rounding from time to bytes.
    jAudio probe;
    probe.trackInfo->samplesPerSec = f.rate;
    probe.trackInfo->channels = int16_t(f.channels);
    probe.trackInfo->bitsPerSample = int16_t(f.bits);
    uint32_t outRate = std::max(f.rate, jWaveMix::PrefRate);
    // Output samples made from one source sample: the rate ratio, doubled when mono becomes
    // stereo. The integer division needs a source rate that divides the output rate, as those in
    // formats do at the default PrefRate.
    uint32_t r = outRate / f.rate * (f.channels < 2 ? 2 : 1);
    uint32_t bytes = probe.TimeToBytes(uint32_t(jWaveMix::BufferTime), 0, 0) * r * (f.bits == 16 ? 1 : 2);
    // Rounds up to the multiple of 16 that the mixer's bufferBytes keeps.
    bytes = (bytes + 15) & ~15u;
    // Back from output bytes to source samples, counting left and right separately. With r = 2,
    // 11040 bytes are 5520 output samples of 16 bits and so 2760 source samples.
    return bytes / 2 / r;
}

// Sums over all calls under one name. The library may call a benchmark several times, to find an
// iteration count and for repetitions, so RunMixer adds to these and does not assign.
struct Totals {
    uint64_t buffers = 0;
    uint64_t allocations = 0;
    double outputSeconds = 0;  // of sound mixed
};
std::map<std::string, Totals>& MixTotals() {
    static std::map<std::string, Totals> totals;
    return totals;
}

// Plays `count` sounds of format `f` through the mixer and mixes one output buffer per
// iteration; the totals of the run go to `name`. Returns the output frames of one buffer.
uint32_t RunMixer(benchmark::State& state, const Format& f, const std::string& name) {
    const int count = int(state.range(0));
    // Installed before any sound plays, because playing is what opens the wave device.
    SetWaveOutDriver(std::make_unique<InstantDriver>());
    std::vector<std::vector<unsigned char>> files;
    std::vector<std::unique_ptr<jAudioWAV>> sounds;
    // Two seconds of noise for each sound: 44100 bytes for 22050 Hz 8-bit mono, 352800 for 44100
    // Hz 16-bit stereo.
    for (int i = 0; i < count; ++i) files.push_back(WavFile(f, Noise(size_t(f.rate) * f.channels * f.bits / 8 * 2, unsigned(i))));
    for (int i = 0; i < count; ++i) {
        sounds.push_back(std::make_unique<jAudioWAV>());
        sounds.back()->Open(files[size_t(i)].data(), long(files[size_t(i)].size()));
        if (!sounds.back()->PlayAudio(0, 0)) {
            state.SkipWithError("sound did not play");
            return 0;
        }
    }
    // Read after PlayAudio, since the output format is settled when the device opens. Samples are
    // 16-bit, so 11040 bytes in two channels are 2760 frames.
    const uint32_t outputFrames = jAudioWAV::AudioMixer->bufferBytes / 2 / uint32_t(jAudioWAV::AudioMixer->channels);
    MSG m;
    // Mixes up to eight buffers ahead of the count, so that what the first buffers set up is not
    // charged to the measured ones.
    for (int warm = 0; warm < 8; ++warm)
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    uint64_t before = allocations.load();
    uint64_t mixed = 0;
    for (auto _ : state) {
        // Each mixed buffer is submitted and completes at once, which should queue the message for
        // the next iteration. An empty queue therefore means the cycle has broken, and waiting
        // would not restart it.
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            state.SkipWithError("the mixer stopped");
            break;
        }
        DispatchMessage(&m);  // one completion: one buffer mixed
        ++mixed;
    }
    Totals& t = MixTotals()[name + "/" + std::to_string(count)];
    t.buffers += mixed;
    t.allocations += allocations.load() - before;
    // Must come before the sounds are destroyed: the mixer is deleted with the last jAudioWAV.
    t.outputSeconds += double(mixed) * outputFrames / double(jAudioWAV::AudioMixer->samplesPerSec);

    for (auto& s : sounds) s->StopAudio();
    for (auto& s : sounds) s->Close();
    sounds.clear();
    // Removes leftover messages without dispatching them, so the next run does not take a
    // completion of this one for its own.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    SetWaveOutDriver(nullptr);
    return outputFrames;
}

void Ours(benchmark::State& state, const Format& f, const std::string& name) {
    RunMixer(state, f, name);
    // Items are source samples over all channels, the same unit as in Sdl and Memcpy, which makes
    // the reported rates comparable.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * SamplesPerBuffer(f));
}

// ITU-T G.711 expansion, the decoding step SDL needs before it can mix mu-law.
std::array<int16_t, 256> MuLawTable() {
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        // Mu-law bytes are stored complemented. Byte 0x80 becomes u = 0x7F: (120 + 132) << 7 is
        // 32256, less the bias of 132 gives 32124. Byte 0x00 gives -32124, and 0xFF gives 0.
        int u = ~i & 0xFF;
        int v = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
        t[size_t(i)] = int16_t((u & 0x80) ? 0x84 - v : v - 0x84);
    }
    return t;
}

// The unnamed last parameter keeps the signature equal to that of Ours, so Register can hold the
// three functions in one list.
void Sdl(benchmark::State& state, const Format& f, const std::string&) {
    const int count = int(state.range(0));
    const uint32_t perBuffer = SamplesPerBuffer(f);
    const bool muLaw = f.tag == 7;
    // SDL mixes in the source's own format, so 8-bit PCM stays 8-bit and is not widened; mu-law
    // has to be expanded to 16 bits first.
    const SDL_AudioFormat format = f.bits == 16 || muLaw ? AUDIO_S16LSB : AUDIO_U8;
    const uint32_t bytes = perBuffer * (format == AUDIO_U8 ? 1 : 2);
    std::vector<std::vector<unsigned char>> sources;
    for (int i = 0; i < count; ++i) sources.push_back(Noise(perBuffer * f.bits / 8, unsigned(i)));
    std::vector<unsigned char> out(bytes), decoded(bytes);
    static const auto table = MuLawTable();
    for (auto _ : state) {
        // Silence is 0x80 in unsigned 8-bit sound and 0 in signed 16-bit. The mix adds to what is
        // there, so each iteration has to start from silence.
        std::memset(out.data(), format == AUDIO_U8 ? 0x80 : 0, bytes);
        for (auto& src : sources) {
            const unsigned char* from = src.data();
            // Decoding is inside the timed loop, because the mixer also starts from the mu-law
            // bytes.
            if (muLaw) {
                auto* d = reinterpret_cast<int16_t*>(decoded.data());
                for (uint32_t i = 0; i < perBuffer; ++i) d[i] = table[src[i]];
                from = decoded.data();
            }
            SDL_MixAudioFormat(out.data(), from, format, bytes, SDL_MIX_MAXVOLUME);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count * perBuffer);
}

void Memcpy(benchmark::State& state, const Format& f, const std::string&) {
    const int count = int(state.range(0));
    const uint32_t perBuffer = SamplesPerBuffer(f);
    // The 16-bit stereo bytes one channel contributes: 2760 mono samples become 2760 * 2 * 2 =
    // 11040 bytes.
    const uint32_t outBytes = perBuffer * 2 * (f.channels < 2 ? 2 : 1);  // 16-bit stereo output
    std::vector<unsigned char> from(outBytes, 1), to(outBytes);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            std::memcpy(to.data(), from.data(), outBytes);
            // Inside the inner loop, so that the compiler cannot merge the identical copies into
            // one.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count * perBuffer);
}

// Resampling: 16-bit mono to a 22050 Hz stereo output, one output buffer per iteration and
// channel. Ours at 8000 Hz goes the fractional path, at 11025 Hz (which divides 22050) the
// integer one; the peers convert the same 8000 Hz samples with SDL_AudioStream or SDL_AudioCVT
// and then mix them with SDL_MixAudioFormat, which is what ours does in one step.
constexpr Format fractional = {"s16_8000_mono", 1, 1, 8000, 16};
constexpr Format integral = {"s16_11025_mono", 1, 1, 11025, 16};
// Has to agree with jWaveMix::PrefRate, or the peers would produce a different amount of sound
// from the mixer.
constexpr uint32_t resampledRate = 22050;
// 125 ms of output, as the mixer's buffer for the first 8000 Hz sound.
constexpr uint32_t resampledFrames = (125 * resampledRate + 999) / 1000;

void OursResampling(benchmark::State& state, const Format& f, const std::string& name) {
    const uint32_t frames = RunMixer(state, f, name);
    // Counts output frames and not source samples, because at a fractional ratio the source frames
    // taken can differ from one buffer to the next.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * frames);
}

void SdlResampling(benchmark::State& state, bool stream) {
    const int count = int(state.range(0));
    const uint32_t outBytes = resampledFrames * 4;
    // Source frames for one output buffer, with one added for the fraction the division drops:
    // 2757 * 8000 / 22050 is 1000.27, so 1001.
    const uint32_t sourceFrames = uint32_t(uint64_t(resampledFrames) * fractional.rate / resampledRate) + 1;
    std::vector<std::vector<unsigned char>> sources;
    for (int i = 0; i < count; ++i) sources.push_back(Noise(sourceFrames * 2, unsigned(i)));
    std::vector<unsigned char> out(outBytes), converted(outBytes * 2);
    std::vector<SDL_AudioStream*> streams;
    SDL_AudioCVT cvt{};
    if (stream) {
        for (int i = 0; i < count; ++i) {
            streams.push_back(SDL_NewAudioStream(AUDIO_S16LSB, 1, int(fractional.rate), AUDIO_S16LSB, 2, int(resampledRate)));
            // Primed, so that every Get below finds a whole buffer.
            SDL_AudioStreamPut(streams.back(), sources[size_t(i)].data(), int(sourceFrames * 2));
        }
    } else if (SDL_BuildAudioCVT(&cvt, AUDIO_S16LSB, 1, int(fractional.rate), AUDIO_S16LSB, 2, int(resampledRate)) < 0) {
        state.SkipWithError("no SDL_AudioCVT");
        return;
    }
    // SDL_ConvertAudio works in place and needs len * len_mult bytes. In stream mode cvt stays
    // zeroed, and the multiplier falls back to 1.
    std::vector<unsigned char> work(size_t(sourceFrames) * 2 * size_t(cvt.len_mult > 0 ? cvt.len_mult : 1));
    for (auto _ : state) {
        std::memset(out.data(), 0, outBytes);
        for (int i = 0; i < count; ++i) {
            const auto& src = sources[size_t(i)];
            int got = 0;
            const unsigned char* mixed = converted.data();
            if (stream) {
                // Each pass puts in 1001 frames and takes out about 1000.27 frames' worth, so the
                // primed reserve does not run down.
                SDL_AudioStreamPut(streams[size_t(i)], src.data(), int(sourceFrames * 2));
                got = SDL_AudioStreamGet(streams[size_t(i)], converted.data(), int(outBytes));
            } else {
                // The conversion overwrites its input, so the source is copied afresh for each
                // channel and iteration.
                std::memcpy(work.data(), src.data(), sourceFrames * 2);
                cvt.buf = work.data();
                cvt.len = int(sourceFrames * 2);
                SDL_ConvertAudio(&cvt);
                got = std::min(cvt.len_cvt, int(outBytes));
                mixed = work.data();
            }
            // The stream returns a negative count on failure, and either converter may deliver
            // less than a full buffer; just the bytes received are mixed.
            if (got > 0) SDL_MixAudioFormat(out.data(), mixed, AUDIO_S16LSB, uint32_t(got), SDL_MIX_MAXVOLUME);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    for (SDL_AudioStream* s : streams) SDL_FreeAudioStream(s);
    state.SetItemsProcessed(int64_t(state.iterations()) * count * resampledFrames);
}

// The names here are also the keys main looks up, once the library has appended the argument, as
// in resample/integer/ours/16. Change them in both places.
void RegisterResampling() {
    struct Entry {
        const char* name;
        std::function<void(benchmark::State&)> run;
    };
    const Entry entries[] = {
        {"resample/fractional/ours", [](benchmark::State& s) { OursResampling(s, fractional, "resample/fractional/ours"); }},
        {"resample/integer/ours", [](benchmark::State& s) { OursResampling(s, integral, "resample/integer/ours"); }},
        {"resample/fractional/sdl_stream", [](benchmark::State& s) { SdlResampling(s, true); }},
        {"resample/fractional/sdl_cvt", [](benchmark::State& s) { SdlResampling(s, false); }},
    };
    for (const Entry& e : entries) benchmark::RegisterBenchmark(e.name, e.run)->Arg(1)->Arg(16);
}

void Register() {
    for (const Format& f : formats) {
        for (const auto& entry : {std::pair{"ours", &Ours}, {"sdl", &Sdl}, {"memcpy", &Memcpy}}) {
            auto fn = entry.second;  // a plain variable: clang 14 cannot capture structured bindings
            std::string name = std::string("mix/") + f.name + "/" + entry.first;
            // The name is captured by value because the string ends with this loop pass, while f
            // refers to the static formats array. The library appends the channel count, giving
            // names such as mix/u8_22050_mono/ours/4.
            benchmark::RegisterBenchmark(name.c_str(), [fn, &f, name](benchmark::State& s) { fn(s, f, name); })
                ->Arg(1)
                ->Arg(4)
                ->Arg(16);
        }
    }
}


}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false;
    // Compares the 23 characters of the option's name, so any value given on the command line is
    // kept and the default of three is not added.
    for (int i = 1; i < argc; ++i) repetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    char threeRuns[] = "--benchmark_repetitions=3";
    if (!repetitions) args.push_back(threeRuns);
    // Taken before the terminating null is appended, since argc does not count it.
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    Register();
    RegisterResampling();
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nMixing, per channel: SDL_MixAudioFormat time / ours (target >= 1.5), memcpy time / ours\n");
    bool met = true;
    for (const Format& f : formats)
        for (int count : {1, 4, 16}) {
            // Gives 0 for a benchmark that did not run, for example because a filter excluded it.
            auto at = [&](const char* kind) {
                auto found = collector.best.find(std::string("mix/") + f.name + "/" + kind + "/" + std::to_string(count));
                return found == collector.best.end() ? 0.0 : found->second;
            };
            double ours = at("ours"), sdl = at("sdl"), copy = at("memcpy");
            // Without a time for the mixer there is no ratio to form; skipping also avoids a
            // division by zero and leaves met as it was.
            if (ours <= 0) continue;
            std::printf("  %-18s %2d channel%s  vs SDL %5.2f   vs memcpy %5.2f\n", f.name, count, count > 1 ? "s" : " ",
                        sdl / ours, copy / ours);
            met &= sdl / ours >= 1.5;
        }
    std::printf("\nResampling 16-bit mono to 22050 Hz stereo, per output buffer: peer time / ours at 8000 Hz\n");
    for (int count : {1, 16}) {
        auto at = [&](const char* kind) {
            auto found = collector.best.find(std::string("resample/") + kind + "/" + std::to_string(count));
            return found == collector.best.end() ? 0.0 : found->second;
        };
        // The divisor for all three columns, including the integer path, where a value below 1
        // means that path is cheaper than the fractional one.
        double ours = at("fractional/ours");
        if (ours <= 0) continue;
        std::printf("  %2d channel%s  integer path (11025 Hz) %5.2f   SDL_AudioStream %5.2f   SDL_AudioCVT %5.2f\n", count,
                    count > 1 ? "s" : " ", at("integer/ours") / ours, at("fractional/sdl_stream") / ours,
                    at("fractional/sdl_cvt") / ours);
    }
    for (const auto& [name, t] : MixTotals()) {
        if (name.find("s16_44100_stereo/ours/16") == std::string::npos || t.outputSeconds <= 0) continue;
        // Looks the key up with count first, because operator[] would insert a missing one.
        double perBuffer = collector.best.count(name.substr(0, name.find("/16") + 3))
                               ? collector.best[name.substr(0, name.find("/16") + 3)]
                               : 0;
        double bufferSeconds = t.outputSeconds / double(t.buffers);
        // Mixing time in nanoseconds over the duration of the sound it produced: 1,000,000 ns for
        // a buffer of 0.125 s would be 0.8 %.
        std::printf("16 channels of 44100 Hz stereo: %.3f %% of one core (target < 2 %%)\n",
                    100.0 * perBuffer * 1e-9 / bufferSeconds);
    }
    uint64_t buffers = 0, allocated = 0;
    // The resampling runs of the mixer are included, since they go through RunMixer as well.
    for (const auto& [name, t] : MixTotals()) buffers += t.buffers, allocated += t.allocations;
    std::printf("Allocations per mixed buffer: %.4f (%llu in %llu buffers)\n", buffers ? double(allocated) / double(buffers) : 0.0,
                static_cast<unsigned long long>(allocated), static_cast<unsigned long long>(buffers));
    // The verdict is just printed; the exit status is 0 either way.
    std::printf("Per-channel target %s\n", met ? "met" : "NOT met");
    benchmark::Shutdown();
    return 0;
}
