// Standard MIDI File reader (see midi_file.h).
#include "platform/midi_file.h"

#include <algorithm>
#include <new>

namespace {

using u128 = unsigned __int128;

// Deltas are at most four bytes (28 bits); a track longer than this in ticks is absurd.
constexpr uint64_t maxTicks = uint64_t(1) << 48;

// Multi-byte numbers in the file are big-endian. Each byte is widened before its shift, since a
// plain int would overflow on a top byte of 0x80 or more. The caller checks that four bytes are
// there.
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A bounded view of one track's bytes.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    bool AtEnd() const { return p >= end; }
    size_t Left() const { return size_t(end - p); }
    // A variable-length quantity of up to four bytes; false if cut off or longer.
    bool Number(uint32_t* value) {
        // Seven bits per byte, highest group first; a set top bit means another byte follows. The
        // bytes 81 48 give 1 << 7 | 0x48 = 200. On failure `*value` is untouched, though `p` has
        // moved.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= end) return false;
            uint8_t b = *p++;
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) {
                *value = v;
                return true;
            }
        }
        return false;
    }
};

// A tempo change as read, in microseconds per quarter note. It has no time yet, because a change
// in one track affects the timing of all of them, so times wait until every track is read.
struct RawTempo {
    uint64_t ticks;
    uint32_t tempo;
};

std::string TrackProblem(size_t track, const char* what) { return "track " + std::to_string(track + 1) + ": " + what; }

// Notes a repair, each kind once per file.
void Warn(std::vector<std::string>& warnings, const char* what) {
    for (const std::string& w : warnings)
        if (w == what) return;
    warnings.emplace_back(what);
}

// Reads one track's events into `events` (times in ticks only) and its tempo changes. What
// cannot be read ends the track where it stands (noted in `warnings`); only a length that no
// song can have refuses the file.
bool ReadTrack(Cursor c, std::vector<MidiEvent>& events, std::vector<RawTempo>& tempos, uint64_t* endTicks,
               std::vector<std::string>& warnings, std::string* problem, size_t track) {
    uint64_t ticks = 0;
    uint8_t running = 0;
    bool statusNext = false;  // a skipped message's data ran into a status byte: no delta before it
    auto endsEarly = [&] {
        Warn(warnings, "a track ends early");
        *endTicks = ticks;
        return true;
    };
    // Data bytes up to the next status byte, which then starts the next event.
    auto skipData = [&] {
        while (!c.AtEnd() && !(*c.p & 0x80)) ++c.p;
        statusNext = true;
    };
    while (!c.AtEnd()) {
        if (!statusNext) {
            uint32_t delta;
            if (!c.Number(&delta)) return endsEarly();
            ticks += delta;
            if (ticks > maxTicks) {
                *problem = TrackProblem(track, "the delta times add up to an impossible length");
                return false;
            }
            if (c.AtEnd()) return endsEarly();
        }
        statusNext = false;
        uint8_t status = *c.p;
        if (status & 0x80) {
            ++c.p;
        } else {
            if (!running) {
                Warn(warnings, "data bytes with no status before them were skipped");
                skipData();
                continue;
            }
            status = running;
        }
        if (status < 0xF0) {
            running = status;
            const int size = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (c.Left() < size_t(size)) return endsEarly();
            uint8_t d1 = c.p[0], d2 = size == 2 ? c.p[1] : 0;
            if (d1 & 0x80 || d2 & 0x80) {
                // A data byte is missing: the message is dropped, the status byte begins the next.
                Warn(warnings, "a channel message that lacks a data byte was dropped");
                c.p += (d1 & 0x80) ? 0 : 1;
                statusNext = true;
                continue;
            }
            c.p += size;
            events.push_back({ticks, 0, status, d1, d2});
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {  // system exclusive: skipped; running status goes on
            uint32_t length;
            if (!c.Number(&length) || length > c.Left()) return endsEarly();
            c.p += length;
            continue;
        }
        if (status != 0xFF) {
            // A system common or real-time message has no place in a file: skipped, with its data.
            Warn(warnings, "system messages that have no place in a track were skipped");
            skipData();
            continue;
        }
        if (c.AtEnd()) return endsEarly();
        const uint8_t type = *c.p++;
        uint32_t length;
        if (!c.Number(&length) || length > c.Left()) return endsEarly();
        const uint8_t* data = c.p;
        c.p += length;
        if (type == 0x2F) break;  // end of track: anything after it is not part of the song
        if (type == 0x51) {
            const uint32_t tempo = length >= 3 ? uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2] : 0;
            if (length != 3 || tempo == 0) {
                Warn(warnings, "a tempo that is not three bytes, or 0, was skipped");
                continue;
            }
            tempos.push_back({ticks, tempo});
        }
    }
    *endTicks = ticks;
    return true;
}

// Exact times, in 128 bits so that no hostile tick count can overflow them. Rounded down.
u128 SmpteMicros(const MidiSong& s, uint64_t ticks) {
    // 29 stands for 30 frames at 1000/1001 speed (29.97 per second).
    const bool drop = s.framesPerSecond == 29;
    // At 25 frames of 40 ticks, 500 ticks are 500 * 1000000 / (25 * 40) = 500000 microseconds. At
    // 29 with 80 ticks, 2400 ticks (30 frames) come to 1001000.
    u128 numerator = u128(ticks) * 1000000u * (drop ? 1001u : 1u);
    u128 denominator = u128(drop ? 30000u : uint32_t(s.framesPerSecond)) * uint32_t(s.ticksPerFrame);
    return denominator ? numerator / denominator : 0;
}

// `scaled` is the time of the tempo change multiplied by the ticks per quarter, kept undivided so
// that rounding does not build up from change to change. With 480 ticks per quarter and a change
// at tick 960 from 500000 to 250000, `scaled` is 480000000, and tick 1440 falls at (480000000 +
// 480 * 250000) / 480 = 1250000.
u128 TickMicros(const MidiSong& s, const MidiTempo& from, uint64_t ticks) {
    if (s.ticksPerQuarter == 0 || ticks < from.ticks) return 0;
    return (u128(from.scaled) + u128(ticks - from.ticks) * from.microsPerQuarter) / s.ticksPerQuarter;
}

}  // namespace

uint64_t MidiSong::MicrosAt(uint64_t t) const {
    if (smpte) return uint64_t(std::min<u128>(SmpteMicros(*this, t), ~uint64_t(0)));
    if (tempos.empty()) return 0;
    // Finds the first change after `t`; the one before it is in force, including a change exactly
    // at `t`.
    auto after = std::upper_bound(tempos.begin(), tempos.end(), t, [](uint64_t v, const MidiTempo& e) { return v < e.ticks; });
    return uint64_t(std::min<u128>(TickMicros(*this, after == tempos.begin() ? tempos.front() : *(after - 1), t), ~uint64_t(0)));
}

uint32_t MidiSong::TempoAt(uint64_t micros) const {
    // The default tempo, 120 beats per minute, so a caller may divide by the result.
    if (smpte || tempos.empty()) return 500000;
    uint32_t tempo = tempos.front().microsPerQuarter;
    for (const MidiTempo& e : tempos) {
        if (e.scaled / ticksPerQuarter > micros) break;
        tempo = e.microsPerQuarter;
    }
    return tempo;
}

bool ReadMidiFile(const uint8_t* data, size_t size, MidiSong* song, std::string* problem) {
    std::string why;
    if (!problem) problem = &why;
    *song = MidiSong{};
    if (!data || size < 14 || BE32(data) != 0x4D546864) {  // "MThd"
        *problem = "not a MIDI file (no MThd header)";
        return false;
    }
    const uint32_t headerLength = BE32(data + 4);
    if (headerLength < 6 || headerLength > size - 8) {
        *problem = "the header's length does not fit the file";
        return false;
    }
    MidiSong s;
    s.format = BE16(data + 8);
    s.trackCount = BE16(data + 10);
    const uint16_t division = BE16(data + 12);
    if (s.format > 1) {
        *problem = "format " + std::to_string(s.format) + " (only formats 0 and 1 play)";
        return false;
    }
    if (s.trackCount == 0) {
        *problem = "no tracks";
        return false;
    }
    if (division & 0x8000) {
        s.smpte = true;
        s.framesPerSecond = -int(int8_t(division >> 8));
        s.ticksPerFrame = division & 0xFF;
        if ((s.framesPerSecond != 24 && s.framesPerSecond != 25 && s.framesPerSecond != 29 && s.framesPerSecond != 30) ||
            s.ticksPerFrame == 0) {
            *problem = "an SMPTE division of " + std::to_string(s.framesPerSecond) + " frames and " +
                       std::to_string(s.ticksPerFrame) + " ticks";
            return false;
        }
    } else {
        s.ticksPerQuarter = division;
        if (division == 0) {
            *problem = "a division of 0 ticks per quarter note";
            return false;
        }
    }

    std::vector<RawTempo> rawTempos;
    size_t at = 8 + size_t(headerLength);
    size_t found = 0;
    try {
        while (found < s.trackCount) {
            if (size - at < 8) {
                // Fewer tracks than the header counts: those there play.
                if (found > 0) Warn(s.warnings, "the file holds fewer tracks than its header says");
                break;
            }
            const uint32_t type = BE32(data + at);
            uint32_t length = BE32(data + at + 4);
            at += 8;
            if (length > size - at) {
                if (type != 0x4D54726B) break;  // a chunk of another kind cut off at the end
                Warn(s.warnings, "a track runs past the end of the file");
                length = uint32_t(size - at);
            }
            if (type == 0x4D54726B) {  // "MTrk"; other chunks are skipped
                uint64_t end = 0;
                if (!ReadTrack(Cursor{data + at, data + at + length}, s.events, rawTempos, &end, s.warnings, problem, found))
                    return false;
                s.lengthTicks = std::max(s.lengthTicks, end);
                ++found;
            }
            at += length;
        }
        if (found == 0) {
            *problem = "no track in the file";
            return false;
        }

        // The tempo map: changes in time order, the later track winning at the same tick.
        if (!s.smpte) {
            std::stable_sort(rawTempos.begin(), rawTempos.end(),
                             [](const RawTempo& a, const RawTempo& b) { return a.ticks < b.ticks; });
            s.tempos.push_back({0, 0, 500000});
            for (const RawTempo& r : rawTempos) {
                MidiTempo& last = s.tempos.back();
                if (r.ticks == last.ticks) {
                    last.microsPerQuarter = r.tempo;
                    continue;
                }
                u128 scaled = u128(last.scaled) + u128(r.ticks - last.ticks) * last.microsPerQuarter;
                if (scaled / s.ticksPerQuarter > MidiMaxMicros) break;  // past any length the song may have
                s.tempos.push_back({r.ticks, uint64_t(scaled), r.tempo});
            }
        }
        // Length first: it bounds every event time, so no later product can overflow.
        const u128 length = s.smpte ? SmpteMicros(s, s.lengthTicks) : TickMicros(s, s.tempos.back(), s.lengthTicks);
        if (length > MidiMaxMicros) {
            *problem = "the song is longer than a day (a delta time or tempo must be wrong)";
            return false;
        }
        s.lengthMicros = uint64_t(length);
        std::stable_sort(s.events.begin(), s.events.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.ticks < b.ticks; });
        size_t tempo = 0;
        for (MidiEvent& e : s.events) {
            if (s.smpte) {
                e.micros = uint64_t(SmpteMicros(s, e.ticks));
                continue;
            }
            while (tempo + 1 < s.tempos.size() && s.tempos[tempo + 1].ticks <= e.ticks) ++tempo;
            e.micros = uint64_t(TickMicros(s, s.tempos[tempo], e.ticks));
        }
    } catch (const std::bad_alloc&) {
        *problem = "out of memory";
        return false;
    }
    *song = std::move(s);
    return true;
}
