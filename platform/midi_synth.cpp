// The MIDI synthesiser service: the table of synthesiser drivers this build has, the one in
// use, and the SoundFont setting. The drivers themselves live in their backends.
#include "platform/midi_synth.h"

#include <cstdlib>

#include "platform/internal/midi_synth_drivers.h"

namespace {

std::unique_ptr<MidiSynthDriver> installed;
std::string soundFontSetting;
std::string soundFontChosen;

// A build without a synthesiser still opens music: it stays silent, and says why once.
class NoMidiSynthDriver final : public MidiSynthDriver {
public:
    const char* Name() const override { return "none"; }
    bool Available(std::string* problem) override {
        if (problem) *problem = "this build has no MIDI synthesiser: music stays silent";
        return false;
    }
    int Voices() override { return 0; }
    std::unique_ptr<MidiSynth> Create(uint32_t, std::string* problem) override {
        Available(problem);
        return nullptr;
    }
};

// The synthesiser drivers of this build, the default first. A backend joins with one row.
struct SynthRow {
    const char* name;
    std::unique_ptr<MidiSynthDriver> (*make)();
};
constexpr SynthRow synthTable[] = {
#if QUARROW_BACKEND_FLUIDSYNTH
    {"fluidsynth", MakeFluidSynthDriver},
#endif
    {"none", MakeNoMidiSynthDriver},
};

}  // namespace

std::unique_ptr<MidiSynthDriver> MakeNoMidiSynthDriver() { return std::make_unique<NoMidiSynthDriver>(); }

void SetMidiSynthDriver(std::unique_ptr<MidiSynthDriver> driver) { installed = std::move(driver); }

MidiSynthDriver* CurrentMidiSynthDriver() {
    if (!installed) installed = synthTable[0].make();
    return installed.get();
}

void SetMidiSoundFont(const char* path) { soundFontSetting = path ? path : ""; }

const char* MidiSoundFont() {
    if (!soundFontSetting.empty()) return soundFontSetting.c_str();
    const char* env = std::getenv("QUARROW_SOUNDFONT");
    soundFontChosen = env && *env ? env : DefaultSoundFont;
    return soundFontChosen.c_str();
}
