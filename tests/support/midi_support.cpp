/*
 * Replaces the MIDI synthesiser with one that logs messages and renders a square wave, so that
 * tests can check what was sent and when. RecordingSynth installs a driver, the driver makes
 * recorders on request, and they all write to one shared state, which therefore outlives any
 * single recorder. RunClock pumps messages until a condition holds or the time is up.
 */
#include "support/midi_support.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/midi_file.h"
#include "platform/window.h"

struct RecordingSynth::State {
    bool available = true;
    std::vector<Sent> messages;
    int resets = 0;
    int created = 0;
    uint64_t frames = 0;
};

namespace {

class Recorder final : public MidiSynth {
public:
    explicit Recorder(std::shared_ptr<RecordingSynth::State> state) : state(std::move(state)) {}
    void Send(uint8_t status, uint8_t d1, uint8_t d2) override {
        state->messages.push_back({rendered, status, d1, d2});
        // A note-on with velocity 0 counts as a note-off, as MIDI defines it. The count stops at
        // 0, so a stray note-off cannot cancel a later note.
        if ((status & 0xF0) == 0x90 && d2 > 0) ++sounding;
        if (((status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && d2 == 0)) && sounding > 0) --sounding;
    }
    void Reset() override {
        ++state->resets;
        sounding = 0;
    }
    bool Sounding() override { return sounding > 0; }
    void Render(int16_t* out, uint32_t frames) override {
        for (uint32_t i = 0; i < frames; ++i) {
            // The level flips every 50 frames: frames 0 to 49 give -1000, 50 to 99 give 1000.
            // Counting from `rendered` keeps the wave continuous across calls.
            const int16_t v = sounding > 0 ? (((rendered + i) / 50) % 2 ? RecordingSynth::toneLevel : -RecordingSynth::toneLevel) : 0;
            out[2 * i] = out[2 * i + 1] = v;
        }
        rendered += frames;
        // Summed over all recorders, whereas `rendered`, which stamps the messages, starts at 0 in
        // each new one.
        state->frames += frames;
    }

private:
    std::shared_ptr<RecordingSynth::State> state;
    uint64_t rendered = 0;
    int sounding = 0;
};

class RecorderDriver final : public MidiSynthDriver {
public:
    explicit RecorderDriver(std::shared_ptr<RecordingSynth::State> state) : state(std::move(state)) {}
    const char* Name() const override { return "recorder"; }
    bool Available(std::string* problem) override {
        if (!state->available && problem) *problem = "no SoundFont at /nowhere/test.sf2 (set QUARROW_SOUNDFONT)";
        return state->available;
    }
    int Voices() override { return 32; }
    std::unique_ptr<MidiSynth> Create(uint32_t, std::string* problem) override {
        if (!Available(problem)) return nullptr;
        ++state->created;
        return std::make_unique<Recorder>(state);
    }

private:
    std::shared_ptr<RecordingSynth::State> state;
};

}  // namespace

RecordingSynth::RecordingSynth(bool available) : state(std::make_shared<State>()) {
    state->available = available;
    SetMidiSynthDriver(std::make_unique<RecorderDriver>(state));
}

RecordingSynth::~RecordingSynth() { SetMidiSynthDriver(nullptr); }

const std::vector<RecordingSynth::Sent>& RecordingSynth::Messages() const { return state->messages; }

std::vector<RecordingSynth::Sent> RecordingSynth::Notes() const {
    std::vector<Sent> notes;
    for (const Sent& s : state->messages)
        if ((s.status & 0xF0) == 0x90 && s.data2 > 0) notes.push_back(s);
    return notes;
}

int RecordingSynth::Resets() const { return state->resets; }
int RecordingSynth::Created() const { return state->created; }
uint64_t RecordingSynth::FramesRendered() const { return state->frames; }
void RecordingSynth::Clear() { state->messages.clear(); }

bool RunClock(DWORD milliseconds, const std::function<bool()>& done) {
    const DWORD end = timeGetTime() + milliseconds;
    for (;;) {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) return false;
            DispatchMessage(&m);
            if (done && done()) return true;
        }
        if (done && done()) return true;
        // The signed difference stays right when the 32-bit clock wraps: with an end of 0x10 and a
        // time of 0xFFFFFFF8, 24 ms are left.
        const int32_t left = int32_t(end - timeGetTime());
        if (left <= 0) return false;
        WaitMessageTimeout(DWORD(left));
    }
}

MidiSong ReadSong(const std::vector<uint8_t>& bytes) {
    MidiSong song;
    std::string problem;
    // ADD_FAILURE marks the test failed but does not stop it, so the caller still gets a song.
    if (!ReadMidiFile(bytes.data(), bytes.size(), &song, &problem)) ADD_FAILURE() << "refused: " << problem;
    return song;
}
