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
// Atomic, because any thread of the process may allocate, and constant-initialized, so allocations
// made by static constructors before main find a valid counter.
std::atomic<uint64_t> allocations{0};
}
// malloc(0) may return null, which would read as a failure here, so a request for zero bytes asks
// for one. The memory comes from malloc, so each operator delete below has to end in free.
void* operator new(size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// A device that has played every buffer the moment it gets it.
class InstantDevice final : public WaveOutDevice {
public:
    explicit InstantDevice(WaveOutListener* listener) : listener(listener) {}
    // Reports completion before returning, so no playing time enters the measurement and the next
    // completion is already waiting when the benchmark loop looks for it. The sample data is not
    // read.
    void Submit(const char*, DWORD) override { listener->Played(); }
    // Nothing to hand back: Submit leaves no buffer outstanding.
    void Reset() override {}

private:
    WaveOutListener* listener;
};

class InstantDriver final : public WaveOutDriver {
public:
    const char* Name() const override { return "instant"; }
    UINT NumDevices() override { return 1; }
    void GetCaps(WAVEOUTCAPS* caps) override {
        // The twelve low bits are the standard wave formats: 11025, 22050 and 44100 Hz, each in
        // mono and stereo, at 8 and 16 bits.
        caps->dwFormats = 0xFFF;
        caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    }
    // Accepts whatever format it is asked for and hands ownership of the device to the caller; the
    // listener is only borrowed and must outlive the device.
    UINT Open(const WAVEFORMATEX&, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) override {
        *device = std::make_unique<InstantDevice>(listener);
        return MMSYSERR_NOERROR;
    }
};

// One source encoding, with the fields as the WAV header stores them: tag 1 is PCM and 7 mu-law,
// and bits is the stored size, so mu-law has 8 although it expands to 16.
struct Format {
    const char* name;
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};
constexpr Format formats[] = {
    {"u8_22050_mono", 1, 1, 22050, 8},
    {"s16_44100_stereo", 1, 2, 44100, 16},
    {"mulaw_22050_mono", 7, 1, 22050, 8},
};

// A linear congruential generator that relies on 32-bit wraparound. The same seed gives the same
// bytes, so runs are repeatable and the mixer and its peers can be fed equal data. The top byte is
// taken because the low bits of such a generator repeat after short periods. Seed 0 starts at x =
// 1, and its first byte is 60.
std::vector<unsigned char> Noise(size_t n, unsigned seed) {
    std::vector<unsigned char> b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = uint8_t(x >> 24);
    }
    return b;
}

// Builds a canonical 44-byte header, 12 bytes of RIFF, 24 of format and 8 of data header, followed
// by the samples. The RIFF size leaves out its own first 8 bytes, hence 36 plus the data. For
// 16-bit stereo at 44100 Hz align is 4 and the byte rate 176400. No pad byte is written, so the
// data size should be even, as it is for the two-second sounds made here.
std::vector<unsigned char> WavFile(const Format& f, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> out;
    out.reserve(44 + data.size());
    auto le16 = [&](uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
    auto le32 = [&](uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); };
    auto id = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(s[i]));
    };
    uint32_t align = f.channels * f.bits / 8;
    id("RIFF"), le32(uint32_t(36 + data.size())), id("WAVE");
    id("fmt "), le32(16), le16(f.tag), le16(f.channels), le32(f.rate), le32(f.rate * align), le16(align), le16(f.bits);
    id("data"), le32(uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Source samples one output buffer takes from each channel, for a format on its own output.
uint32_t SamplesPerBuffer(const Format& f) {
    jAudio probe;
    probe.trackInfo->samplesPerSec = f.rate;
    probe.trackInfo->channels = int16_t(f.channels);
    probe.trackInfo->bitsPerSample = int16_t(f.bits);
    uint32_t outRate = std::max(f.rate, jWaveMix::PrefRate);
    uint32_t r = outRate / f.rate * (f.channels < 2 ? 2 : 1);
    uint32_t bytes = probe.TimeToBytes(uint32_t(jWaveMix::BufferTime), 0, 0) * r * (f.bits == 16 ? 1 : 2);
    bytes = (bytes + 15) & ~15u;
    return bytes / 2 / r;
}

// Sums for one benchmark name and channel count. The library may call a benchmark function several
// times, for calibration and repetitions, so each call adds to them, and the report divides by
// buffers.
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
    SetWaveOutDriver(std::make_unique<InstantDriver>());
    std::vector<std::vector<unsigned char>> files;
    std::vector<std::unique_ptr<jAudioWAV>> sounds;
    // Two seconds of sound per file, with a different seed for each channel: 44100 bytes for 8-bit
    // mono at 22050 Hz, 352800 for 16-bit stereo at 44100 Hz.
    for (int i = 0; i < count; ++i) files.push_back(WavFile(f, Noise(size_t(f.rate) * f.channels * f.bits / 8 * 2, unsigned(i))));
    for (int i = 0; i < count; ++i) {
        sounds.push_back(std::make_unique<jAudioWAV>());
        sounds.back()->Open(files[size_t(i)].data(), long(files[size_t(i)].size()));
        if (!sounds.back()->PlayAudio(0, 0)) {
            state.SkipWithError("sound did not play");
            return 0;
        }
    }
    // Two bytes per sample, then one sample per channel: a stereo buffer of 22064 bytes holds 5516
    // frames.
    const uint32_t outputFrames = jAudioWAV::AudioMixer->bufferBytes / 2 / uint32_t(jAudioWAV::AudioMixer->channels);
    MSG m;
    // Up to eight buffers are mixed untimed, so that first-use work falls outside both the timing
    // and the allocation count that starts after it.
    for (int warm = 0; warm < 8; ++warm)
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    uint64_t before = allocations.load();
    uint64_t mixed = 0;
    for (auto _ : state) {
        // PeekMessage returns at once on an empty queue, where GetMessage would block forever.
        // With this device an empty queue means that no further buffer is coming.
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
    // Length of the sound mixed, not time spent: 8 buffers of 5516 frames at 44100 Hz are about
    // 1.0006 seconds.
    t.outputSeconds += double(mixed) * outputFrames / double(jAudioWAV::AudioMixer->samplesPerSec);

    for (auto& s : sounds) s->StopAudio();
    for (auto& s : sounds) s->Close();
    sounds.clear();
    // Leftover completions are discarded, not dispatched, because the mixer they were meant for is
    // gone; left in the queue, they would reach the next benchmark's loop.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    SetWaveOutDriver(nullptr);
    return outputFrames;
}

// Items are source samples over all channels, the same count that Sdl and Memcpy report, so the
// throughput figures compare directly.
void Ours(benchmark::State& state, const Format& f, const std::string& name) {
    RunMixer(state, f, name);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * SamplesPerBuffer(f));
}

// ITU-T G.711 expansion, the decoding step SDL needs before it can mix mu-law.
std::array<int16_t, 256> MuLawTable() {
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int u = ~i & 0xFF;
        int v = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
        t[size_t(i)] = int16_t((u & 0x80) ? 0x84 - v : v - 0x84);
    }
    return t;
}

// Mixes in the source's own channel count, with no widening to stereo. 8-bit PCM stays 8-bit,
// while mu-law is expanded to 16 bits for each channel inside the timed loop, since the mixer's
// time includes that step too.
void Sdl(benchmark::State& state, const Format& f, const std::string&) {
    const int count = int(state.range(0));
    const uint32_t perBuffer = SamplesPerBuffer(f);
    const bool muLaw = f.tag == 7;
    const SDL_AudioFormat format = f.bits == 16 || muLaw ? AUDIO_S16LSB : AUDIO_U8;
    const uint32_t bytes = perBuffer * (format == AUDIO_U8 ? 1 : 2);
    std::vector<std::vector<unsigned char>> sources;
    for (int i = 0; i < count; ++i) sources.push_back(Noise(perBuffer * f.bits / 8, unsigned(i)));
    std::vector<unsigned char> out(bytes), decoded(bytes);
    static const auto table = MuLawTable();
    for (auto _ : state) {
        // Silence is 0x80 in unsigned 8-bit samples and 0 in signed ones; starting from anything
        // else would offset the whole mix.
        std::memset(out.data(), format == AUDIO_U8 ? 0x80 : 0, bytes);
        for (auto& src : sources) {
            const unsigned char* from = src.data();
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

// Copies a full output buffer for each channel. A stereo 16-bit sample takes 2 output bytes, a
// mono one 4 because it is written to both sides.
void Memcpy(benchmark::State& state, const Format& f, const std::string&) {
    const int count = int(state.range(0));
    const uint32_t perBuffer = SamplesPerBuffer(f);
    const uint32_t outBytes = perBuffer * 2 * (f.channels < 2 ? 2 : 1);  // 16-bit stereo output
    std::vector<unsigned char> from(outBytes, 1), to(outBytes);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            std::memcpy(to.data(), from.data(), outBytes);
            // Inside the channel loop, so the compiler cannot merge the identical copies into one.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count * perBuffer);
}

// Rate conversion: 16-bit mono sounds at 22050 and 11025 Hz on a 44100 Hz stereo output, one
// output buffer (125 ms) per iteration and channel. Ours converts each channel band-limited
// (libsoxr) as it mixes, or, as the historical setting, replicates samples; the peer converts
// the same samples with SDL_AudioStream and then mixes them with SDL_MixAudioFormat.
constexpr Format from22050 = {"s16_22050_mono", 1, 1, 22050, 16};
constexpr Format from11025 = {"s16_11025_mono", 1, 1, 11025, 16};
constexpr uint32_t convertedRate = 44100;
// Rounded up to whole frames: 125 ms at 44100 Hz is 5512.5, so 5513. The 125 has to follow
// jWaveMix::BufferTime for the peer to convert as much sound as the mixer.
constexpr uint32_t convertedFrames = (125 * convertedRate + 999) / 1000;

// The settings are static and take effect when the device opens, so they are set before RunMixer
// and put back after it. With PrefRate left at 44100, the 22050 Hz mono formats would get r = 4
// instead of 2 in SamplesPerBuffer. Items are output frames here, as in SdlConverting.
void OursConverting(benchmark::State& state, const Format& f, const std::string& name, bool replicate) {
    jWaveMix::PrefRate = convertedRate;
    jWaveMix::Replicate = replicate;
    const uint32_t frames = RunMixer(state, f, name);
    jWaveMix::PrefRate = 22050;
    jWaveMix::Replicate = false;
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * frames);
}

void SdlConverting(benchmark::State& state, const Format& f) {
    const int count = int(state.range(0));
    const uint32_t outBytes = convertedFrames * 4;
    // The added frame covers the truncation: 5513 output frames need 2756.5 source frames at 22050
    // Hz, and 2757 are put in each time, so input does not fall behind what is taken out.
    const uint32_t sourceFrames = uint32_t(uint64_t(convertedFrames) * f.rate / convertedRate) + 1;
    std::vector<std::vector<unsigned char>> sources;
    for (int i = 0; i < count; ++i) sources.push_back(Noise(sourceFrames * 2, unsigned(i)));
    std::vector<unsigned char> out(outBytes), converted(outBytes * 2);
    std::vector<SDL_AudioStream*> streams;
    for (int i = 0; i < count; ++i) {
        streams.push_back(SDL_NewAudioStream(AUDIO_S16LSB, 1, int(f.rate), AUDIO_S16LSB, 2, int(convertedRate)));
        // Primed, so that every Get below finds a whole buffer.
        SDL_AudioStreamPut(streams.back(), sources[size_t(i)].data(), int(sourceFrames * 2));
    }
    for (auto _ : state) {
        std::memset(out.data(), 0, outBytes);
        for (int i = 0; i < count; ++i) {
            SDL_AudioStreamPut(streams[size_t(i)], sources[size_t(i)].data(), int(sourceFrames * 2));
            const int got = SDL_AudioStreamGet(streams[size_t(i)], converted.data(), int(outBytes));
            // The result is a byte count, negative on an error; cast to unsigned without this
            // test, an error would become a huge length.
            if (got > 0) SDL_MixAudioFormat(out.data(), converted.data(), AUDIO_S16LSB, uint32_t(got), SDL_MIX_MAXVOLUME);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    for (SDL_AudioStream* s : streams) SDL_FreeAudioStream(s);
    state.SetItemsProcessed(int64_t(state.iterations()) * count * convertedFrames);
}

// The lambdas run long after this function has returned, so they copy the names and hold pointers
// only to namespace-scope constants. The name given to RunMixer must equal the registered one,
// because main looks up times and totals by the same key.
void RegisterConversion() {
    for (const Format* f : {&from22050, &from11025}) {
        const std::string base = std::string("convert/") + f->name + "/";
        const std::string ours = base + "ours", replicated = base + "replicated";
        benchmark::RegisterBenchmark(ours.c_str(), [f, ours](benchmark::State& s) { OursConverting(s, *f, ours, false); })
            ->Arg(1)
            ->Arg(16);
        benchmark::RegisterBenchmark(replicated.c_str(), [f, replicated](benchmark::State& s) {
            OursConverting(s, *f, replicated, true);
        })->Arg(1)->Arg(16);
        benchmark::RegisterBenchmark((base + "sdl_stream").c_str(), [f](benchmark::State& s) { SdlConverting(s, *f); })->Arg(1)->Arg(16);
    }
}

void Register() {
    for (const Format& f : formats) {
        // The first entry's explicit pair fixes the element type for the other two, which is why
        // the three functions share one signature, including a name that only Ours uses.
        for (const auto& entry : {std::pair{"ours", &Ours}, {"sdl", &Sdl}, {"memcpy", &Memcpy}}) {
            auto fn = entry.second;  // a plain variable: clang 14 cannot capture structured bindings
            std::string name = std::string("mix/") + f.name + "/" + entry.first;
            // f may be captured by reference because it refers to an element of the formats array,
            // which lives as long as the program; fn and name are loop locals and must be copied.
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
    // Compares the 23 characters of the flag's name only, so a value given by the user is kept and
    // the default of three is not added.
    for (int i = 1; i < argc; ++i) repetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    char threeRuns[] = "--benchmark_repetitions=3";
    if (!repetitions) args.push_back(threeRuns);
    int n = int(args.size());
    // Ends the array as argv ends, with a null that n, taken just before, does not count.
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    Register();
    RegisterConversion();
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nMixing, per channel: SDL_MixAudioFormat time / ours (target >= 1.5), memcpy time / ours\n");
    bool met = true;
    for (const Format& f : formats)
        for (int count : {1, 4, 16}) {
            auto at = [&](const char* kind) {
                // Uses find, not the index operator, so a benchmark left out by a filter reads as
                // 0 and adds no entry to the map.
                auto found = collector.best.find(std::string("mix/") + f.name + "/" + kind + "/" + std::to_string(count));
                return found == collector.best.end() ? 0.0 : found->second;
            };
            double ours = at("ours"), sdl = at("sdl"), copy = at("memcpy");
            // Without a time for the mixer there is nothing to divide by, so the row is left out.
            // A missing peer gives a ratio of 0, which counts as a missed target below.
            if (ours <= 0) continue;
            std::printf("  %-18s %2d channel%s  vs SDL %5.2f   vs memcpy %5.2f\n", f.name, count, count > 1 ? "s" : " ",
                        sdl / ours, copy / ours);
            met &= sdl / ours >= 1.5;
        }
    std::printf("\nConverting 16-bit mono to 44100 Hz stereo, per output buffer: SDL_AudioStream time / ours\n");
    for (const Format* f : {&from22050, &from11025})
        for (int count : {1, 16}) {
            const std::string base = std::string("convert/") + f->name + "/";
            auto at = [&](const std::string& kind) {
                auto found = collector.best.find(base + kind + "/" + std::to_string(count));
                return found == collector.best.end() ? 0.0 : found->second;
            };
            const double ours = at("ours");
            if (ours <= 0) continue;
            std::printf("  %-15s %2d channel%s  band-limited vs SDL_AudioStream %5.2f   replicated (historical) %5.2f\n", f->name,
                        count, count > 1 ? "s" : " ", at("sdl_stream") / ours, at("replicated") / ours);
            if (count != 16) continue;
            const auto totals = MixTotals().find(base + "ours/16");
            if (totals == MixTotals().end() || totals->second.buffers == 0) continue;
            // Seconds of sound in one buffer, the time available for mixing it. The share is the
            // mixing time over this: 625000 ns for a buffer of 0.125 s would be 0.5 %.
            const double bufferSeconds = totals->second.outputSeconds / double(totals->second.buffers);
            std::printf("  16 converted channels at 44100 Hz stereo: %.3f %% of one core (target < 1 %%)\n",
                        100.0 * ours * 1e-9 / bufferSeconds);
        }
    for (const auto& [name, t] : MixTotals()) {
        if (name.find("s16_44100_stereo/ours/16") == std::string::npos || t.outputSeconds <= 0) continue;
        // Cuts the name just after the channel count. The search does not stop at the format's
        // "/s16", since the slash there is followed by an s. A name with no recorded time gives 0.
        double perBuffer = collector.best.count(name.substr(0, name.find("/16") + 3))
                               ? collector.best[name.substr(0, name.find("/16") + 3)]
                               : 0;
        double bufferSeconds = t.outputSeconds / double(t.buffers);
        std::printf("16 channels of 44100 Hz stereo: %.3f %% of one core (target < 2 %%)\n",
                    100.0 * perBuffer * 1e-9 / bufferSeconds);
    }
    uint64_t buffers = 0, allocated = 0;
    // Sums every mixer run, the rate-converting ones included.
    for (const auto& [name, t] : MixTotals()) buffers += t.buffers, allocated += t.allocations;
    std::printf("Allocations per mixed buffer: %.4f (%llu in %llu buffers)\n", buffers ? double(allocated) / double(buffers) : 0.0,
                static_cast<unsigned long long>(allocated), static_cast<unsigned long long>(buffers));
    // The verdict covers only the 1.5 ratio to SDL in the first table; the exit code is 0 either
    // way.
    std::printf("Per-channel target %s\n", met ? "met" : "NOT met");
    benchmark::Shutdown();
    return 0;
}
