// The demo's music and the MIDI file writer (see tune.h).
#include "tune.h"

namespace {
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    // MIDI files store their fixed-size numbers with the highest byte first, unlike the
    // little-endian BMP and WAVE files.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
}  // namespace

// Splits the value into groups of 7 bits, lowest first, then writes them highest first, with bit 7
// set on all but the last. 480 gives groups 0x60 and 3, written as 0x83 0x60.
void AppendMidiNumber(std::vector<uint8_t>& out, uint32_t value) {
    // Five groups hold 35 bits, enough for any 32-bit value.
    uint8_t groups[5];
    int n = 0;
    // The body runs at least once, so zero still gives its one byte.
    do {
        groups[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value && n < 5);
    while (n > 1) out.push_back(uint8_t(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

// Every event must begin with a delta time, even 0. Clearing it afterwards makes events added
// without a Wait between them fall on the same tick, as the notes of a chord do.
void SmfTrack::PutDelta() {
    AppendMidiNumber(bytes, delta);
    delta = 0;
}

SmfTrack& SmfTrack::Message(uint8_t status, uint8_t data1, uint8_t data2) {
    PutDelta();
    bytes.push_back(status);
    bytes.push_back(data1);
    // The mask matches 0xC0-0xDF, the two kinds of message with a single data byte; a second one
    // would be read as the start of the next delta time.
    if ((status & 0xE0) != 0xC0) bytes.push_back(data2);
    return *this;
}

SmfTrack& SmfTrack::Tempo(uint32_t micros) {
    // Three bytes, highest first: 500000 becomes 07 A1 20. Bits above the 24th are dropped.
    return Meta(0x51, {uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)});
}

SmfTrack& SmfTrack::Meta(uint8_t type, const std::vector<uint8_t>& data) {
    PutDelta();
    bytes.push_back(0xFF);
    bytes.push_back(type);
    AppendMidiNumber(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

// The data goes in as given and the length counts just that, so a closing F7 has to be part of the
// data.
SmfTrack& SmfTrack::SysEx(const std::vector<uint8_t>& data) {
    PutDelta();
    bytes.push_back(0xF0);
    AppendMidiNumber(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

SmfTrack& SmfTrack::Raw(const std::vector<uint8_t>& data, bool withDelta) {
    // Without the delta, the ticks waited so far stay pending and go to the next event that writes
    // one.
    if (withDelta) PutDelta();
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

// Only the bytes of a track are stored: ticks still pending are lost and no end marker is added,
// so End must have been called on each track first.
std::vector<uint8_t> SmfFile(uint16_t format, uint16_t division, const std::vector<SmfTrack>& tracks) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    out.push_back(uint8_t(format >> 8));
    out.push_back(uint8_t(format));
    out.push_back(uint8_t(tracks.size() >> 8));
    out.push_back(uint8_t(tracks.size()));
    out.push_back(uint8_t(division >> 8));
    out.push_back(uint8_t(division));
    for (const SmfTrack& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBE32(out, uint32_t(t.bytes.size()));
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

namespace {

// Ticks per quarter note, the division given to SmfFile; it divides evenly into the eighths (240)
// and sixteenths (120) used below.
constexpr uint16_t kQuarter = 480;
// Channels count from 0, so 9 is General MIDI's channel 10, where keys select drums instead of
// pitches.
constexpr int kPiano = 0, kBass = 1, kDrums = 9;

// A chord per bar: root and the notes above it.
struct Chord {
    // MIDI key numbers, 60 being middle C.
    int root;
    int third;
    int fifth;
};

}  // namespace

std::vector<uint8_t> MakeDemoTune() {
    // C, A minor, F, G: one bar each at 120 beats per minute, the last bar a little slower.
    const Chord chords[] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    SmfTrack conductor, piano, bass, drums;
    // The tempo track holds no notes; in a format 1 file it times all the others. Three bars at
    // 0.5 s a beat and one at 0.56 s make 8.24 s.
    conductor.Tempo(500000).Wait(3 * 4 * kQuarter).Tempo(560000).Wait(4 * kQuarter).End();

    piano.Program(kPiano, 4).Control(kPiano, 7, 100);  // electric piano
    for (const Chord& c : chords) {
        // Eighth-note arpeggio up and down.
        const int pattern[] = {c.root, c.third, c.fifth, c.root + 12, c.fifth + 12, c.root + 12, c.fifth, c.third};
        // Sounding and silent ticks add up to 240, so eight notes fill the bar's 1920 ticks. Every
        // track must reach the same total to stay in step.
        for (int key : pattern) piano.NoteOn(kPiano, key, 84).Wait(kQuarter / 2 - 20).NoteOff(kPiano, key).Wait(20);
    }
    piano.End();

    bass.Program(kBass, 33).Control(kBass, 7, 110);  // finger bass
    for (const Chord& c : chords)
        for (int beat = 0; beat < 4; ++beat) {
            // Two octaves below the chord, with the fifth on the third beat: 36, 36, 43, 36 for C.
            const int key = (beat == 2 ? c.fifth : c.root) - 24;
            bass.NoteOn(kBass, key, 96).Wait(kQuarter - 40).NoteOff(kBass, key).Wait(40);
        }
    bass.End();

    for (int bar = 0; bar < 4; ++bar)
        for (int eighth = 0; eighth < 8; ++eighth) {
            if (eighth % 4 == 0) drums.NoteOn(kDrums, 36, 100);  // kick on 1 and 3
            if (eighth % 4 == 2) drums.NoteOn(kDrums, 38, 90);   // snare on 2 and 4
            drums.NoteOn(kDrums, 42, eighth % 2 ? 50 : 70);       // closed hi-hat
            // One wait serves all drums struck on this eighth, so their note-offs below share a
            // tick.
            drums.Wait(kQuarter / 2);
            drums.NoteOff(kDrums, 42);
            if (eighth % 4 == 0) drums.NoteOff(kDrums, 36);
            if (eighth % 4 == 2) drums.NoteOff(kDrums, 38);
        }
    drums.End();
    return SmfFile(1, kQuarter, {conductor, piano, bass, drums});
}

// Rounds up to whole bars of two seconds: 5 seconds give 3 bars, which last 6.
std::vector<uint8_t> MakeBusySong(int seconds) {
    // 120 beats per minute: two beats a second.
    const int bars = (seconds * 2 + 3) / 4;
    const Chord chords[] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 55, 59}, {50, 53, 57}};
    SmfTrack conductor, piano, bass, strings, arp, lead, brass, drums;
    conductor.Tempo(500000).Wait(uint32_t(bars) * 4 * kQuarter).End();
    piano.Program(0, 0);
    bass.Program(1, 33);
    strings.Program(2, 48).Control(2, 91, 80);
    arp.Program(3, 11);
    lead.Program(4, 73);
    brass.Program(5, 61);
    // A fixed seed gives the same notes at every call, so measurements can be compared.
    unsigned noise = 12345;
    // The multiplication wraps, as unsigned arithmetic may; the result comes from the higher bits,
    // since the low ones of such a generator repeat quickly.
    auto next = [&noise] { return noise = noise * 1103515245u + 12345u, (noise >> 16) & 0x7FFF; };
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = chords[bar % 6];
        // Each track keeps its own pending ticks, so the parts can be written one after another
        // and still sound together, provided each advances 480 ticks a beat.
        for (int beat = 0; beat < 4; ++beat) {
            for (int key : {c.root, c.third, c.fifth}) piano.NoteOn(0, key, 70 + int(next() % 30));
            piano.Wait(kQuarter - 30);
            for (int key : {c.root, c.third, c.fifth}) piano.NoteOff(0, key);
            piano.Wait(30);
            for (int half = 0; half < 2; ++half) {
                const int key = (half ? c.fifth : c.root) - 24;
                bass.NoteOn(1, key, 100).Wait(kQuarter / 2 - 10).NoteOff(1, key).Wait(10);
            }
            for (int sixteenth = 0; sixteenth < 4; ++sixteenth) {
                const int key = (sixteenth % 2 ? c.third : c.fifth) + 12 * int(next() % 2);
                arp.NoteOn(3, key, 60 + int(next() % 40)).Wait(kQuarter / 4 - 5).NoteOff(3, key).Wait(5);
                // The second byte is the high part of the bend, with 64 as the centre, so 64-71
                // bends upwards or not at all.
                arp.Message(0xE3, 0, uint8_t(64 + next() % 8));  // a little bend
            }
            const int melody = c.root + 12 + int(next() % 8);
            lead.NoteOn(4, melody, 90).Control(4, 1, int(next() % 64)).Wait(kQuarter - 60).NoteOff(4, melody).Wait(60);
            // Runs on every other beat and therefore advances two beats: 240 ticks sounding and
            // 720 silent.
            if (beat % 2 == 0) brass.NoteOn(5, c.root + 12, 80).Wait(kQuarter / 2).NoteOff(5, c.root + 12).Wait(kQuarter * 3 / 2);
            for (int eighth = 0; eighth < 2; ++eighth) {
                if (eighth == 0) drums.NoteOn(9, beat % 2 ? 38 : 36, 100);
                drums.NoteOn(9, 42, 60).Wait(kQuarter / 2).NoteOff(9, 42);
                if (eighth == 0) drums.NoteOff(9, beat % 2 ? 38 : 36);
            }
        }
        // The strings hold one chord through the bar, so they are written once, outside the beat
        // loop, and advance 1910 + 10 ticks.
        for (int key : {c.root - 12, c.third - 12, c.fifth - 12}) strings.NoteOn(2, key, 60);
        strings.Control(2, 11, 100).Wait(4 * kQuarter - 10);
        for (int key : {c.root - 12, c.third - 12, c.fifth - 12}) strings.NoteOff(2, key);
        strings.Wait(10);
    }
    // The conductor is left out because it has already been ended above.
    for (SmfTrack* t : {&piano, &bass, &strings, &arp, &lead, &brass, &drums}) t->End();
    return SmfFile(1, kQuarter, {conductor, piano, bass, strings, arp, lead, brass, drums});
}
