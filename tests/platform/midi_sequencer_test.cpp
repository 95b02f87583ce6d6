// The MIDI scheduler: messages reach the synthesiser on the frame their time falls on, however
// the rendering is cut into pieces; moving replays the state set before, never the notes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/midi_file.h"
#include "platform/midi_sequencer.h"
#include "support/midi_support.h"

namespace {

TEST(MidiSequencer, MessagesLandOnTheirFrames) {
    RecordingSynth recorder;
    SmfTrack t;
    // 480 ticks a beat at 0.5 s: tick 1 is at 1041.67 us, frame 45.9 at 44100 Hz.
    t.Wait(1).NoteOn(0, 60, 100).Wait(479).NoteOff(0, 60).Tempo(250000).Wait(480).NoteOn(0, 61, 100).Wait(1).End();
    MidiSong song = ReadSong(SmfFile(0, 480, {t}));
    auto synth = CurrentMidiSynthDriver()->Create(44100, nullptr);
    ASSERT_TRUE(synth);
    for (uint32_t piece : {1u, 7u, 1000u, 40000u}) {
        recorder.Clear();
        MidiSequencer sequencer(song, *synth, 44100);
        sequencer.Locate(0);
        const uint64_t base = recorder.FramesRendered();
        std::vector<int16_t> out(2 * piece);
        while (sequencer.Frame() < 40000) sequencer.Render(out.data(), piece);
        const auto& sent = recorder.Messages();
        ASSERT_EQ(sent.size(), 3u) << piece;
        EXPECT_EQ(sent[0].frame - base, 46u) << piece;      // ceil(1041 us x 44100)
        EXPECT_EQ(sent[1].frame - base, 22050u) << piece;   // 0.5 s
        EXPECT_EQ(sent[2].frame - base, 33075u) << piece;   // then 0.25 s a beat
        EXPECT_EQ(sent[2].status, 0x90);
        EXPECT_EQ(sequencer.EventsSent(), 3u);
    }
}

TEST(MidiSequencer, LocateReplaysStateButNotNotes) {
    RecordingSynth recorder;
    SmfTrack t;
    t.Program(2, 40).Control(2, 7, 90).NoteOn(2, 60, 100).Wait(96).Message(0xE2, 0, 80).Message(0xD2, 33).Message(0xA2, 60, 5)
        .Wait(96).NoteOff(2, 60).NoteOn(2, 64, 100).Wait(96).End();
    MidiSong song = ReadSong(SmfFile(0, 96, {t}));  // a beat a half second
    auto synth = CurrentMidiSynthDriver()->Create(22050, nullptr);
    MidiSequencer sequencer(song, *synth, 22050);
    const int resetsBefore = recorder.Resets();
    sequencer.Locate(750000);  // between the pressure and the second note
    EXPECT_EQ(recorder.Resets(), resetsBefore + 1);
    std::vector<uint8_t> replayed;
    for (const auto& s : recorder.Messages()) replayed.push_back(s.status);
    EXPECT_EQ(replayed, (std::vector<uint8_t>{0xC2, 0xB2, 0xE2, 0xD2}));
    EXPECT_EQ(sequencer.Frame(), 16538u);  // ceil(0.75 x 22050)

    recorder.Clear();
    std::vector<int16_t> out(2 * 20000);
    sequencer.Render(out.data(), 20000);
    ASSERT_EQ(recorder.Messages().size(), 2u);
    EXPECT_EQ(recorder.Messages()[1].data1, 64);
    // The note at 1 s sounds 0.25 s after the position.
    const uint64_t start = recorder.FramesRendered() - 20000;
    EXPECT_EQ(recorder.Messages()[1].frame - start, 22050u - 16538u);
}

TEST(MidiSequencer, TheRecordedToneSoundsOnlyWithNotes) {
    RecordingSynth recorder;
    SmfTrack t;
    t.Wait(96).NoteOn(0, 60, 100).Wait(96).NoteOff(0, 60).Wait(96).End();
    MidiSong song = ReadSong(SmfFile(0, 96, {t}));
    auto synth = CurrentMidiSynthDriver()->Create(1000, nullptr);
    MidiSequencer sequencer(song, *synth, 1000);
    sequencer.Locate(0);
    std::vector<int16_t> out(2 * 1500);
    sequencer.Render(out.data(), 1500);
    EXPECT_EQ(out[2 * 499], 0);
    EXPECT_NE(out[2 * 500], 0);
    EXPECT_NE(out[2 * 999 + 1], 0);
    EXPECT_EQ(out[2 * 1000], 0);
}

}  // namespace

namespace {

// FluidSynth itself: the same song gives the same samples from every new synthesiser, and the
// same music (as loud, not silent) from the one kept for reuse once the first is let go.
TEST(MidiSequencerFluidSynth, TheSameSongSoundsTheSameEveryTime) {
    MidiSynthDriver* driver = CurrentMidiSynthDriver();
    if (!driver->Available(nullptr)) GTEST_SKIP() << "no SoundFont at " << MidiSoundFont();
    MidiSong song = ReadSong(MakeDemoTune());
    auto render = [&](uint64_t from) {
        auto synth = driver->Create(44100, nullptr);
        EXPECT_TRUE(synth);
        std::vector<int16_t> out(2 * 44100);
        if (!synth) return out;
        MidiSequencer sequencer(song, *synth, 44100);
        sequencer.Locate(from);
        sequencer.Render(out.data(), 44100);
        return out;
    };
    auto rms = [](const std::vector<int16_t>& samples) {
        double sum = 0;
        for (int16_t s : samples) sum += double(s) * s;
        return std::sqrt(sum / double(samples.size()));
    };
    const std::vector<int16_t> first = render(0);
    SetMidiSynthDriver(nullptr);  // a new driver: nothing kept
    driver = CurrentMidiSynthDriver();
    EXPECT_EQ(render(0), first);
    const std::vector<int16_t> again = render(0);  // the kept synthesiser, reset
    EXPECT_GT(rms(first), 300.0);
    EXPECT_NEAR(rms(again), rms(first), 0.1 * rms(first));
    int peak = 0;
    // From the middle: the programs set at the start are replayed, so it is not silent either.
    const std::vector<int16_t> middle = render(4000000);
    peak = 0;
    for (int16_t s : middle) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 2000);
}

// Loading a SoundFont leaves no threads behind: FluidSynth's parallel loading, left to itself,
// keeps a team of threads spinning after every start.
TEST(MidiSequencerFluidSynth, MakingASynthesiserLeavesNoThreadsBehind) {
    SetMidiSynthDriver(nullptr);  // a new driver: the SoundFont is loaded again
    MidiSynthDriver* driver = CurrentMidiSynthDriver();
    if (!driver->Available(nullptr)) GTEST_SKIP() << "no SoundFont at " << MidiSoundFont();
    auto threads = [] {
        auto entries = std::filesystem::directory_iterator("/proc/self/task");
        return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
    };
    const auto before = threads();
    auto synth = driver->Create(44100, nullptr);
    ASSERT_TRUE(synth);
    std::vector<int16_t> out(2 * 512);
    synth->Send(0x90, 60, 100);
    synth->Render(out.data(), 512);
    EXPECT_EQ(threads(), before) << "threads were started to load the SoundFont and are still there";
}

}  // namespace
