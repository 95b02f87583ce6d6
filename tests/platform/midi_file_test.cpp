// The MIDI file reader: times from tempo maps and SMPTE divisions, running status, skipped
// system exclusive data, the order of merged tracks, and hostile files.
#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>
#include <filesystem>
#include <cstdlib>
#include <cstdio>

#include "platform/midi_file.h"
#include "support/midi_support.h"

namespace {

// Also checks that the song stays empty, so a refusal partway through a file leaves no events
// behind. Both checks are non-fatal, so the reason is returned even when one fails.
std::string Problem(const std::vector<uint8_t>& bytes) {
    MidiSong song;
    std::string problem;
    EXPECT_FALSE(ReadMidiFile(bytes.data(), bytes.size(), &song, &problem));
    EXPECT_TRUE(song.events.empty());
    return problem;
}

TEST(MidiFile, TimesFollowTheTempoMapAcrossTracks) {
    // Format 1: the tempo changes in the first track, the notes in the second.
    SmfTrack tempo, notes;
    // At 480 ticks a beat the first 960 ticks last 1 s and the next 480 last 0.25 s. This track
    // ends at tick 1680 and the notes at tick 1900, so the song's length must come from the second
    // track.
    tempo.Tempo(500000).Wait(960).Tempo(250000).Wait(480).Tempo(1000000).Wait(240).End();
    notes.NoteOn(0, 60, 100).Wait(1200).NoteOff(0, 60).Wait(600).NoteOn(0, 62, 90).Wait(100).End();
    MidiSong song = ReadSong(SmfFile(1, 480, {tempo, notes}));

    // The same times worked out by hand from the map, in microseconds.
    auto micros = [](double ticks) {
        // Takes from each segment as many ticks as are left. For 1200 ticks: 960 x 500000 / 480 =
        // 1000000, then 240 x 250000 / 480 = 125000, together 1125000. The last segment is long
        // enough to take whatever remains, and the cast drops the fraction.
        double t = 0;
        const double segments[][2] = {{960, 500000}, {480, 250000}, {1e12, 1000000}};
        for (auto [length, tempo] : segments) {
            double part = std::min(ticks, length);
            t += part * tempo / 480;
            ticks -= part;
            if (ticks <= 0) break;
        }
        return uint64_t(t);
    };
    ASSERT_EQ(song.events.size(), 3u);
    EXPECT_EQ(song.events[0].micros, 0u);
    EXPECT_EQ(song.events[1].micros, micros(1200));  // 1 s + 240 ticks at 0.25 s a beat
    EXPECT_EQ(song.events[2].micros, micros(1800));
    EXPECT_EQ(song.lengthTicks, 1900u);
    EXPECT_EQ(song.lengthMicros, micros(1900));
    EXPECT_EQ(song.LengthMs(), micros(1900) / 1000);
    EXPECT_EQ(song.TempoAt(0), 500000u);
    // TempoAt takes microseconds, not ticks: 1100000 lies between the changes at 1000000 and
    // 1250000. MicrosAt below takes ticks, and is asked for the very tick of the last change.
    EXPECT_EQ(song.TempoAt(1100000), 250000u);
    EXPECT_EQ(song.TempoAt(song.lengthMicros), 1000000u);
    EXPECT_EQ(song.MicrosAt(1440), micros(1440));
}

TEST(MidiFile, SmpteDivisions) {
    // The expected time is ticks / (frames per second x ticks per frame): 2500 / (25 x 40) is 2.5
    // s. The 29 case stands for 30000 / 1001 frames a second, so its 900 ticks are 30 frames and
    // last 1.001 s, not 30 / 29 s.
    struct Case {
        int fps;
        int ticksPerFrame;
        uint32_t ticks;
        uint64_t micros;
    };
    const Case cases[] = {
        {24, 4, 96, 1000000}, {25, 40, 2500, 2500000}, {30, 80, 1200, 500000},
        {29, 30, 900, 1001000},  // 30 frames at 29.97 per second
    };
    for (const Case& c : cases) {
        SmfTrack t;
        t.Tempo(250000).NoteOn(0, 60, 100).Wait(c.ticks).NoteOff(0, 60).End();  // the tempo means nothing here
        // The high byte holds the frame rate negated in two's complement, the low byte the ticks
        // per frame: 25 and 40 give 0xE728. The set top bit tells this from a count of ticks per
        // beat.
        MidiSong song = ReadSong(SmfFile(0, uint16_t(uint8_t(-c.fps) << 8 | c.ticksPerFrame), {t}));
        EXPECT_TRUE(song.smpte);
        EXPECT_EQ(song.framesPerSecond, c.fps);
        EXPECT_EQ(song.lengthMicros, c.micros) << c.fps;
        ASSERT_EQ(song.events.size(), 2u);
        EXPECT_EQ(song.events[1].micros, c.micros);
    }
}

TEST(MidiFile, RunningStatusAndSkippedData) {
    SmfTrack t;
    t.NoteOn(1, 60, 100)
        .Wait(10)
        .Raw({62, 101})  // running status: another note-on
        .Wait(10)
        .SysEx({0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .Wait(5)
        .Raw({0xC2, 7})
        .Wait(5)
        .Raw({9})  // running status after a one-byte message
        .Meta(0x01, {'h', 'i'})
        .Raw({0xE2, 0x00, 0x40})
        .End()
        .Raw({0x90, 1, 2}, false);  // after the end: not part of the song
    MidiSong song = ReadSong(SmfFile(0, 96, {t}));
    struct Want {
        uint64_t ticks;
        uint8_t status, d1, d2;
    };
    // Skipped data still moves the clock: the system exclusive message at tick 20 gives no event,
    // but the program change after it lands on 10 + 10 + 5 = 25. Running status repeats the whole
    // status byte, channel included, and a message with one data byte leaves data2 at 0.
    const Want want[] = {{0, 0x91, 60, 100}, {10, 0x91, 62, 101}, {25, 0xC2, 7, 0}, {30, 0xC2, 9, 0}, {30, 0xE2, 0, 0x40}};
    ASSERT_EQ(song.events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(song.events[i].ticks, want[i].ticks) << i;
        EXPECT_EQ(song.events[i].status, want[i].status) << i;
        EXPECT_EQ(song.events[i].data1, want[i].d1) << i;
        EXPECT_EQ(song.events[i].data2, want[i].d2) << i;
    }
}

TEST(MidiFile, TracksMergeInTimeThenTrackOrder) {
    SmfTrack a, b;
    // The keys number the notes: 1 and 3 at ticks 10 and 20 here, 2 and 4 at ticks 10 and 15 in
    // the other track. Only the tie at tick 10 is settled by track order.
    a.Wait(10).NoteOn(0, 1, 1).Wait(10).NoteOn(0, 3, 1).End();
    b.Wait(10).NoteOn(1, 2, 1).Wait(5).NoteOn(1, 4, 1).End();
    MidiSong song = ReadSong(SmfFile(1, 96, {a, b}));
    std::vector<int> keys;
    for (const MidiEvent& e : song.events) keys.push_back(e.data1);
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(song.lengthTicks, 20u);  // the longer track
}

TEST(MidiFile, OtherChunksAreSkippedAndLongHeadersRead) {
    SmfTrack t;
    t.NoteOn(0, 60, 1).Wait(96).End();
    std::vector<uint8_t> file = SmfFile(0, 96, {t});
    // A header of 8 bytes and an unknown chunk before the track.
    file[7] = 8;
    // The file header takes 14 bytes: name, length and six bytes of data. The first two zeros
    // become its seventh and eighth data bytes; the rest is a chunk named XYZW with two bytes. A
    // reader that assumed six would look for the next chunk two bytes early.
    file.insert(file.begin() + 14, {0, 0, 'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2});
    MidiSong song = ReadSong(file);
    EXPECT_EQ(song.events.size(), 1u);
    // With no tempo event a beat lasts the standard 500000 microseconds, and 96 ticks are one beat
    // here.
    EXPECT_EQ(song.lengthMicros, 500000u);
}

TEST(MidiFile, TenThousandTracksReadQuickly) {
    std::vector<SmfTrack> tracks(10000);
    // The note-ons fall on ticks 0 to 96 and each track ends one tick later, hence the length of
    // 97. About a hundred tracks share each tick, so the order check below has to allow equal
    // neighbours.
    for (size_t i = 0; i < tracks.size(); ++i) tracks[i].Wait(uint32_t(i % 97)).NoteOn(int(i % 16), int(i % 128), 1).Wait(1).End();
    const auto start = std::chrono::steady_clock::now();
    MidiSong song = ReadSong(SmfFile(1, 96, tracks));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(song.events.size(), 10000u);
    EXPECT_EQ(song.lengthTicks, 97u);
    for (size_t i = 1; i < song.events.size(); ++i) ASSERT_LE(song.events[i - 1].ticks, song.events[i].ticks);
}

TEST(MidiFile, WhatCannotBeReadIsRefusedWithAReason) {
    SmfTrack good;
    good.NoteOn(0, 60, 100).Wait(96).End();
    // The largest four-byte delta, 64 times over, comes to about 17 thousand million ticks, more
    // than 32 bits hold.
    SmfTrack huge;
    for (int i = 0; i < 64; ++i) huge.Wait(0x0FFFFFFF).NoteOn(0, 60, 1);
    huge.Tempo(0xFFFFFF).End();
    SmfTrack week;  // one delta of 0x0FFFFFFF ticks at half a second a beat: 16 days
    week.NoteOn(0, 60, 1).Wait(0x0FFFFFFF).NoteOff(0, 60).End();
    // This track has no channel messages, only the slowest tempo that three bytes can give and
    // text events to carry the deltas. The limit must therefore look at the track's length and not
    // just at event times.
    SmfTrack longest;
    longest.Tempo(0xFFFFFF);
    for (int i = 0; i < 40; ++i) longest.Wait(0x0FFFFFFF).Meta(0x01, {});
    longest.End();
    std::vector<uint8_t> noTrackChunk = SmfFile(0, 96, {good});
    noTrackChunk.resize(14);  // the header says one track; the file ends after the header

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* phrase;
    };
    // Each phrase need only occur in the reason. In 0xE610 the high byte stands for 26 frames a
    // second, which is no SMPTE rate; 0xE700 is a valid 25 but with no ticks in a frame, which
    // would mean dividing by zero.
    const Case cases[] = {
        {"empty", {}, "not a MIDI file"},
        {"no header", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "not a MIDI file"},
        {"header past the file", {'M', 'T', 'h', 'd', 0, 0, 1, 0, 0, 0, 0, 1, 0, 96}, "header"},
        {"format 2", SmfFile(2, 96, {good}), "format 2"},
        {"no tracks", SmfFile(0, 96, {}), "no tracks"},
        {"no track chunk", noTrackChunk, "no track"},
        {"division 0", SmfFile(0, 0, {good}), "division of 0"},
        {"bad SMPTE", SmfFile(0, 0xE610, {good}), "SMPTE"},
        {"SMPTE 0 ticks", SmfFile(0, 0xE700, {good}), "SMPTE"},
        {"huge delta times", SmfFile(0, 1, {huge}), "longer than a day"},
        {"longest ticks", SmfFile(0, 1, {longest}), "longer than a day"},
        {"one huge delta", SmfFile(0, 96, {week}), "longer than a day"},
    };
    for (const Case& c : cases) EXPECT_NE(Problem(c.file).find(c.phrase), std::string::npos) << c.what << ": " << Problem(c.file);
}

// Files that break the rules a little play as lenient players play them, each repair noted once.
struct RuleBreaker {
    const char* what;
    std::vector<uint8_t> file;
    size_t events;
    const char* warning;  // null: none
};

std::vector<RuleBreaker> RuleBreakers() {
    SmfTrack good;
    good.NoteOn(0, 60, 100).Wait(96).NoteOff(0, 60).End();
    // Puts the bytes into a single track as they stand, delta times included, so a track can break
    // off or lack a status byte anywhere.
    auto withTrack = [](const std::vector<uint8_t>& bytes) {
        SmfTrack t;
        t.Raw(bytes, false);
        return SmfFile(0, 96, {t});
    };
    std::vector<uint8_t> pastTheEnd = SmfFile(0, 96, {good});
    // Bytes 14 to 17 are the track chunk's name and 18 to 21 its big-endian length, so this raises
    // the lowest byte.
    pastTheEnd[21] += 10;  // the track's stored length
    std::vector<uint8_t> tenThousand = SmfFile(1, 96, {good});
    tenThousand[10] = 10000 >> 8, tenThousand[11] = 10000 & 0xFF;

    // A delta time carries seven bits a byte, the top bit saying that more follow: 0x83, 0x60 is 3
    // x 128 + 96 = 480 ticks. Four bytes are the most allowed, which the five-byte case exceeds.
    // Where a track ends early, the events before the break still count.
    return {
        {"track past the file", pastTheEnd, 2, "a track runs past the end of the file"},
        {"missing tracks", tenThousand, 2, "fewer tracks"},
        {"running status after sysex", withTrack({0, 0x90, 60, 1, 0, 0xF0, 1, 0xF7, 0, 61, 1}), 2, nullptr},
        {"running status with no status", withTrack({0, 60, 100, 0, 0x90, 61, 1}), 1, "no status before them"},
        {"stray system messages", withTrack({0, 0xF8, 0, 0x90, 60, 100, 0, 0xF1, 5, 0, 0x80, 60, 0, 0, 0xF4, 0x90, 62, 1}), 3,
         "system messages that have no place"},
        {"a missing data byte", withTrack({0, 0x90, 60, 0x80, 60, 0, 0, 0x90, 62, 1}), 2, "lacks a data byte"},
        {"cut off message", withTrack({0, 0x90, 60, 1, 0, 0x90, 60}), 1, "ends early"},
        {"cut off delta", withTrack({0, 0x90, 60, 1, 0x81}), 1, "ends early"},
        {"five-byte delta", withTrack({0, 0x90, 60, 1, 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1}), 1, "ends early"},
        {"sysex past the track", withTrack({0, 0x90, 60, 1, 0, 0xF0, 0x7F, 1}), 1, "ends early"},
        {"meta past the track", withTrack({0, 0x90, 60, 1, 0, 0xFF, 0x01, 0x20, 'a'}), 1, "ends early"},
        {"tempo 0", withTrack({0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0x90, 60, 1}), 1, "tempo"},
        {"short tempo", withTrack({0, 0xFF, 0x51, 2, 1, 0, 0, 0x90, 60, 1}), 1, "tempo"},
        {"nothing but an end", withTrack({0, 0xFF, 0x2F, 0}), 0, nullptr},
        {"a long one", withTrack({0, 0x90, 60, 1, 0x83, 0x60, 0xF8, 0, 0x80, 60, 0, 0x81, 0x40, 0x90, 61, 1, 0x60, 61, 0}), 4,
         "system messages"},
    };
}

TEST(MidiFile, RuleBreakingFilesPlayWithOneWarningEach) {
    auto withTrack = [](const std::vector<uint8_t>& bytes) {
        SmfTrack t;
        t.Raw(bytes, false);
        return SmfFile(0, 96, {t});
    };
    const std::vector<RuleBreaker> cases = RuleBreakers();
    for (const RuleBreaker& c : cases) {
        SCOPED_TRACE(c.what);
        MidiSong song;
        std::string problem;
        ASSERT_TRUE(ReadMidiFile(c.file.data(), c.file.size(), &song, &problem)) << problem;
        EXPECT_EQ(song.events.size(), c.events);
        // A null warning means the file must read without complaint. Leaving here keeps the checks
        // below from searching for a null phrase.
        if (!c.warning) {
            EXPECT_TRUE(song.warnings.empty()) << song.warnings.front();
            continue;
        }
        ASSERT_EQ(song.warnings.size(), 1u) << song.warnings.front() << " / " << song.warnings.back();
        EXPECT_NE(song.warnings[0].find(c.warning), std::string::npos) << song.warnings[0];
    }
    // Running status goes on from the channel status before a system exclusive message.
    MidiSong song = ReadSong(withTrack({0, 0x93, 60, 1, 0, 0xF0, 1, 0xF7, 0, 61, 1}));
    ASSERT_EQ(song.events.size(), 2u);
    EXPECT_EQ(song.events[1].status, 0x93);
    EXPECT_EQ(song.events[1].data1, 61);
}

TEST(MidiFile, EveryTruncationIsRefusedOrReadWithAWarning) {
    std::vector<uint8_t> tune = MakeDemoTune();
    // Tries each length from no bytes up to one byte short; the whole tune comes after the loop
    // and must give no warning. A cut file may be accepted or refused, but not silently.
    for (size_t n = 0; n < tune.size(); ++n) {
        MidiSong song;
        std::string problem;
        if (ReadMidiFile(tune.data(), n, &song, &problem))
            EXPECT_FALSE(song.warnings.empty()) << n;  // never read as if it were whole
        else
            EXPECT_FALSE(problem.empty()) << n;
    }
    MidiSong song = ReadSong(tune);
    EXPECT_EQ(song.trackCount, 4);
    EXPECT_GT(song.events.size(), 100u);
    EXPECT_TRUE(song.warnings.empty());
}

// The lengths agree with mido's (a lenient reader of its own) wherever mido reads the file.
TEST(MidiFile, LengthsAgreeWithMido) {
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (std::system((std::string(python) + " -c 'import mido' 2>/dev/null").c_str()) != 0) FAIL() << "python3-mido is needed: ./run deps installs it";
    const auto dir = std::filesystem::temp_directory_path() / ("quarrow-mido-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<RuleBreaker> files = RuleBreakers();
    files.push_back({"the demo tune", MakeDemoTune(), 0, nullptr});
    files.push_back({"a busy song", MakeBusySong(6), 0, nullptr});
    SmfTrack scale, tempi;
    // The notes take 8 x 96 = 768 ticks and the tempo track 777, so the tempo track sets the
    // length: 200, 77 and 500 ticks at 0.4, 0.9 and 0.25 s a beat make about 2.857 s.
    for (int key : {60, 62, 64, 65, 67, 69, 71, 72}) scale.NoteOn(0, key, 100).Wait(96).NoteOff(0, key);
    tempi.Tempo(400000).Wait(200).Tempo(900000).Wait(77).Tempo(250000).Wait(500).End();
    files.push_back({"a scale and a tempo map", SmfFile(1, 96, {scale.End(), tempi}), 0, nullptr});
    size_t compared = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].what);
        const std::string path = (dir / ("f" + std::to_string(i) + ".mid")).string(), out = path + ".len";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(files[i].file.data(), 1, files[i].file.size(), f);
        std::fclose(f);
        const std::string command = std::string(python) + " -c \"import mido,sys; print(mido.MidiFile(sys.argv[1]).length)\" '" +
                                    path + "' > '" + out + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) continue;  // mido refuses it
        double seconds = -1;
        f = std::fopen(out.c_str(), "r");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fscanf(f, "%lf", &seconds), 1);
        std::fclose(f);
        // mido takes a delta of five bytes whole (days long); we end the track there instead.
        if (seconds > 3600) continue;
        MidiSong song;
        std::string problem;
        ASSERT_TRUE(ReadMidiFile(files[i].file.data(), files[i].file.size(), &song, &problem)) << problem;
        EXPECT_NEAR(double(song.lengthMicros) / 1e6, seconds, 0.010);
        ++compared;
    }
    std::filesystem::remove_all(dir);
    // Files that mido refuses or reads as more than an hour long are passed over, so this count
    // keeps the test from succeeding with hardly anything compared.
    EXPECT_GE(compared, 6u);
}

}  // namespace
