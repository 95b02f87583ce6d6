// Test helpers for music: a synthesiser that records what the sequencer sends it and renders a
// plain tone while any note sounds, installed as the MIDI synthesiser while it lives; and the
// song writer of the demo (tune.h) for fixtures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <functional>

#include "platform/midi_synth.h"
#include "platform/types.h"
#include "support/writers/songs.h"

class RecordingSynth {
public:
    struct Sent {
        uint64_t frame;  // frames the synthesiser had rendered when the message came
        uint8_t status, data1, data2;
    };
    struct State;

    // `available` false: the driver says it has no SoundFont, as FluidSynth would.
    explicit RecordingSynth(bool available = true);
    ~RecordingSynth();  // FluidSynth again
    RecordingSynth(const RecordingSynth&) = delete;
    RecordingSynth& operator=(const RecordingSynth&) = delete;

    // Of every synthesiser made while installed, in order.
    const std::vector<Sent>& Messages() const;
    std::vector<Sent> Notes() const;  // note-ons with a velocity only
    int Resets() const;
    int Created() const;
    uint64_t FramesRendered() const;
    void Clear();

    static constexpr int16_t toneLevel = 1000;  // the level of the square wave it renders

private:
    std::shared_ptr<State> state;
};

// A song read from `bytes`; a refusal fails the test, with the reason.
struct MidiSong;
MidiSong ReadSong(const std::vector<uint8_t>& bytes);

// With the virtual clock: dispatches messages while the clock runs on for `milliseconds`, or
// until `done` holds (checked after every message). Returns whether `done` held.
bool RunClock(DWORD milliseconds, const std::function<bool()>& done = {});
