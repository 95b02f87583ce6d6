/// \file
/// Standard MIDI File reader: formats 0 and 1, tick (PPQN) and SMPTE divisions, running
/// status, tempo maps; system exclusive data is skipped. It reads leniently what players play:
/// a system message that has no place in a track is skipped with its data, running status goes
/// on after a system exclusive message, a channel message that lacks a data byte is dropped, and
/// a track that ends early (or runs past the end of the file) ends there; each kind of repair
/// is noted once in `warnings`. Only a file that cannot be read at all is refused. The result is one list of channel
/// events of all tracks in time order, each with its exact time, and the tempo map. The input
/// is treated as hostile: every length and count is checked against the bytes really there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// One channel message (0x80-0xEF) at its time.
struct MidiEvent {
    uint64_t ticks;   ///< from the start of the song
    uint64_t micros;  ///< the time in microseconds, rounded down
    uint8_t status;   ///< the status byte: message kind in the high nibble, channel in the low
    uint8_t data1;    ///< the first data byte (a note, a controller, a program)
    uint8_t data2;    ///< 0 for the one-byte messages (program change, channel pressure)
};

/// A tempo in effect from `ticks` on (tick divisions only).
struct MidiTempo {
    uint64_t ticks;           ///< where the tempo starts, in ticks from the start
    uint64_t scaled;          ///< the exact time at `ticks`: microseconds x division
    uint32_t microsPerQuarter;  ///< the tempo: microseconds per quarter note
};

/// A whole song as ReadMidiFile gives it.
struct MidiSong {
    uint16_t format = 0;      ///< the file's format: 0 one track, 1 tracks played together
    uint16_t trackCount = 0;  ///< tracks in the file
    bool smpte = false;       ///< the division counts SMPTE frames, not quarter notes
    uint16_t ticksPerQuarter = 0;  ///< tick division
    int framesPerSecond = 0;       ///< SMPTE division: 24, 25, 29 (30 drop frame) or 30
    int ticksPerFrame = 0;         ///< SMPTE division: ticks per frame
    std::vector<MidiEvent> events;  ///< every channel message of every track, in time order
    std::vector<MidiTempo> tempos;  ///< tick divisions: the first entry is at tick 0
    uint64_t lengthTicks = 0;       ///< the end of the longest track
    uint64_t lengthMicros = 0;      ///< rounded down
    std::vector<std::string> warnings;  ///< what was skipped or repaired, each kind once

    /// The exact time of a tick in microseconds (rounded down).
    uint64_t MicrosAt(uint64_t ticks) const;
    /// The song's length in milliseconds (rounded down).
    uint32_t LengthMs() const { return uint32_t(lengthMicros / 1000); }
    /// The tempo in effect at `micros`: microseconds per quarter note (500000 for SMPTE songs).
    uint32_t TempoAt(uint64_t micros) const;
};

/// Songs longer than a day are refused: no music lasts that long, but a wrong delta time or
/// tempo easily makes a file claim weeks (every time would fit 32-bit milliseconds up to 49
/// days).
constexpr uint64_t MidiMaxMicros = 24ull * 3600 * 1000000;

/// Reads a whole file image. On failure returns false and says why in `problem` (one phrase,
/// e.g. "track 2 runs past the end of the file"); `song` is then empty.
bool ReadMidiFile(const uint8_t* data, size_t size, MidiSong* song, std::string* problem);
