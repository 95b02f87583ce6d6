// The MCI sequencer on the virtual clock: lengths and positions exact to the tempo map, plays
// that notify once at their end, pause, resume, seek, stop and close, music in the capture
// file, silent playing without a wave device, and the errors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/clock.h"
#include "platform/mci.h"
#include "platform/messages.h"
#include "platform/midi_out.h"
#include "platform/capture/wave_capture.h"
#include "platform/wave_out.h"
#include "support/midi_support.h"
#include "support/temp_dir.h"
#include "support/wave_support.h"

namespace {

// 480 ticks a beat: 2 beats at 0.5 s, 4 at 0.25 s, then 0.1 beat at 1 s: 2 s + 100 ms.
// Worked out: 960 x 500000 / 480 + 1920 x 250000 / 480 + 48 x 1000000 / 480 us.
constexpr DWORD lengthMs = 1000 + 1000 + 100;

std::vector<uint8_t> TempoSong() {
    SmfTrack tempo, notes;
    tempo.Tempo(500000).Wait(960).Tempo(250000).Wait(1920).Tempo(1000000).Wait(48).End();
    for (int i = 0; i < 12; ++i) notes.NoteOn(0, 60 + i, 100).Wait(200).NoteOff(0, 60 + i).Wait(40);
    notes.End();
    return SmfFile(1, 480, {tempo, notes});
}

class Sequencer : public ::testing::Test {
protected:
    void SetUp() override {
        capture = (dir.path() / "music.wav").string();
        SetWaveCapturePath(capture.c_str());
        ASSERT_TRUE(SelectWaveOutBackend("capture"));
        waveOutSetVolume(0, 0xFFFFFFFF);
        midiOutSetVolume(0, 0xFFFFFFFF);
        song = dir.Write("song.mid", TempoSong());
    }
    void TearDown() override {
        FinishWaveCapture();
        SelectWaveOutBackend("none");
    }

    MCIDEVICEID Open(const std::string& file) {
        MCI_OPEN_PARMS open{};
        open.lpstrDeviceType = "sequencer";
        open.lpstrElementName = file.c_str();
        EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, DWORD_PTR(&open)), 0u) << MciLastOpenProblem();
        return open.wDeviceID;
    }
    DWORD Status(MCIDEVICEID id, DWORD item) {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&status)), 0u);
        return DWORD(status.dwReturn);
    }
    MCIERROR Play(MCIDEVICEID id, DWORD flags = 0, DWORD from = 0, DWORD to = 0) {
        MCI_PLAY_PARMS play{DWORD_PTR(notify.Handle()), from, to};
        return mciSendCommand(id, MCI_PLAY, MCI_NOTIFY | flags, DWORD_PTR(&play));
    }
    MCIERROR Command(MCIDEVICEID id, UINT command) {
        MCI_GENERIC_PARMS generic{};
        return mciSendCommand(id, command, MCI_WAIT, DWORD_PTR(&generic));
    }
    MCIERROR Seek(MCIDEVICEID id, DWORD to) {
        MCI_SEEK_PARMS seek{0, to};
        return mciSendCommand(id, MCI_SEEK, MCI_TO | MCI_WAIT, DWORD_PTR(&seek));
    }
    // Runs until the sequencer notifies; returns the time it took.
    DWORD UntilNotified(DWORD limit = 20000) {
        const DWORD start = timeGetTime();
        const size_t before = notify.Count(MM_MCINOTIFY);
        RunClock(limit, [&] { return notify.Count(MM_MCINOTIFY) > before; });
        return timeGetTime() - start;
    }
    std::vector<uint8_t> Captured() {
        FinishWaveCapture();
        std::ifstream in(capture, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    TempDir dir;
    std::string capture, song;
    RecordingSynth recorder;
    NotifyWindow notify;
    VirtualClockScope clock{5000};
};

TEST_F(Sequencer, StatusOfAnOpenFile) {
    MCIDEVICEID id = Open(song);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), lengthMs);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(Status(id, MCI_SEQ_STATUS_TEMPO), 120u);
    EXPECT_EQ(Status(id, MCI_SEQ_STATUS_DIVTYPE), MCI_SEQ_DIV_PPQN);
    EXPECT_EQ(Status(id, MCI_SEQ_STATUS_PORT), 0u);
    ASSERT_EQ(Seek(id, 1500), 0u);  // into the fast part
    EXPECT_EQ(Status(id, MCI_SEQ_STATUS_TEMPO), 240u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1500u);
    EXPECT_EQ(Seek(id, lengthMs + 1), MCIERR_OUTOFRANGE);
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    EXPECT_EQ(mciSendCommand(id, MCI_STATUS, 0, 0), MCIERR_INVALID_DEVICE_ID);

    SmfTrack t;
    t.NoteOn(0, 60, 1).Wait(25 * 40 * 3).End();
    id = Open(dir.Write("smpte.mid", SmfFile(0, 0xE728, {t})));  // 25 frames of 40 ticks
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 3000u);
    EXPECT_EQ(Status(id, MCI_SEQ_STATUS_DIVTYPE), MCI_SEQ_DIV_SMPTE_25);
    EXPECT_EQ(Status(id, MCI_SEQ_STATUS_TEMPO), 25u);
    mciSendCommand(id, MCI_CLOSE, 0, 0);
}

TEST_F(Sequencer, PlayNotifiesOnceAtTheEndAndTheMusicIsCaptured) {
    MCIDEVICEID id = Open(song);
    ASSERT_EQ(Play(id), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    RunClock(700);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 700u);
    EXPECT_EQ(notify.Count(MM_MCINOTIFY), 0u);
    const DWORD rest = UntilNotified();
    // The end is told when the last buffer has played: within a millisecond of the length.
    EXPECT_GE(700 + rest, lengthMs);
    EXPECT_LE(700 + rest, lengthMs + 1);
    ASSERT_EQ(notify.Count(MM_MCINOTIFY), 1u);
    EXPECT_EQ(notify.Notes().back().wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(notify.Notes().back().lParam, LPARAM(id));
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), lengthMs);
    RunClock(3000);
    EXPECT_EQ(notify.Count(MM_MCINOTIFY), 1u);
    mciSendCommand(id, MCI_CLOSE, 0, 0);

    // The capture holds the music, every frame of 2.1 s at 44100 Hz (the tone of the recorder
    // while a note sounds) with the first note at once, then the silence up to its finish.
    const DWORD finish = timeGetTime() - 5000;
    auto wav = Captured();
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav[22] | wav[23] << 8, 2);
    const size_t frames = (wav.size() - 44) / 4;
    EXPECT_EQ(frames, size_t(finish) * 441 / 10);
    auto left = [&](size_t frame) { return int16_t(wav[44 + 4 * frame] | wav[45 + 4 * frame] << 8); };
    size_t last = 0;
    for (size_t f = 0; f < frames; ++f)
        if (left(f) != 0) last = f;
    EXPECT_LT(last, size_t(lengthMs) * 441 / 10);
    EXPECT_GT(last, size_t(lengthMs - 400) * 441 / 10);
    EXPECT_EQ(std::abs(left(10)), RecordingSynth::toneLevel);
    // The first note ends after 200 ticks at 0.5 s a beat: 208 ms; the next starts 40 ticks later.
    EXPECT_EQ(left(size_t(0.215 * 44100)), 0);
    EXPECT_NE(left(size_t(0.255 * 44100)), 0);
}

TEST_F(Sequencer, PauseAndResumeKeepThePlayAndItsNotification) {
    MCIDEVICEID id = Open(song);
    ASSERT_EQ(Play(id), 0u);
    RunClock(300);
    ASSERT_EQ(Command(id, MCI_PAUSE), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PAUSE);
    RunClock(1000);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 300u);
    EXPECT_EQ(notify.Count(MM_MCINOTIFY), 0u);
    ASSERT_EQ(Command(id, MCI_RESUME), 0u);
    RunClock(100);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 400u);
    const DWORD rest = UntilNotified();
    EXPECT_NEAR(double(rest), double(lengthMs - 400), 1.0);
    EXPECT_EQ(notify.Count(MM_MCINOTIFY), 1u);
    mciSendCommand(id, MCI_CLOSE, 0, 0);
    // The pause is silence in the capture: the file is the music and the pause.
    EXPECT_NEAR(double((Captured().size() - 44) / 4), (lengthMs + 1000) * 44.1, 100.0);
}

TEST_F(Sequencer, SeekWhilePlayingGoesOn) {
    MCIDEVICEID id = Open(song);
    ASSERT_EQ(Play(id), 0u);
    RunClock(200);
    ASSERT_EQ(Seek(id, lengthMs - 300), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), lengthMs - 300);
    EXPECT_NEAR(double(UntilNotified()), 300.0, 1.0);
    EXPECT_EQ(notify.Count(MM_MCINOTIFY), 1u);
    // A seek to the end of a play ends it.
    ASSERT_EQ(Play(id, MCI_FROM, 0), 0u);
    ASSERT_EQ(Seek(id, lengthMs), 0u);
    RunClock(10);
    EXPECT_EQ(notify.Count(MM_MCINOTIFY), 2u);
    mciSendCommand(id, MCI_CLOSE, 0, 0);
}

TEST_F(Sequencer, StopCloseAndANewPlayDropThePendingNotification) {
    MCIDEVICEID id = Open(song);
    ASSERT_EQ(Play(id), 0u);
    RunClock(100);
    ASSERT_EQ(Command(id, MCI_STOP), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 100u);
    RunClock(3000);
    EXPECT_EQ(notify.Count(MM_MCINOTIFY), 0u);

    NotifyWindow other;
    MCI_PLAY_PARMS first{DWORD_PTR(other.Handle()), 0, 0};
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY | MCI_FROM, DWORD_PTR(&first)), 0u);
    RunClock(100);
    ASSERT_EQ(Play(id, MCI_FROM | MCI_TO, 1000, 1500), 0u);  // takes over
    EXPECT_NEAR(double(UntilNotified()), 500.0, 1.0);
    EXPECT_EQ(other.Count(MM_MCINOTIFY), 0u);

    ASSERT_EQ(Play(id, MCI_FROM, 0), 0u);
    RunClock(100);
    ASSERT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    RunClock(3000);
    EXPECT_EQ(notify.Count(MM_MCINOTIFY), 1u);
}

// A minute of silence between two notes is not rendered: the clock carries the play over it,
// the second note sounds on its frame and the capture keeps the silence.
TEST_F(Sequencer, ALongSilenceCostsNoRendering) {
    SmfTrack t;
    t.NoteOn(0, 60, 100).Wait(48).NoteOff(0, 60).Wait(96 * 120 - 48).NoteOn(0, 62, 100).Wait(48).NoteOff(0, 62).End();
    const std::string file = dir.Write("gap.mid", SmfFile(0, 96, {t}));  // 120 beats at 0.5 s: the second note at 60 s
    MCIDEVICEID id = Open(file);
    ASSERT_EQ(Play(id), 0u);
    RunClock(30000);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 30000u);  // the clock goes on through the silence
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    EXPECT_NEAR(double(UntilNotified(40000)), 30250.0, 1.0);
    EXPECT_EQ(notify.Count(MM_MCINOTIFY), 1u);
    EXPECT_LT(recorder.FramesRendered(), 44100u * 7);  // 5 s of quiet, the ring, the last note
    ASSERT_EQ(recorder.Notes().size(), 2u);
    mciSendCommand(id, MCI_CLOSE, 0, 0);

    auto wav = Captured();
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ((wav.size() - 44) / 4, size_t(60250) * 441 / 10);
    auto left = [&](size_t frame) { return int16_t(wav[44 + 4 * frame] | wav[45 + 4 * frame] << 8); };
    EXPECT_NE(left(100), 0);
    EXPECT_EQ(left(30 * 44100), 0);
    // The second note from its frame on, give or take the millisecond the clock resolves.
    EXPECT_EQ(left(60 * 44100 - 100), 0);
    EXPECT_NE(left(60 * 44100 + 100), 0);
}

TEST_F(Sequencer, WithoutAWaveDeviceTheMusicPlaysSilentlyOnTime) {
    ASSERT_TRUE(SelectWaveOutBackend("none"));
    MCIDEVICEID id = Open(song);
    ASSERT_EQ(Play(id), 0u);
    RunClock(1000);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1000u);
    EXPECT_EQ(UntilNotified(), lengthMs - 1000);
    EXPECT_EQ(notify.Notes().back().wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(recorder.FramesRendered(), 0u);
    mciSendCommand(id, MCI_CLOSE, 0, 0);
}

TEST_F(Sequencer, TheVolumeScalesTheMusic) {
    midiOutSetVolume(MIDI_MAPPER, 0x40008000);  // left at half, right at a quarter
    DWORD volume = 0;
    ASSERT_EQ(midiOutGetVolume(0, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x40008000u);
    MCIDEVICEID id = Open(song);
    ASSERT_EQ(Play(id, MCI_FROM | MCI_TO, 0, 100), 0u);
    UntilNotified();
    mciSendCommand(id, MCI_CLOSE, 0, 0);
    auto wav = Captured();
    auto sample = [&](size_t i) { return std::abs(int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8)); };
    EXPECT_EQ(sample(20), RecordingSynth::toneLevel / 2);
    EXPECT_EQ(sample(21), RecordingSynth::toneLevel / 4);
}

TEST_F(Sequencer, Errors) {
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "waveaudio";
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, DWORD_PTR(&open)), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, 0), MCIERR_NULL_PARAMETER_BLOCK);
    open.lpstrDeviceType = "Sequencer";  // any case
    open.lpstrElementName = "/nowhere/song.mid";
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, DWORD_PTR(&open)), MCIERR_FILE_NOT_FOUND);
    EXPECT_NE(MciLastOpenProblem().find("/nowhere/song.mid"), std::string::npos);

    SmfTrack bad;
    bad.Raw({0, 0xFF, 0x51, 3, 0, 0, 0}, false);
    std::string badFile = dir.Write("bad.mid", SmfFile(2, 96, {bad}));
    open.lpstrElementName = badFile.c_str();
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, DWORD_PTR(&open)), MCIERR_INVALID_FILE);
    EXPECT_NE(MciLastOpenProblem().find("bad.mid: format 2"), std::string::npos) << MciLastOpenProblem();
    // A tempo of 0 is skipped, said as a repair, and the file opens.
    std::string odd = dir.Write("odd.mid", SmfFile(0, 96, {bad}));
    open.lpstrElementName = odd.c_str();
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, DWORD_PTR(&open)), 0u);
    ASSERT_EQ(MciLastOpenWarnings().size(), 1u);
    EXPECT_NE(MciLastOpenWarnings()[0].find("tempo"), std::string::npos);
    EXPECT_EQ(mciSendCommand(open.wDeviceID, MCI_CLOSE, 0, 0), 0u);

    // Opened by type alone: a device with nothing to play.
    open.lpstrElementName = nullptr;
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, DWORD_PTR(&open)), 0u);
    EXPECT_EQ(Play(open.wDeviceID), MCIERR_FILENAME_REQUIRED);
    EXPECT_EQ(Status(open.wDeviceID, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(mciSendCommand(open.wDeviceID, MCI_CLOSE, 0, 0), 0u);

    MCIDEVICEID id = Open(song);
    EXPECT_EQ(Play(id, MCI_FROM, lengthMs + 1), MCIERR_OUTOFRANGE);
    EXPECT_EQ(Play(id, MCI_FROM | MCI_TO, 500, 500), MCIERR_OUTOFRANGE);
    MCI_SET_PARMS set{0, 4 /* SMPTE 24 */, 0};
    EXPECT_EQ(mciSendCommand(id, MCI_SET, MCI_SET_TIME_FORMAT, DWORD_PTR(&set)), MCIERR_BAD_TIME_FORMAT);
    set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    EXPECT_EQ(mciSendCommand(id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, DWORD_PTR(&set)), 0u);
    EXPECT_EQ(mciSendCommand(id, MCI_SET, 0x4003, DWORD_PTR(&set)), 0u);  // OFF with nothing named
    EXPECT_EQ(mciSendCommand(id, 0x0999, 0, 0), MCIERR_UNRECOGNIZED_COMMAND);
    // A play that would end past the song ends with it.
    ASSERT_EQ(Play(id, MCI_FROM | MCI_TO, lengthMs - 100, lengthMs + 5000), 0u);
    EXPECT_NEAR(double(UntilNotified()), 100.0, 1.0);
    mciSendCommand(id, MCI_CLOSE, 0, 0);

    char text[128];
    EXPECT_TRUE(mciGetErrorString(MCIERR_INVALID_FILE, text, sizeof text));
    EXPECT_NE(std::string(text).find("MIDI"), std::string::npos);
    EXPECT_FALSE(mciGetErrorString(12345, text, sizeof text));
}

TEST(SequencerWithoutSynth, RefusesFilesAndHasNoMidiOutput) {
    RecordingSynth recorder(false);
    TempDir dir;
    SmfTrack t;
    t.NoteOn(0, 60, 1).Wait(96).End();
    std::string file = dir.Write("a.mid", SmfFile(0, 96, {t}));
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
    MIDIOUTCAPS caps{};
    EXPECT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = file.c_str();
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, DWORD_PTR(&open)), MCIERR_SEQ_NOMIDIPRESENT);
    EXPECT_NE(MciLastOpenProblem().find("SoundFont"), std::string::npos);
}

TEST(MidiOut, OneSynthesiserWithVolume) {
    RecordingSynth recorder;
    EXPECT_EQ(midiOutGetNumDevs(), 1u);
    MIDIOUTCAPS caps{};
    ASSERT_EQ(midiOutGetDevCaps(MIDI_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.wTechnology, MOD_SWSYNTH);
    EXPECT_EQ(caps.wVoices, 32);
    EXPECT_EQ(caps.wChannelMask, 0xFFFF);
    EXPECT_EQ(caps.dwSupport, MIDICAPS_VOLUME | MIDICAPS_LRVOLUME);
    EXPECT_EQ(midiOutGetDevCaps(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutSetVolume(0, 0x12345678), MMSYSERR_NOERROR);
    DWORD volume = 0;
    midiOutGetVolume(MIDI_MAPPER, &volume);
    EXPECT_EQ(volume, 0x12345678u);
    midiOutSetVolume(0, 0xFFFFFFFF);
}

}  // namespace
