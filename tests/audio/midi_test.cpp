// jAudioMIDI on the virtual clock: the device probe, the header from the sequencer, passes and
// loops with their end-of-play messages, pause, seek, stop, volume, failures, a missing
// SoundFont, and a real rendering through FluidSynth into the capture file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "audio/audio_formats.h"
#include "audio/audio_midi.h"
#include "platform/clock.h"
#include "platform/mci.h"
#include "platform/midi_out.h"
#include "platform/midi_synth.h"
#include "platform/capture/wave_capture.h"
#include "platform/internal/midi_synth_drivers.h"
#include "platform/wave_out.h"
#include "platform/window.h"
#include "support/midi_support.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"
#include "support/wave_support.h"

namespace {

constexpr UINT WM_MUSIC_DONE = WM_USER + 21;

// 96 ticks a beat at 0.5 s, then at 0.25 s: 1 s + 0.5 s.
constexpr uint32_t lengthMs = 1500;
// The second note starts at 1000 ms and each pass holds two note-ons, so the tests can tell from
// the number of recorded notes how far playing got.
std::vector<uint8_t> Song() {
    SmfTrack t;
    t.Program(0, 4).NoteOn(0, 60, 100).Wait(192).Tempo(250000).NoteOff(0, 60).NoteOn(0, 64, 100).Wait(192).NoteOff(0, 64).End();
    return SmfFile(0, 96, {t});
}

// The synthesiser, the window and the clock are members, so they outlive the jAudioMIDI objects
// local to each test. A sound destroyed at the end of a test body can still stop its music and
// post its message.
class Midi : public ::testing::Test {
protected:
    void SetUp() override {
        capture = (dir.path() / "music.wav").string();
        SetWaveCapturePath(capture.c_str());
        ASSERT_TRUE(SelectWaveOutBackend("capture"));
        // The output volume is shared by all tests. Full volume on both sides is what the probe
        // test expects to read back.
        midiOutSetVolume(0, 0xFFFFFFFF);
        file = dir.Write("song.mid", Song());
    }
    void TearDown() override {
        FinishWaveCapture();
        SelectWaveOutBackend("none");
    }
    // Runs until the end-of-play message; the time it took.
    DWORD UntilDone(DWORD limit = 30000) {
        const DWORD start = timeGetTime();
        // Counts from the messages already received, so a test may wait more than once. Reaching
        // the limit is not reported here; the callers check the count or the time.
        const size_t before = notify.Count(WM_MUSIC_DONE);
        RunClock(limit, [&] { return notify.Count(WM_MUSIC_DONE) > before; });
        return timeGetTime() - start;
    }

    TempDir dir;
    std::string capture, file;
    RecordingSynth recorder;
    NotifyWindow notify;
    VirtualClockScope clock{1000};
};

TEST_F(Midi, TheProbeFillsTheDeviceFieldsAndLeavesNothingOpen) {
    jAudioMIDI music;
    EXPECT_TRUE(music.HasObjectID("AMID"));
    EXPECT_EQ(music.audioInfo->numDevices, 1);
    EXPECT_NE(music.audioInfo->deviceID, 0);
    EXPECT_EQ(music.audioInfo->samplesPerSec, MOD_SWSYNTH);
    EXPECT_EQ(music.audioInfo->bitsPerSample, -1);  // all 16 channels
    EXPECT_EQ(music.audioInfo->channels, 32);
    EXPECT_EQ(music.audioInfo->flags, 3);
    EXPECT_EQ(music.audioInfo->volumeLeft, 0xFFFF);
    EXPECT_EQ(music.audioInfo->numTracks, 0);
    EXPECT_EQ(music.audioInfo->currentTrack, -1);
    // The probe keeps the device number it used but has closed the device, so the sequencer no
    // longer knows that number.
    EXPECT_EQ(mciSendCommand(MCIDEVICEID(music.audioInfo->deviceID), MCI_STATUS, 0, 0), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(music.deviceOpen, 0);
    EXPECT_EQ(music.PlayAudio(0, 1), 0);  // no file named: nothing, and no report
}

TEST_F(Midi, TheHeaderComesFromTheSequencer) {
    NoticeRecorder notices;
    jAudioMIDI music;
    EXPECT_EQ(music.ReadAudioHeader(0), 0);  // not named yet
    ASSERT_EQ(music.Open(file.c_str()), 1);
    EXPECT_EQ(music.audioInfo->numTracks, 1);
    ASSERT_EQ(music.ReadAudioHeader(0), 1);
    EXPECT_EQ(music.deviceOpen, 1);
    EXPECT_EQ(music.trackInfo->lengthMs, lengthMs);
    EXPECT_EQ(music.trackInfo->lengthBytes, lengthMs);  // the sequencer counts in milliseconds
    EXPECT_EQ(music.trackInfo->samplesPerSec, 120u);     // the tempo at the start
    EXPECT_EQ(music.trackInfo->lengthSamples, MCI_SEQ_DIV_PPQN);
    EXPECT_EQ(music.trackInfo->channels, 0);
    EXPECT_EQ(music.trackInfo->bitsPerSample, 0);
    EXPECT_EQ(music.ReadAudioHeader(0), 1);  // already open
    EXPECT_EQ(music.WriteAudioHeader(nullptr), 0);
    EXPECT_EQ(music.ReadAudio(nullptr, 1), 0);
    EXPECT_EQ(music.WriteAudio(nullptr, 1), 0);
    EXPECT_EQ(notices.count(), 3u);
    EXPECT_NE(notices.last().text.find("Not implemented"), std::string::npos);
    EXPECT_EQ(music.SetTrack(3), 0);
    EXPECT_EQ(music.audioInfo->currentTrack, -1);
}

TEST_F(Midi, TwoPassesThenTheEndOfPlay) {
    jAudioMIDI music;
    music.Open(file.c_str());
    music.NotifyDone(notify.Handle(), WM_MUSIC_DONE, 7);
    ASSERT_EQ(music.PlayAudio(0, 2), 1);
    EXPECT_EQ(music.audioInfo->playing, 1);
    EXPECT_NE(music.window, nullptr);
    const DWORD took = UntilDone();
    EXPECT_NEAR(double(took), 2.0 * lengthMs, 2.0);
    ASSERT_EQ(notify.Count(WM_MUSIC_DONE), 1u);
    EXPECT_EQ(notify.Notes().back().wParam, 7u);
    EXPECT_EQ(notify.Notes().back().lParam, reinterpret_cast<LPARAM>(static_cast<jAudio*>(&music)));
    EXPECT_EQ(music.audioInfo->playing, 0);
    EXPECT_EQ(music.deviceOpen, 0);
    EXPECT_EQ(music.window, nullptr);
    EXPECT_EQ(recorder.Notes().size(), 4u);  // two notes a pass
    RunClock(5000);
    EXPECT_EQ(notify.Count(WM_MUSIC_DONE), 1u);
}

TEST_F(Midi, EndlessUntilStopped) {
    jAudioMIDI music;
    music.Open(file.c_str());
    music.NotifyDone(notify.Handle(), WM_MUSIC_DONE, 0);
    ASSERT_EQ(music.PlayAudio(0, 0), 1);
    RunClock(3 * lengthMs + 700);
    EXPECT_EQ(recorder.Notes().size(), 7u);  // three passes and the first note of the fourth
    EXPECT_EQ(music.audioInfo->playing, 1);
    EXPECT_EQ(music.CurrentPosition(), 700u);
    EXPECT_EQ(notify.Count(WM_MUSIC_DONE), 0u);
    ASSERT_EQ(music.StopAudio(), 1);
    EXPECT_EQ(notify.Count(WM_MUSIC_DONE), 0u);  // posted, not sent
    RunClock(10);
    EXPECT_EQ(notify.Count(WM_MUSIC_DONE), 1u);
    EXPECT_EQ(music.StopAudio(), 0);
    EXPECT_EQ(music.CurrentPosition(), 0u);
}

TEST_F(Midi, SeekPauseAndResume) {
    jAudioMIDI music;
    music.Open(file.c_str());
    music.NotifyDone(notify.Handle(), WM_MUSIC_DONE, 0);
    // Stopped: the start of every pass, whatever the origin.
    EXPECT_EQ(music.SeekAudio(500, 2), 500u);
    EXPECT_EQ(music.startPosition, 500u);
    EXPECT_EQ(music.CurrentPosition(), 0u);
    ASSERT_EQ(music.PlayAudio(0, 2), 1);
    RunClock(200);
    EXPECT_EQ(music.CurrentPosition(), 700u);
    EXPECT_EQ(music.audioInfo->position, 700u);
    ASSERT_EQ(music.PauseAudio(), 1);
    RunClock(1000);
    EXPECT_EQ(music.CurrentPosition(), 700u);
    EXPECT_EQ(music.PlayAudio(0, 2), 1);  // resumes
    EXPECT_EQ(music.audioInfo->paused, 0);
    EXPECT_EQ(music.PlayAudio(0, 2), 0);  // already playing
    // Playing: relative and from the end; the pass goes on and only its end counts.
    EXPECT_EQ(music.SeekAudio(100, 1), 100u);
    EXPECT_EQ(music.CurrentPosition(), 800u);
    EXPECT_EQ(music.SeekAudio(200, 2), 200u);
    EXPECT_EQ(music.CurrentPosition(), lengthMs - 200);
    EXPECT_EQ(music.startPosition, 500u);
    // The rest of this pass, then a whole second pass from 500.
    EXPECT_NEAR(double(UntilDone()), 200.0 + (lengthMs - 500), 2.0);
    EXPECT_EQ(notify.Count(WM_MUSIC_DONE), 1u);
    EXPECT_EQ(music.startPosition, 0u);
}

TEST_F(Midi, ALengthPlaysPartOfTheFile) {
    jAudioMIDI music;
    music.Open(file.c_str());
    music.NotifyDone(notify.Handle(), WM_MUSIC_DONE, 0);
    // Each pass runs from 250 to 750 ms, so three of them take 1500 ms.
    music.SeekAudio(250, 0);
    ASSERT_EQ(music.PlayAudio(500, 3), 1);
    EXPECT_NEAR(double(UntilDone()), 1500.0, 3.0);
    EXPECT_EQ(music.playLength, 500u);
}

TEST_F(Midi, AFailedPlayClosesAndTheNextOpensAgain) {
    jAudioMIDI music;
    music.Open(file.c_str());
    music.SeekAudio(lengthMs + 10, 0);  // past the end: the sequencer refuses the play
    EXPECT_EQ(music.PlayAudio(0, 1), 0);
    EXPECT_EQ(music.deviceOpen, 0);
    EXPECT_EQ(music.window, nullptr);
    EXPECT_EQ(music.audioInfo->playing, 0);
    music.SeekAudio(0, 0);
    EXPECT_EQ(music.PlayAudio(0, 1), 1);
    EXPECT_EQ(music.deviceOpen, 1);
}

TEST_F(Midi, AFailedEndlessPassDoesNotBounceForEver) {
    jAudioMIDI music;
    music.Open(file.c_str());
    music.NotifyDone(notify.Handle(), WM_MUSIC_DONE, 0);
    ASSERT_EQ(music.PlayAudio(0, 0), 1);
    // Stands in for the sequencer reporting a failed pass. Restarting an endless play after a
    // failure could fail again at once, and so on without end; the play therefore stops and sends
    // its end message.
    PostMessage(music.window, MM_MCINOTIFY, MCI_NOTIFY_FAILURE, LPARAM(music.audioInfo->deviceID));
    // Far shorter than a pass, so the end message can come only from the posted failure.
    RunClock(10);
    EXPECT_EQ(music.audioInfo->playing, 0);
    EXPECT_EQ(notify.Count(WM_MUSIC_DONE), 1u);

    // With a count, a failed pass uses one up like any other.
    ASSERT_EQ(music.PlayAudio(0, 2), 1);
    // The device number is 0 here and the failure still counts, so the handler does not depend on
    // lParam.
    PostMessage(music.window, MM_MCINOTIFY, MCI_NOTIFY_FAILURE, 0);
    RunClock(10);
    EXPECT_EQ(music.audioInfo->playing, 1);
    // Two passes were asked for; the failed one is used up and the last is now running.
    EXPECT_EQ(music.loopCount, 1);
    // Other notification codes mean nothing.
    PostMessage(music.window, MM_MCINOTIFY, 0x40, 0);
    RunClock(10);
    EXPECT_EQ(music.loopCount, 1);
}

TEST_F(Midi, VolumeGoesToTheMidiOutput) {
    jAudioMIDI music;
    ASSERT_EQ(music.SetVolume(0x8000, 0x4000), 1);
    EXPECT_EQ(music.audioInfo->volumeLeft, 0x8000);
    DWORD volume = 0;
    midiOutGetVolume(0, &volume);
    // The left side is in the low 16 bits and the right side in the high 16.
    EXPECT_EQ(volume, 0x40008000u);
    music.audioInfo->flags = 1;  // one volume for both sides
    ASSERT_EQ(music.SetVolume(0x8000, 0x4000), 1);
    midiOutGetVolume(0, &volume);
    // With one volume for both sides the two values are averaged, (0x8000 + 0x4000) / 2 = 0x6000,
    // and the high half stays 0.
    EXPECT_EQ(volume, 0x6000u);
    music.audioInfo->flags = 0;
    // Flags of 0 mean a device without volume control, so the call is refused.
    EXPECT_EQ(music.SetVolume(1, 1), 0);
    // The volume outlives this test, so it is put back to full for the next ones.
    midiOutSetVolume(0, 0xFFFFFFFF);
}

TEST_F(Midi, DestroyedWhilePlayingItStopsAndTells) {
    {
        jAudioMIDI music;
        music.Open(file.c_str());
        music.NotifyDone(notify.Handle(), WM_MUSIC_DONE, 0);
        ASSERT_EQ(music.PlayAudio(0, 1), 1);
        RunClock(100);
    }
    // The destructor only posts the message, so the queue has to run before it can be counted.
    RunClock(10);
    EXPECT_EQ(notify.Count(WM_MUSIC_DONE), 1u);
    // And one opened by ReadAudioHeader alone is closed too.
    MCIDEVICEID id;
    {
        jAudioMIDI music;
        music.Open(file.c_str());
        ASSERT_EQ(music.ReadAudioHeader(0), 1);
        // Copied out because the object is gone when the number is checked below.
        id = MCIDEVICEID(music.audioInfo->deviceID);
    }
    EXPECT_EQ(mciSendCommand(id, MCI_STATUS, 0, 0), MCIERR_INVALID_DEVICE_ID);
}

// The format table opens music with its header read: a file it cannot play gives no sound and
// one report naming the file and why.
TEST_F(Midi, TheFormatTableSaysWhyAFileCannotPlay) {
    std::unique_ptr<jAudio> good(OpenAudio(file.c_str()));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->trackInfo->lengthMs, lengthMs);
    SmfTrack cut;
    cut.NoteOn(0, 60, 100).Raw({0x10, 0x90}, false);
    const std::string broken = dir.Write("format2.mid", SmfFile(2, 96, {cut}));
    const std::string missing = (dir.path() / "missing.mid").string();
    NoticeRecorder notices;
    EXPECT_EQ(OpenAudio(broken.c_str()), nullptr);
    EXPECT_EQ(OpenAudio(missing.c_str()), nullptr);
    ASSERT_EQ(notices.count(), 2u);
    EXPECT_NE(notices.notices()[0].text.find("File type error:" + broken + ": format 2"), std::string::npos)
        << notices.notices()[0].text;
    EXPECT_NE(notices.notices()[1].text.find("File open error:" + missing), std::string::npos);

    // A track cut off in its last event plays, with one warning saying so, however often it plays.
    const std::string early = dir.Write("cut.mid", SmfFile(0, 96, {cut}));
    notices.clear();
    std::unique_ptr<jAudio> music(OpenAudio(early.c_str()));
    ASSERT_NE(music, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(music->PlayAudio(0, 1), 1);
        music->StopAudio();
    }
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_EQ(notices.last().text, "File type error:" + early + ": a track ends early");
    EXPECT_EQ(notices.last().icon, UINT(MB_ICONEXCLAMATION));
}

// A song of no length (a track with nothing but its end) plays as silence and ends at once.
TEST_F(Midi, ASongOfNoLengthPlaysAndEndsAtOnce) {
    SmfTrack empty;
    empty.End();
    const std::string silent = dir.Write("silent.mid", SmfFile(0, 96, {empty}));
    NoticeRecorder notices;
    jAudioMIDI music;
    music.Open(silent.c_str());
    music.NotifyDone(notify.Handle(), WM_MUSIC_DONE, 0);
    ASSERT_EQ(music.PlayAudio(0, 1), 1);
    EXPECT_EQ(music.trackInfo->lengthMs, 0u);
    EXPECT_LE(UntilDone(), 1u);
    EXPECT_EQ(notify.Count(WM_MUSIC_DONE), 1u);
    EXPECT_EQ(music.audioInfo->playing, 0);
    EXPECT_EQ(notices.count(), 0u);
}

TEST(MidiWithoutSoundFont, AClearErrorOnceAndNoCrash) {
    // A synthesiser that is not available: the probe finds no device and every play fails.
    RecordingSynth recorder(false);
    NoticeRecorder notices;
    jAudioMIDI music;
    EXPECT_EQ(music.audioInfo->numDevices, 0);
    music.Open("/nowhere/song.mid");
    EXPECT_EQ(music.PlayAudio(0, 1), 0);
    // The second attempt fails like the first but adds no further report, so a game that keeps
    // asking for music shows one message.
    EXPECT_EQ(music.PlayAudio(0, 1), 0);
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_EQ(notices.last().caption, "Object ID AMID");
    EXPECT_NE(notices.last().text.find("File open error:no SoundFont at /nowhere/test.sf2"), std::string::npos)
        << notices.last().text;
}

TEST(MidiWithoutSoundFont, TheRealSynthesiserSaysWhatIsMissing) {
    if (std::string(CurrentMidiSynthDriver()->Name()) != "fluidsynth")
        GTEST_SKIP() << "this build's synthesiser is " << CurrentMidiSynthDriver()->Name() << ", not FluidSynth";
    SetMidiSoundFont("/nowhere/missing.sf2");
    NoticeRecorder notices;
    {
        jAudioMIDI music;
        EXPECT_EQ(music.audioInfo->numDevices, 0);
        music.Open("/nowhere/song.mid");
        EXPECT_EQ(music.PlayAudio(0, 1), 0);
    }
    SetMidiSoundFont(nullptr);
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_NE(notices.last().text.find("/nowhere/missing.sf2"), std::string::npos);
}

// A build without any synthesiser: music opens, stays silent, and says why once.
TEST(MidiWithoutSynthesiser, SilentWithOneNoticeAndNoDevice) {
    SetMidiSynthDriver(MakeNoMidiSynthDriver());
    NoticeRecorder notices;
    const UINT devices = midiOutGetNumDevs();
    {
        jAudioMIDI music;
        EXPECT_EQ(music.audioInfo->numDevices, 0);
        music.Open("/nowhere/song.mid");
        EXPECT_EQ(music.PlayAudio(0, 1), 0);
        EXPECT_EQ(music.PlayAudio(0, 1), 0);
    }
    SetMidiSynthDriver(nullptr);
    EXPECT_EQ(devices, 0u) << "a driver that cannot make a synthesiser offers no MIDI device";
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_NE(notices.last().text.find("no MIDI synthesiser"), std::string::npos) << notices.last().text;
}

// The real thing: FluidSynth with the General MIDI SoundFont into the capture file, on the
// virtual clock.
class MidiFluidSynth : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CurrentMidiSynthDriver()->Available(nullptr)) GTEST_SKIP() << "no SoundFont at " << MidiSoundFont();
        capture = (dir.path() / "music.wav").string();
        SetWaveCapturePath(capture.c_str());
        ASSERT_TRUE(SelectWaveOutBackend("capture"));
    }
    // The capture file, finished, once every release has rung out.
    std::vector<uint8_t> Captured() {
        RunClock(10000, [] { return !MciSequencerRinging(); });
        EXPECT_FALSE(MciSequencerRinging());
        FinishWaveCapture();
        SelectWaveOutBackend("none");
        std::ifstream in(capture, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }

    // Plays `file` once until its end of play, which is posted once; then the music object
    // goes (its sequencer closed). Its length in ms.
    uint32_t PlayOnce(const std::string& file) {
        NotifyWindow notify;
        jAudioMIDI music;
        music.Open(file.c_str());
        music.NotifyDone(notify.Handle(), WM_MUSIC_DONE, 0);
        EXPECT_EQ(music.PlayAudio(0, 1), 1);
        RunClock(60000, [&] { return notify.Count(WM_MUSIC_DONE) > 0; });
        EXPECT_EQ(notify.Count(WM_MUSIC_DONE), 1u);
        ended = timeGetTime();
        ringingAtEnd = MciSequencerRinging();
        return music.trackInfo->lengthMs;
    }

    TempDir dir;
    std::string capture;
    VirtualClockScope clock{0};
    DWORD ended = 0;            // the clock when the end of play came
    bool ringingAtEnd = false;  // the release still sounded then
};

TEST_F(MidiFluidSynth, TheCapturedMusicIsAsLongAsTheSongAndNotSilent) {
    const uint32_t length = PlayOnce(dir.Write("tune.mid", MakeDemoTune()));
    // The music object is gone (its sequencer closed); the release rings out on its own.
    const std::vector<uint8_t> wav = Captured();
    // Three bars at 0.5 s a beat and one at 0.56 s.
    EXPECT_EQ(length, 3 * 4 * 500 + 4 * 560u);
    ASSERT_GT(wav.size(), 44u);
    const size_t frames = (wav.size() - 44) / 4;
    const size_t music = size_t(std::ceil(length * 44.1));
    EXPECT_GT(frames, music);                 // the release after the last event
    EXPECT_LE(frames, music + 4 * 44100 + 2048);  // a few seconds at most
    double energy = 0;
    int16_t peak = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
        const int16_t s = int16_t(wav[i] | wav[i + 1] << 8);
        energy += double(s) * s;
        peak = std::max<int16_t>(peak, int16_t(std::abs(s)));
    }
    const double rms = std::sqrt(energy / double(2 * frames));
    EXPECT_GT(rms, 300.0);
    EXPECT_GT(peak, 3000);
}

// A scale whose last note ends with the song (4.0 s of eight half-second notes): the capture
// carries the note's release after 4.0 s, dying away smoothly, while the end of play comes at
// 4.0 s as the tempo map has it.
TEST_F(MidiFluidSynth, TheReleaseRingsOutAfterTheLastEvent) {
    SmfTrack t;
    for (int key : {60, 62, 64, 65, 67, 69, 71, 72}) t.NoteOn(0, key, 100).Wait(96).NoteOff(0, key);
    t.End();
    EXPECT_EQ(PlayOnce(dir.Write("scale.mid", SmfFile(0, 96, {t}))), 4000u);
    EXPECT_TRUE(ringingAtEnd);
    EXPECT_NEAR(double(ended), 4000.0, 50.0);
    const std::vector<uint8_t> wav = Captured();
    std::vector<int16_t> left;
    for (size_t i = 44; i + 3 < wav.size(); i += 4) left.push_back(int16_t(wav[i] | wav[i + 1] << 8));
    const size_t end = 4 * 44100;
    ASSERT_GT(left.size(), end + 4410);
    auto peak = [&](size_t from, size_t to) {
        int p = 0;
        for (size_t i = from; i < to && i < left.size(); ++i) p = std::max(p, std::abs(int(left[i])));
        return p;
    };
    auto steepest = [&](size_t from, size_t to) {
        int p = 0;
        for (size_t i = from + 1; i < to && i < left.size(); ++i) p = std::max(p, std::abs(int(left[i]) - int(left[i - 1])));
        return p;
    };
    EXPECT_GT(peak(end, end + 2205), peak(end - 22050, end) / 20);  // it still sounds after 4.0 s
    EXPECT_LE(steepest(end - 2205, left.size()), steepest(0, end - 2205));  // no click at the end
    EXPECT_LT(peak(left.size() - 2048, left.size()), 64);  // and dies away
    EXPECT_LE(left.size(), end + 4 * 44100 + 2048);
}

}  // namespace
