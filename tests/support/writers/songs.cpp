/*
 * Composes two songs as MIDI tracks, one track per part, and hands them to SmfFile with the
 * conductor track, which carries the tempo, first. A track's time moves on only through its own
 * Wait calls, and nothing else ties the parts together. They stay in step because the waits of
 * each part add up to the same 1920 ticks in every bar. Any change to a note's length therefore
 * needs the opposite change in the wait after it.
 */
#include "support/writers/songs.h"

namespace {

constexpr uint16_t quarter = 480;
constexpr int pianoChannel = 0, bassChannel = 1, drumChannel = 9;

// A chord per bar: root and the notes above it.
struct Chord {
    int root;
    int third;
    int fifth;
};

}  // namespace

std::vector<uint8_t> MakeDemoTune() {
    // C, A minor, F, G: one bar each at 120 beats per minute, the last bar a little slower.
    const Chord chords[] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    SmfTrack conductor, piano, bass, drums;
    // Tempo is in microseconds per quarter note. Three bars of four beats at 0.5 s and one at 0.56
    // s make 6 + 2.24 = 8.24 s.
    conductor.Tempo(500000).Wait(3 * 4 * quarter).Tempo(560000).Wait(4 * quarter).End();

    piano.Program(pianoChannel, 4).Control(pianoChannel, 7, 100);  // electric piano
    for (const Chord& c : chords) {
        // Eighth-note arpeggio up and down.
        const int pattern[] = {c.root, c.third, c.fifth, c.root + 12, c.fifth + 12, c.root + 12, c.fifth, c.third};
        // Each key sounds for 220 ticks and rests for 20, so the eight notes fill 8 * 240 = 1920
        // ticks, one bar.
        for (int key : pattern) piano.NoteOn(pianoChannel, key, 84).Wait(quarter / 2 - 20).NoteOff(pianoChannel, key).Wait(20);
    }
    piano.End();

    bass.Program(bassChannel, 33).Control(bassChannel, 7, 110);  // finger bass
    for (const Chord& c : chords)
        for (int beat = 0; beat < 4; ++beat) {
            // Two octaves below the chord, with the fifth on the third beat: C major gives 36, 36,
            // 43, 36.
            const int key = (beat == 2 ? c.fifth : c.root) - 24;
            bass.NoteOn(bassChannel, key, 96).Wait(quarter - 40).NoteOff(bassChannel, key).Wait(40);
        }
    bass.End();

    for (int bar = 0; bar < 4; ++bar)
        for (int eighth = 0; eighth < 8; ++eighth) {
            if (eighth % 4 == 0) drums.NoteOn(drumChannel, 36, 100);  // kick on 1 and 3
            if (eighth % 4 == 2) drums.NoteOn(drumChannel, 38, 90);   // snare on 2 and 4
            drums.NoteOn(drumChannel, 42, eighth % 2 ? 50 : 70);       // closed hi-hat
            // The notes above start on the same tick, as no wait lies between them. This single
            // wait carries the whole eighth, and the releases below take no time of their own.
            drums.Wait(quarter / 2);
            drums.NoteOff(drumChannel, 42);
            if (eighth % 4 == 0) drums.NoteOff(drumChannel, 36);
            if (eighth % 4 == 2) drums.NoteOff(drumChannel, 38);
        }
    drums.End();
    return SmfFile(1, quarter, {conductor, piano, bass, drums});
}

std::vector<uint8_t> MakeBusySong(int seconds) {
    // 120 beats per minute: two beats a second.
    const int bars = (seconds * 2 + 3) / 4;
    const Chord chords[] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 55, 59}, {50, 53, 57}};
    SmfTrack conductor, piano, bass, strings, arp, lead, brass, drums;
    conductor.Tempo(500000).Wait(uint32_t(bars) * 4 * quarter).End();
    piano.Program(0, 0);
    bass.Program(1, 33);
    strings.Program(2, 48).Control(2, 91, 80);
    arp.Program(3, 11);
    lead.Program(4, 73);
    brass.Program(5, 61);
    unsigned noise = 12345;
    // A linear congruential generator with a fixed start, so the same `seconds` gives the same
    // song each time. Its results lie between 0 and 32767.
    auto next = [&noise] { return noise = noise * 1103515245u + 12345u, (noise >> 16) & 0x7FFF; };
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = chords[bar % 6];
        for (int beat = 0; beat < 4; ++beat) {
            for (int key : {c.root, c.third, c.fifth}) piano.NoteOn(0, key, 70 + int(next() % 30));
            piano.Wait(quarter - 30);
            for (int key : {c.root, c.third, c.fifth}) piano.NoteOff(0, key);
            piano.Wait(30);
            for (int half = 0; half < 2; ++half) {
                const int key = (half ? c.fifth : c.root) - 24;
                bass.NoteOn(1, key, 100).Wait(quarter / 2 - 10).NoteOff(1, key).Wait(10);
            }
            for (int sixteenth = 0; sixteenth < 4; ++sixteenth) {
                const int key = (sixteenth % 2 ? c.third : c.fifth) + 12 * int(next() % 2);
                arp.NoteOn(3, key, 60 + int(next() % 40)).Wait(quarter / 4 - 5).NoteOff(3, key).Wait(5);
                // Pitch bend on channel 3, low byte first. A high byte of 64 is the centre, so 64
                // to 71 leaves the pitch alone or raises it slightly.
                arp.Message(0xE3, 0, uint8_t(64 + next() % 8));  // a little bend
            }
            const int melody = c.root + 12 + int(next() % 8);
            lead.NoteOn(4, melody, 90).Control(4, 1, int(next() % 64)).Wait(quarter - 60).NoteOff(4, melody).Wait(60);
            // Written on every second beat only, so its waits cover two: 240 + 720 = 960 ticks.
            if (beat % 2 == 0) brass.NoteOn(5, c.root + 12, 80).Wait(quarter / 2).NoteOff(5, c.root + 12).Wait(quarter * 3 / 2);
            for (int eighth = 0; eighth < 2; ++eighth) {
                if (eighth == 0) drums.NoteOn(9, beat % 2 ? 38 : 36, 100);
                drums.NoteOn(9, 42, 60).Wait(quarter / 2).NoteOff(9, 42);
                if (eighth == 0) drums.NoteOff(9, beat % 2 ? 38 : 36);
            }
        }
        // The strings hold one chord for the bar, so they stand outside the beat loop and wait
        // 1910 + 10 ticks at once.
        for (int key : {c.root - 12, c.third - 12, c.fifth - 12}) strings.NoteOn(2, key, 60);
        strings.Control(2, 11, 100).Wait(4 * quarter - 10);
        for (int key : {c.root - 12, c.third - 12, c.fifth - 12}) strings.NoteOff(2, key);
        strings.Wait(10);
    }
    for (SmfTrack* t : {&piano, &bass, &strings, &arp, &lead, &brass, &drums}) t->End();
    return SmfFile(1, quarter, {conductor, piano, bass, strings, arp, lead, brass, drums});
}
