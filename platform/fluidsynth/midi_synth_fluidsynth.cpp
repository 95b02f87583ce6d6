// The MIDI synthesiser on FluidSynth with a General MIDI SoundFont.
// FluidSynth is used without its own audio or MIDI drivers and threads: the sequencer hands
// it messages and asks it for samples, all on the application's thread. Loading the SoundFont
// takes tens of milliseconds, so the last synthesiser let go is kept, reset, for the next
// one asked for with the same SoundFont and rate (music stopped and started again).
// FluidSynth loads a SoundFont's samples in an OpenMP parallel region when it is built with
// OpenMP; the team's threads then spin, waiting for more work that never comes, for a long
// while at every start. The load is asked for on one thread (the same samples, loaded in turn),
// so no team is ever made.
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/debug.h"
#include "platform/internal/read_file.h"
#include "platform/midi_synth.h"

// OpenMP's, when FluidSynth brought it into the process (weak: null when it did not).
extern "C" {
int omp_get_max_threads() __attribute__((weak));
void omp_set_num_threads(int count) __attribute__((weak));
}

namespace {

// Loads the SoundFont with the OpenMP team of this thread cut to one, then puts it back.
int LoadOnOneThread(fluid_synth_t* synth, const char* path) {
    const bool openmp = omp_get_max_threads && omp_set_num_threads;
    const int before = openmp ? omp_get_max_threads() : 0;
    if (openmp) omp_set_num_threads(1);
    const int loaded = fluid_synth_sfload(synth, path, 1);
    if (openmp) omp_set_num_threads(before);
    return loaded;
}

// FluidSynth's own messages are for a developer: they go to the debugger output.
void LogToDebug(int level, const char* message, void*) {
    if (level > FLUID_WARN || !message) return;
    std::string text = "FluidSynth: ";
    text += message;
    OutputDebugString(text.c_str());
}

void QuietFluidSynth() {
    static const bool done = [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, LogToDebug, nullptr);
        return true;
    }();
    (void)done;
}

// A SoundFont is a RIFF form of type "sfbk"; anything else is not worth loading.
bool LooksLikeSoundFont(const char* path, std::string* problem) {
    std::vector<unsigned char> head;
    std::string why;
    if (ReadFileBytes(path, 12, false, &head, &why) != FileRead::Read) {
        *problem = std::string("no SoundFont at ") + path + " (set QUARROW_SOUNDFONT)";
        return false;
    }
    if (head.size() != 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "sfbk", 4) != 0) {
        *problem = std::string(path) + " is not a SoundFont";
        return false;
    }
    return true;
}

// A synthesiser with its settings, the SoundFont it loaded and its rate.
struct Made {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::string font;
    uint32_t rate = 0;

    void Release() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
        *this = Made{};
    }
};

// The one kept for reuse; it goes with the driver.
struct Spare {
    ~Spare() { kept.Release(); }
    Made kept;
};

class FluidSynth final : public MidiSynth {
public:
    FluidSynth(Made made, std::shared_ptr<Spare> spare) : made(std::move(made)), spare(std::move(spare)), synth(this->made.synth) {}
    ~FluidSynth() override {
        if (spare && !spare->kept.synth) {
            fluid_synth_system_reset(synth);
            spare->kept = std::move(made);
        } else {
            made.Release();
        }
    }

    void Send(uint8_t status, uint8_t d1, uint8_t d2) override {
        const int channel = status & 0x0F;
        switch (status & 0xF0) {
            case 0x80: fluid_synth_noteoff(synth, channel, d1); break;
            case 0x90:
                if (d2 == 0)
                    fluid_synth_noteoff(synth, channel, d1);
                else
                    fluid_synth_noteon(synth, channel, d1, d2);
                break;
            case 0xA0: fluid_synth_key_pressure(synth, channel, d1, d2); break;
            case 0xB0: fluid_synth_cc(synth, channel, d1, d2); break;
            case 0xC0: fluid_synth_program_change(synth, channel, d1); break;
            case 0xD0: fluid_synth_channel_pressure(synth, channel, d1); break;
            case 0xE0: fluid_synth_pitch_bend(synth, channel, d1 | d2 << 7); break;
            default: break;
        }
    }

    void Reset() override { fluid_synth_system_reset(synth); }

    bool Sounding() override { return fluid_synth_get_active_voice_count(synth) > 0; }

    void Render(int16_t* out, uint32_t frames) override {
        // Floats without dithering, so that the same song always gives the same samples.
        constexpr uint32_t chunk = 1024;
        float buffer[2 * chunk];
        while (frames > 0) {
            const uint32_t n = std::min(frames, chunk);
            if (fluid_synth_write_float(synth, int(n), buffer, 0, 2, buffer, 1, 2) != FLUID_OK) {
                std::memset(out, 0, size_t(n) * 4);
            } else {
                for (uint32_t i = 0; i < 2 * n; ++i) {
                    float v = buffer[i] * 32768.0f;
                    v = std::min(32767.0f, std::max(-32768.0f, v));
                    out[i] = int16_t(std::lrintf(v));
                }
            }
            out += 2 * n;
            frames -= n;
        }
    }

private:
    Made made;
    std::shared_ptr<Spare> spare;
    fluid_synth_t* synth;
};

class FluidSynthDriver final : public MidiSynthDriver {
public:
    const char* Name() const override { return "fluidsynth"; }

    bool Available(std::string* problem) override {
        std::string why;
        return LooksLikeSoundFont(MidiSoundFont(), problem ? problem : &why);
    }

    int Voices() override { return 256; }  // FluidSynth's default polyphony

    std::unique_ptr<MidiSynth> Create(uint32_t rate, std::string* problem) override {
        std::string why;
        if (!problem) problem = &why;
        const char* path = MidiSoundFont();
        if (!LooksLikeSoundFont(path, problem)) return nullptr;
        if (spare->kept.synth && spare->kept.font == path && spare->kept.rate == rate) {
            Made reused = std::move(spare->kept);
            spare->kept = Made{};
            return std::make_unique<FluidSynth>(std::move(reused), spare);
        }
        spare->kept.Release();  // made for another SoundFont or rate
        QuietFluidSynth();
        fluid_settings_t* settings = new_fluid_settings();
        if (!settings) {
            *problem = "FluidSynth settings cannot be made";
            return nullptr;
        }
        fluid_settings_setnum(settings, "synth.sample-rate", double(rate));
        fluid_settings_setint(settings, "synth.threadsafe-api", 0);  // one thread only
        fluid_synth_t* synth = new_fluid_synth(settings);
        if (!synth) {
            delete_fluid_settings(settings);
            *problem = "FluidSynth cannot start";
            return nullptr;
        }
        if (LoadOnOneThread(synth, path) == FLUID_FAILED) {
            delete_fluid_synth(synth);
            delete_fluid_settings(settings);
            *problem = std::string("FluidSynth cannot load the SoundFont ") + path;
            return nullptr;
        }
        return std::make_unique<FluidSynth>(Made{settings, synth, path, rate}, spare);
    }

private:
    std::shared_ptr<Spare> spare = std::make_shared<Spare>();
};

}  // namespace

std::unique_ptr<MidiSynthDriver> MakeFluidSynthDriver() { return std::make_unique<FluidSynthDriver>(); }
