/// \file
/// The scheduler between a read MIDI song and a synthesiser: renders the song's samples from any
/// position, handing each channel message to the synthesiser at the sample frame its time falls
/// on. Moving to a position silences the synthesiser and replays the programs, controllers,
/// pitch bends and pressures set before it, so the music goes on as it would have sounded.
#pragma once

#include <cstdint>

#include "platform/midi_file.h"
#include "platform/midi_synth.h"

/// Plays one song on one synthesiser at one sample rate; both must outlive it.
class MidiSequencer {
public:
    /// At the song's start; `rate` in sample frames per second.
    MidiSequencer(const MidiSong& song, MidiSynth& synth, uint32_t rate);

    /// The next frame rendered is the one at `micros` from the start.
    void Locate(uint64_t micros);
    /// Renders `frames` stereo frames; `out` holds 2 x frames samples.
    void Render(int16_t* out, uint32_t frames);
    /// The frame of the song (from the start) that the next Render begins with.
    uint64_t Frame() const { return baseFrame + rendered; }
    /// Channel messages handed to the synthesiser so far.
    uint64_t EventsSent() const { return sent; }
    /// Sample frames per second.
    uint32_t Rate() const { return rate; }
    /// The first frame at or after `micros`.
    uint64_t FrameAt(uint64_t micros) const;
    /// The frame the next message falls on; ~0 when none is left.
    uint64_t NextEventFrame() const;
    /// Moves on `frames` without rendering them, no further than the next message's frame: for
    /// long silences, whose samples would all be 0.
    void Skip(uint64_t frames);

private:
    const MidiSong& song;
    MidiSynth& synth;
    uint32_t rate;
    size_t next = 0;         // the first event not yet sent
    uint64_t baseFrame = 0;  // the frame Locate put us at
    uint64_t rendered = 0;   // frames since
    uint64_t sent = 0;
};
