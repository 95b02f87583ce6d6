// The MIDI file reader over any bytes, and the scheduler over every song it accepts: from the
// start and from the middle, into a synthesiser that only checks what it is given.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/midi_file.h"
#include "platform/midi_sequencer.h"

namespace {
class CheckingSynth final : public MidiSynth {
public:
    void Send(uint8_t status, uint8_t d1, uint8_t d2) override {
        if (status < 0x80 || status > 0xEF || d1 > 0x7F || d2 > 0x7F) std::abort();
    }
    void Reset() override {}
    void Render(int16_t* out, uint32_t frames) override {
        for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = 0;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MidiSong song;
    std::string problem;
    if (!ReadMidiFile(data, size, &song, &problem)) {
        if (problem.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (song.lengthMicros > MidiMaxMicros) std::abort();
    for (size_t i = 1; i < song.events.size(); ++i)
        if (song.events[i].micros < song.events[i - 1].micros || song.events[i].micros > song.lengthMicros) std::abort();
    CheckingSynth synth;
    MidiSequencer sequencer(song, synth, 8000);
    std::vector<int16_t> out(2 * 4096);
    for (uint64_t at : {uint64_t(0), song.lengthMicros / 2}) {
        sequencer.Locate(at);
        sequencer.Render(out.data(), 4096);
    }
    return 0;
}
