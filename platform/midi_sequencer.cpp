// The MIDI scheduler (see midi_sequencer.h).
#include "platform/midi_sequencer.h"

#include <algorithm>

namespace {
using u128 = unsigned __int128;
// The frame a time falls on: the first frame that starts at or after it.
uint64_t FrameOf(uint64_t micros, uint32_t rate) { return uint64_t((u128(micros) * rate + 999999) / 1000000); }
}  // namespace

MidiSequencer::MidiSequencer(const MidiSong& song, MidiSynth& synth, uint32_t rate)
    : song(song), synth(synth), rate(rate ? rate : 1) {}

uint64_t MidiSequencer::FrameAt(uint64_t micros) const { return FrameOf(micros, rate); }

void MidiSequencer::Locate(uint64_t micros) {
    synth.Reset();
    const auto& events = song.events;
    next = size_t(std::lower_bound(events.begin(), events.end(), micros,
                                   [](const MidiEvent& e, uint64_t t) { return e.micros < t; }) -
                  events.begin());
    // Notes before the position are not restarted; the state they play with is.
    for (size_t i = 0; i < next; ++i) {
        const uint8_t kind = events[i].status & 0xF0;
        if (kind == 0xB0 || kind == 0xC0 || kind == 0xD0 || kind == 0xE0)
            synth.Send(events[i].status, events[i].data1, events[i].data2);
    }
    baseFrame = FrameOf(micros, rate);
    rendered = 0;
}

uint64_t MidiSequencer::NextEventFrame() const {
    return next < song.events.size() ? FrameOf(song.events[next].micros, rate) : ~uint64_t(0);
}

void MidiSequencer::Skip(uint64_t frames) {
    const uint64_t now = baseFrame + rendered;
    const uint64_t event = NextEventFrame();
    rendered += std::min(frames, event > now ? event - now : 0);
}

void MidiSequencer::Render(int16_t* out, uint32_t frames) {
    const auto& events = song.events;
    const size_t count = events.size();
    while (frames > 0) {
        const uint64_t now = baseFrame + rendered;
        // Everything due at or before this frame sounds from it on.
        while (next < count && FrameOf(events[next].micros, rate) <= now) {
            const MidiEvent& e = events[next++];
            synth.Send(e.status, e.data1, e.data2);
            ++sent;
        }
        uint64_t run = frames;
        if (next < count) run = std::min<uint64_t>(run, FrameOf(events[next].micros, rate) - now);
        synth.Render(out, uint32_t(run));
        out += 2 * run;
        rendered += run;
        frames -= uint32_t(run);
    }
}
