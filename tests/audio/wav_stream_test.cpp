// Streaming WAV files and headerless streams through the mixer into a manual device.
#include <cstring>

#include "platform/resources.h"
#include "support/sound_fixtures.h"

namespace {

// Output buffers at 22050 Hz stereo 16-bit, 125 ms: 11028 bytes rounded to 11040.
constexpr size_t bufferSamples = 5520;

// A ramp, so that a lost, repeated or shifted sample shows up in a comparison. Long ramps wrap
// round in 16 bits: with step 7, sample 5109 is 32763 and sample 5110 is -32766. That does no
// harm, since the tests compare for equality.
std::vector<int16_t> Tone(size_t n, int step = 7) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = int16_t(int(i) * step - 3000);
    return s;
}

// Sound played 1:1 (22050 Hz stereo 16-bit onto the same output).
Bytes StereoFile(const std::vector<int16_t>& samples) { return WavFile(1, 2, 22050, 16, Pcm16(samples)); }

// The end is clamped to the vector, so a short recording gives a short slice and the comparison
// fails cleanly. `from` is not clamped and must not lie past the end.
std::vector<int16_t> Slice(const std::vector<int16_t>& v, size_t from, size_t n) {
    return std::vector<int16_t>(v.begin() + long(from), v.begin() + long(std::min(v.size(), from + n)));
}

// `to` is clamped but `from` is not, so `from` must not exceed either the size or `to`. An empty
// range counts as zero, so this alone does not prove that anything was played.
bool AllZero(const std::vector<int16_t>& v, size_t from, size_t to) {
    return std::all_of(v.begin() + long(from), v.begin() + long(std::min(to, v.size())), [](int16_t s) { return s == 0; });
}

using WavStream = SoundTest;

// The device fields are filled by the constructor, before a file is named; the track fields come
// from ReadAudioHeader.
TEST_F(WavStream, HeaderFillsTrackAndDevice) {
    Bytes file = StereoFile(Tone(500));
    jAudioWAV sound;
    EXPECT_TRUE(sound.HasObjectID("AWAV"));
    EXPECT_EQ(sound.info.numDevices, 1);
    EXPECT_EQ(sound.info.deviceID, -1);
    EXPECT_EQ(sound.info.samplesPerSec, 44100u);  // best of the device's formats
    EXPECT_EQ(sound.info.bitsPerSample, 16);
    EXPECT_EQ(sound.info.channels, 2);
    EXPECT_EQ(sound.info.flags, 3);
    EXPECT_EQ(sound.info.volumeLeft, 0xFFFF);
    EXPECT_EQ(sound.info.numTracks, 1);
    EXPECT_EQ(sound.info.currentTrack, 0);
    Prepare(sound, file);
    ASSERT_EQ(sound.ReadAudioHeader(0), 1);
    EXPECT_EQ(sound.track.samplesPerSec, 22050u);
    EXPECT_EQ(sound.track.channels, 2);
    EXPECT_EQ(sound.track.bitsPerSample, 16);
    EXPECT_EQ(sound.track.lengthBytes, 1000u);
    // Samples are counted over both channels: 1000 bytes are 500 samples but only 250 frames,
    // which last 11.3 ms at 22050 Hz, cut to 11.
    EXPECT_EQ(sound.track.lengthSamples, 500u);
    EXPECT_EQ(sound.track.lengthMs, 11u);
    // 12 bytes of RIFF header, 8 + 16 for the format chunk and 8 for the data chunk's own header.
    EXPECT_EQ(sound.dataStart, 44u);
    EXPECT_EQ(sound.FormatTag(), 1);
}

TEST_F(WavStream, ShortSoundGetsOneBufferAndPlaysWhole) {
    auto tone = Tone(500);
    Bytes file = StereoFile(tone);
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    ASSERT_NE(sound.firstBuffer, nullptr);
    // The buffers form a ring, so a single one is its own successor.
    EXPECT_EQ(sound.firstBuffer->next, sound.firstBuffer);
    EXPECT_EQ(device.Format().nSamplesPerSec, 22050u);
    EXPECT_EQ(device.Format().nChannels, 2);
    EXPECT_EQ(device.Format().wBitsPerSample, 16);
    ASSERT_EQ(device.Queued(), 1u);  // the only buffer holding data; the next one stays free
    device.Complete(1);
    auto played = device.Samples();
    // The device gets a full buffer even for 500 samples; the other 5020 are zeros.
    ASSERT_EQ(played.size(), bufferSamples);
    EXPECT_EQ(Slice(played, 0, 500), tone);
    EXPECT_TRUE(AllZero(played, 500, played.size()));
}

// The natural end is notified once, after the output buffer holding the last data has played.
TEST_F(WavStream, NaturalEndNotifiesOnceAfterLastBufferPlayed) {
    auto tone = Tone(8000);  // ends inside the second output buffer
    Bytes file = StereoFile(tone);
    jAudioWAV sound;
    Prepare(sound, file, 42);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    // Both buffers are filled when play starts: 5520 samples in the first, the remaining 2480 and
    // 3040 zeros in the second.
    EXPECT_EQ(device.Queued(), 2u);
    device.Complete(1);
    PumpMessages();
    // All the data has been mixed by now, but its second part has not been played, so the end must
    // not be reported yet.
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 0u);
    EXPECT_EQ(sound.info.playing, 1);
    device.Complete(1);
    PumpMessages();
    ASSERT_EQ(notify.Count(WM_SOUND_DONE), 1u);
    const auto& note = notify.Notes().back();
    EXPECT_EQ(note.wParam, 42u);
    // The message carries a jAudio pointer. The cast to that base comes first because a base may
    // lie at another address than the whole object.
    EXPECT_EQ(note.lParam, reinterpret_cast<LPARAM>(static_cast<jAudio*>(&sound)));
    EXPECT_EQ(sound.info.playing, 0);
    EXPECT_EQ(sound.info.position, 0u);
    EXPECT_FALSE(device.IsOpen());
    // No third buffer was sent after the one holding the last data.
    EXPECT_EQ(device.Buffers().size(), 2u);
    auto played = device.Samples();
    EXPECT_EQ(Slice(played, 0, 8000), tone);
    EXPECT_TRUE(AllZero(played, 8000, played.size()));
    // Pumping again shows that no second message was left in the queue.
    PumpMessages();
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
}

// A positive count is the number of passes; zero and negative counts play until stopped.
TEST_F(WavStream, LoopCounts) {
    auto tone = Tone(500);
    struct Case {
        int loops;
        size_t passes;  // 0: still playing after several buffers
    };
    for (Case c : {Case{1, 1}, Case{3, 3}, Case{0, 0}, Case{-2, 0}}) {
        SCOPED_TRACE(c.loops);
        // A new device for each case, so its recorded samples start with that case's first pass.
        ManualWaveDevice local;
        Bytes file = StereoFile(tone);
        jAudioWAV sound;
        ASSERT_EQ(sound.Open(file.data(), long(file.size())), 1);
        sound.NotifyDone(notify.Handle(), WM_SOUND_DONE, 0);
        // The notify window is shared by all cases, so each one measures against the count it
        // started with.
        size_t before = notify.Count(WM_SOUND_DONE);
        ASSERT_EQ(sound.PlayAudio(0, c.loops), 1);
        int finished = PlayUntil(local, [&] { return !sound.info.playing; }, 6);
        auto played = local.Samples();
        // Endless cases check the whole passes that were played. The division drops the cut-off
        // one at the end: six buffers hold 33120 samples, which makes 66 passes.
        size_t passes = c.passes ? c.passes : played.size() / 500;
        for (size_t p = 0; p < passes; ++p) ASSERT_EQ(Slice(played, p * 500, 500), tone) << "pass " << p;
        if (c.passes) {
            EXPECT_TRUE(AllZero(played, c.passes * 500, played.size()));
            EXPECT_EQ(notify.Count(WM_SOUND_DONE), before + 1);
        } else {
            EXPECT_EQ(finished, 6);
            EXPECT_EQ(sound.info.playing, 1);
            EXPECT_EQ(sound.StopAudio(), 1);
            // The message for a stop is posted, so it is counted only after the queue has been
            // pumped.
            PumpMessages();
            EXPECT_EQ(notify.Count(WM_SOUND_DONE), before + 1);
        }
    }
}

// Pausing stops the channel but not the device: the mixer goes on queueing buffers with zeros in
// them, and a later PlayAudio picks up the data at the sample where mixing left off.
TEST_F(WavStream, PausedChannelKeepsSilenceFlowing) {
    auto tone = Tone(4 * bufferSamples);
    Bytes file = StereoFile(tone);
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    EXPECT_EQ(sound.PlayAudio(0, 1), 0);  // playing and not paused: nothing changes
    EXPECT_EQ(sound.PauseAudio(), 1);
    EXPECT_EQ(sound.info.paused, 1);
    EXPECT_EQ(sound.info.playing, 1);
    for (int i = 0; i < 3; ++i) {
        // A completed buffer is refilled while messages are pumped; without the pump the queue
        // would run down.
        device.Complete(1);
        PumpMessages();
        EXPECT_EQ(device.Queued(), 2u);  // the device keeps running
    }
    EXPECT_EQ(sound.PlayAudio(0, 1), 1);  // resumes
    EXPECT_EQ(sound.info.paused, 0);
    PlayOut();
    auto played = device.Samples();
    // Two buffers were mixed before the pause; one of silence for each completion; then the
    // rest follows.
    EXPECT_EQ(Slice(played, 0, 2 * bufferSamples), Slice(tone, 0, 2 * bufferSamples));
    // Three completions during the pause give three silent buffers, samples 11040 up to 27600.
    EXPECT_TRUE(AllZero(played, 2 * bufferSamples, 5 * bufferSamples));
    // The sound goes on at sample 11040 of the tone, so the pause neither skipped nor repeated
    // data.
    EXPECT_EQ(Slice(played, 5 * bufferSamples, 2 * bufferSamples), Slice(tone, 2 * bufferSamples, 2 * bufferSamples));
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
}

TEST_F(WavStream, StopPostsOnceAndClosesEverything) {
    Bytes file = StereoFile(Tone(4 * bufferSamples));
    jAudioWAV sound;
    Prepare(sound, file, 3);
    // With nothing playing, stop and pause both return 0, and the final count of one shows that
    // this stop posted no message.
    EXPECT_EQ(sound.StopAudio(), 0);
    EXPECT_EQ(sound.PauseAudio(), 0);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    EXPECT_EQ(sound.StopAudio(), 1);
    EXPECT_EQ(sound.StopAudio(), 0);
    EXPECT_EQ(sound.firstBuffer, nullptr);
    EXPECT_FALSE(device.IsOpen());
    // The last channel to stop also shuts the mixer down: its device, window and window class go,
    // though the mixer object itself stays while a sound exists.
    EXPECT_EQ(jAudioWAV::AudioMixer->state, 0);
    EXPECT_EQ(jAudioWAV::AudioMixer->window, nullptr);
    EXPECT_EQ(UnregisterClass("jWaveMix", jObject::ProgInst), 0);  // already unregistered
    PumpMessages();
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
    // The next sound opens everything again with the statics' current values.
    jWaveMix::PrefRate = 44100;
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    EXPECT_EQ(device.Format().nSamplesPerSec, 44100u);
    EXPECT_EQ(device.Opens(), 2);
    sound.StopAudio();
}

TEST_F(WavStream, SeekAudio) {
    auto tone = Tone(22050);  // half a second
    Bytes file = StereoFile(tone);
    jAudioWAV sound;
    Prepare(sound, file);
    EXPECT_EQ(sound.SeekAudio(100, jSeekStart), 100u);  // reads the header itself
    // 100 ms at 22050 Hz is 2205 frames of 4 bytes, so the position is kept in bytes.
    EXPECT_EQ(sound.info.position, 8820u);
    sound.SeekAudio(-50, jSeekCurrent);
    // 50 ms is 1102.5 frames, so the expected value comes from TimeToBytes, which settles the
    // rounding.
    EXPECT_EQ(sound.info.position, 8820u - sound.TimeToBytes(50, 0, 0));
    // Counted back from the end: 44100 - 8820 = 35280 bytes, which is 400 ms.
    EXPECT_EQ(sound.SeekAudio(100, jSeekEnd), sound.BytesToMilliseconds(44100 - 8820));
    EXPECT_EQ(sound.SeekAudio(10, 7), sound.BytesToMilliseconds(44100 - 8820));  // unknown origin
    sound.SetTimeBase(jTimeSamples);
    // In this time base the offset counts samples of both channels, so 4410 samples are 8820
    // bytes.
    EXPECT_EQ(sound.SeekAudio(4410, jSeekStart), 4410u);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    EXPECT_EQ(sound.SeekAudio(0, jSeekStart), 0u);  // refused while playing
    EXPECT_EQ(sound.info.position > 0, true);
    PlayOut();
    EXPECT_EQ(Slice(device.Samples(), 0, 100), Slice(tone, 4410, 100));
    EXPECT_EQ(sound.info.position, 0u);  // back to the start after the stop
}

// A selection at the end is empty: it still ends, and says so once.
TEST_F(WavStream, EmptySelectionEndsAndNotifies) {
    Bytes file = StereoFile(Tone(1000));
    jAudioWAV sound;
    Prepare(sound, file);
    sound.SetTimeBase(jTimeBytes);
    sound.SeekAudio(5000, jSeekStart);  // beyond the end (positions are not clamped)
    // The count asks for endless play, but a pass without data must end the sound, or the loop
    // would never get anywhere.
    ASSERT_EQ(sound.PlayAudio(0, 0), 1);
    // One completed buffer is enough, and it holds nothing but silence.
    EXPECT_EQ(PlayOut(10), 1);
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
    EXPECT_TRUE(AllZero(device.Samples(), 0, bufferSamples));
}

TEST_F(WavStream, CloseWhilePlayingWaitsForTheStop) {
    Bytes file = StereoFile(Tone(4 * bufferSamples));
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    // While the sound plays, Close only sets closePending; the mixer still reads from the file, so
    // the real close happens when the channel stops.
    sound.Close();
    EXPECT_EQ(sound.isOpen, 1);
    EXPECT_EQ(sound.closePending, 1);
    PlayOut();
    EXPECT_EQ(sound.isOpen, 0);
    EXPECT_EQ(sound.closePending, 0);
    EXPECT_EQ(sound.format, nullptr);
    // The data fills four output buffers exactly and ends with the fourth: no silent one after.
    EXPECT_EQ(device.Samples().size(), 4 * bufferSamples);
}

// The file closed under a playing sound (past the deferral): the channel simply ends.
TEST_F(WavStream, FileClosedUnderTheSoundEnds) {
    NoticeRecorder notices;
    Bytes file = StereoFile(Tone(20 * bufferSamples));
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 0), 1);
    // The qualified call goes straight to the base class and so gets round the deferral in the
    // sound's own Close.
    sound.jFile::Close();
    // Staying under the limit of 20 shows that play ended by itself, although the loop count was
    // endless.
    EXPECT_LT(PlayOut(20), 20);
    EXPECT_EQ(sound.info.playing, 0);
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
    EXPECT_EQ(notices.count(), 0u);
}

// A stream that is just a format record followed by samples, without chunks. The argument of
// ReadAudioHeader selects the record's size: 0 goes with the plain 16-byte record, 18 with the one
// that ends in cbSize.
TEST_F(WavStream, HeaderlessStreams) {
    auto tone = Tone(300);
    for (uint16_t recordSize : {uint16_t(0), uint16_t(18)}) {
        SCOPED_TRACE(recordSize);
        ManualWaveDevice local;
        Bytes record = FormatRecord(1, 2, 22050, 16);
        if (recordSize == 18) PutLE16(record, 0);  // cbSize of the longer record
        Bytes file = Concat({record, Pcm16(tone)});
        jAudioWAV sound;
        ASSERT_EQ(sound.Open(file.data(), long(file.size())), 1);
        ASSERT_EQ(sound.ReadAudioHeader(recordSize), 1);
        EXPECT_EQ(sound.dataStart, 0u);
        // Nothing in such a stream states its length, so the byte length is the largest value and
        // the sample length stays 0; play ends where the data does.
        EXPECT_EQ(sound.track.lengthBytes, 0xFFFFFFFFu);
        EXPECT_EQ(sound.track.lengthSamples, 0u);
        ASSERT_EQ(sound.PlayAudio(0, 2), 1);  // two passes: the second finds the start again
        PlayUntil(local, [&] { return !sound.info.playing; });
        auto played = local.Samples();
        EXPECT_EQ(Slice(played, 0, 300), tone);
        EXPECT_EQ(Slice(played, 300, 300), tone);
        EXPECT_TRUE(AllZero(played, 600, played.size()));
        EXPECT_EQ(sound.info.playing, 0);
    }
}

TEST_F(WavStream, HeaderlessStreamEndingInsideASample) {
    // Six bytes of samples and one stray byte. If a pass took that byte along, the samples after
    // it would be put together from the wrong halves.
    Bytes file = Concat({FormatRecord(1, 1, 22050, 16), Pcm16({1000, 2000, 3000}), Bytes{0x55}});
    jWaveMix::PrefChannels = 1;
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 0), 1);  // endless: each pass is the same three samples
    // The condition never holds, so the limit of three ends the wait while the sound is still
    // playing.
    PlayUntil(device, [] { return false; }, 3);
    auto played = device.Samples();
    // The samples repeat in threes: index 4 gives 1000 * (1 + 1) = 2000.
    for (size_t i = 0; i < 30; ++i) ASSERT_EQ(played[i], int16_t(1000 * (1 + i % 3))) << i;
    sound.StopAudio();
    PumpMessages();
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
}

// An endless loop over a stream that holds less than one sample frame ends instead of
// spinning: every channel ends.
TEST_F(WavStream, EndlessLoopOverNothingEnds) {
    // A stereo 16-bit frame takes 4 bytes, so tails of 0, 1 and 3 bytes all hold less than one.
    for (Bytes tail : {Bytes{}, Bytes{0x55}, Bytes{1, 2, 3}}) {
        SCOPED_TRACE(tail.size());
        ManualWaveDevice local;
        Bytes file = Concat({FormatRecord(1, 2, 22050, 16), tail});
        jAudioWAV sound;
        ASSERT_EQ(sound.Open(file.data(), long(file.size())), 1);
        sound.NotifyDone(notify.Handle(), WM_SOUND_DONE, 0);
        size_t before = notify.Count(WM_SOUND_DONE);
        ASSERT_EQ(sound.PlayAudio(0, 0), 1);
        EXPECT_LE(PlayUntil(local, [&] { return !sound.info.playing; }, 10), 2);
        EXPECT_EQ(sound.info.playing, 0);
        EXPECT_EQ(notify.Count(WM_SOUND_DONE), before + 1);
    }
}

TEST_F(WavStream, TruncatedAndOverlongDataPlayWhatIsThere) {
    auto tone = Tone(1000);
    Bytes data = Pcm16(tone);
    // The data chunk claims 100000 bytes, the file holds 2000.
    Bytes file = Form("WAVE", Concat({Chunk("fmt ", FormatRecord(1, 2, 22050, 16)), ChunkWithSize("data", 100000, data)}));
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.ReadAudioHeader(0), 1);
    // The length is cut to what the file really holds; later passes depend on this to wrap at byte
    // 2000 and not at 100000.
    EXPECT_EQ(sound.track.lengthBytes, 2000u);
    ASSERT_EQ(sound.PlayAudio(0, 3), 1);
    EXPECT_LT(PlayOut(50), 50);
    auto played = device.Samples();
    for (int p = 0; p < 3; ++p) EXPECT_EQ(Slice(played, size_t(p) * 1000, 1000), tone);
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
}

// Each file opens, since Open does not look at the contents, and is refused when its header is
// read. A missing or cut-off chunk is refused without a word, a format value out of range with a
// notice.
TEST_F(WavStream, BadHeaders) {
    struct Case {
        const char* name;
        Bytes file;
        const char* notice;  // null: refused silently
    };
    Bytes data = Pcm16(Tone(100));
    // In the short format record, the channels and the low half of the rate (0x5622 = 22050) are
    // present and the fields after them count as 0, so the complaint is about the bits.
    Case cases[] = {
        {"no fmt", Form("WAVE", Chunk("data", data)), nullptr},
        {"no data", Form("WAVE", Chunk("fmt ", FormatRecord(1, 2, 22050, 16))), nullptr},
        {"rate 0", WavFile(1, 2, 0, 16, data), "Value out of range:sample rate 0 in MEMORY"},
        {"absurd rate", WavFile(1, 2, 4000000000u, 16, data), "Value out of range:sample rate 4000000000 in MEMORY"},
        {"channels 0", WavFile(1, 0, 22050, 16, data), "Value out of range:channels 0 in MEMORY"},
        {"channels 300", WavFile(1, 300, 22050, 16, data), "Value out of range:channels 300 in MEMORY"},
        {"bits 0", WavFile(1, 2, 22050, 0, data), "Value out of range:bits per sample 0 in MEMORY"},
        {"short fmt", Form("WAVE", Concat({Chunk("fmt ", Bytes{1, 0, 2, 0, 0x22, 0x56}), Chunk("data", data)})),
         "Value out of range:bits per sample 0 in MEMORY"},
        {"fmt past the end", Form("WAVE", ChunkWithSize("fmt ", 4000, Bytes{1, 0, 2, 0})), nullptr},
        {"empty", Bytes{}, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeRecorder notices;
        jAudioWAV sound;
        ASSERT_EQ(sound.Open(c.file.data(), long(c.file.size())), 1);
        EXPECT_EQ(sound.ReadAudioHeader(0), 0);
        EXPECT_EQ(sound.format, nullptr);
        EXPECT_EQ(sound.PlayAudio(0, 1), 0);
        EXPECT_EQ(sound.info.playing, 0);
        if (c.notice) {
            // At least one, because PlayAudio above comes upon the same bad header again; only the
            // first notice is checked.
            ASSERT_GE(notices.count(), 1u);
            // rfind from position 0 can match only at the very start, so this is a prefix test and
            // the rest of the text is left open.
            EXPECT_EQ(notices.notices()[0].text.rfind(c.notice, 0), 0u) << notices.notices()[0].text;
            EXPECT_EQ(notices.notices()[0].caption, "Object ID AWAV");
        } else {
            EXPECT_EQ(notices.count(), 0u);
        }
        EXPECT_FALSE(device.IsOpen());
    }
}

TEST_F(WavStream, FormatsNothingReadsAreRefusedOnceByName) {
    // Encodings the mixer does not read go to the decoder; these records it cannot take either.
    struct Case {
        uint16_t tag, channels, bits;
        const char* notice;
    } cases[] = {
        {2, 1, 4, "Incompatible audio mix:Microsoft ADPCM in MEMORY ("},
        {0x11, 1, 4, "Incompatible audio mix:IMA ADPCM in MEMORY ("},
        {0x4321, 1, 8, "Incompatible audio mix:format tag 0x4321 in MEMORY ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        NoticeRecorder notices;
        Bytes file = WavFile(c.tag, c.channels, 22050, c.bits, Ramp(600));
        jAudioWAV sound;
        Prepare(sound, file);
        EXPECT_EQ(sound.PlayAudio(0, 1), 0);
        EXPECT_EQ(sound.PlayAudio(0, 1), 0);  // a second try says nothing new
        // Two refused plays give one notice: the refusal is reported once for the sound, not once
        // for each try.
        ASSERT_EQ(notices.count(), 1u);
        // The expected text stops at the opening bracket, so the reason given after it is not
        // pinned down here.
        EXPECT_EQ(notices.last().text.rfind(c.notice, 0), 0u) << notices.last().text;
        EXPECT_EQ(notices.last().caption, "Object ID AWAV");
        EXPECT_EQ(sound.info.playing, 0);
        EXPECT_FALSE(device.IsOpen());
    }
}

TEST_F(WavStream, AnExtensibleFormatRecordPlaysItsPcmSubFormat) {
    // 16-bit stereo PCM described by a 40-byte extensible record (sub-format GUID starts 01 00).
    std::vector<int16_t> samples;
    for (int i = 0; i < 800; ++i) samples.push_back(int16_t(i * 37 - 9000));
    // The basic record is 16 bytes. With the size field (2) and an extension of 2 + 4 + 16 = 22
    // bytes it comes to 40.
    Bytes record = FormatRecord(0xFFFE, 2, 22050, 16);
    PutLE16(record, 22);  // extension size
    PutLE16(record, 16);  // valid bits
    PutLE32(record, 3);   // front left and right
    Bytes guid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    record.insert(record.end(), guid.begin(), guid.end());
    Bytes file = Form("WAVE", Concat({Chunk("fmt ", record), Chunk("data", Pcm16(samples))}));
    NoticeRecorder notices;
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    PlayOut();
    EXPECT_EQ(notices.count(), 0u);
    auto played = device.Samples();
    // Must come before std::equal, which reads as many played samples as there are expected ones.
    ASSERT_GE(played.size(), samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), played.begin()));
}

TEST_F(WavStream, WithoutDeviceNothingPlaysAndNothingIsSaid) {
    NoticeRecorder notices;
    ManualWaveDevice none(0xFFF, 0, 0);
    Bytes file = StereoFile(Tone(100));
    // Built after the device `none`, because the constructor is what fills in numDevices.
    jAudioWAV sound;
    EXPECT_EQ(sound.info.numDevices, 0);
    Prepare(sound, file);
    EXPECT_EQ(sound.PlayAudio(0, 1), 0);
    EXPECT_EQ(notices.count(), 0u);
}

TEST_F(WavStream, DeviceThatWillNotOpenLeavesNothingPlaying) {
    NoticeRecorder notices;
    device.FailOpen(true);
    Bytes file = StereoFile(Tone(100));
    jAudioWAV sound;
    Prepare(sound, file);
    // The open fails after the play has begun to set things up, so the buffers, the channel and
    // the mixer's window all have to be taken down again.
    EXPECT_EQ(sound.PlayAudio(0, 1), 0);
    EXPECT_EQ(sound.info.playing, 0);
    EXPECT_EQ(sound.firstBuffer, nullptr);
    EXPECT_EQ(jAudioWAV::AudioMixer->channelList, nullptr);
    EXPECT_EQ(jAudioWAV::AudioMixer->window, nullptr);
    EXPECT_EQ(notices.count(), 0u);
    device.FailOpen(false);
    // The same sound plays once the device opens, so the failed try left nothing behind that
    // blocks it.
    EXPECT_EQ(sound.PlayAudio(0, 1), 1);
}

// All sounds share one mixer through a static pointer. The first sound creates it, each sound
// counts as one user, whatever its class, and the last one to go deletes it and clears the
// pointer.
TEST_F(WavStream, SharedMixerLivesWithTheSounds) {
    EXPECT_EQ(jAudioWAV::AudioMixer, nullptr);
    {
        jAudioWAV a;
        jWaveMix* mixer = jAudioWAV::AudioMixer;
        ASSERT_NE(mixer, nullptr);
        EXPECT_TRUE(mixer->HasObjectID("WMIX"));
        EXPECT_EQ(mixer->useCount, 1);
        {
            jAudioAU b;
            EXPECT_EQ(jAudioWAV::AudioMixer, mixer);
            EXPECT_EQ(mixer->useCount, 2);
        }
        EXPECT_EQ(mixer->useCount, 1);
    }
    EXPECT_EQ(jAudioWAV::AudioMixer, nullptr);
}

TEST_F(WavStream, DestroyingAPlayingSoundStopsAndNotifies) {
    Bytes file = StereoFile(Tone(4 * bufferSamples));
    {
        jAudioWAV sound;
        Prepare(sound, file);
        // Endless, so only the destructor at the end of this block can stop the sound.
        ASSERT_EQ(sound.PlayAudio(0, 0), 1);
    }
    // The message is delivered after the sound is gone, so its lParam no longer points to a live
    // object; the test only counts it.
    PumpMessages();
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
    EXPECT_FALSE(device.IsOpen());
}

TEST_F(WavStream, VolumeGoesToTheDevice) {
    Bytes file = StereoFile(Tone(100));
    jAudioWAV sound;
    Prepare(sound, file);
    EXPECT_EQ(sound.SetVolume(0x1000, 0x8000), 1);
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
    // The left volume is in the low word and the right one in the high word: 0x8000 << 16 |
    // 0x1000.
    EXPECT_EQ(volume, 0x80001000u);
    jAudioWAV other;  // a later sound reads the shared device volume
    EXPECT_EQ(other.info.volumeLeft, 0x1000);
    EXPECT_EQ(other.info.volumeRight, 0x8000);
}

TEST_F(WavStream, WriteAudioHeaderIsNotImplemented) {
    NoticeRecorder notices;
    jAudioWAV sound;
    EXPECT_EQ(sound.WriteAudioHeader(&sound.track), 0);
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_EQ(notices.last().text, "Not implemented");
}

TEST_F(WavStream, ReadAudioCopiesFromTheFile) {
    Bytes file = StereoFile(Tone(10));
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.ReadAudioHeader(0), 1);
    sound.SetTimeBase(jTimeSamples);
    int16_t out[4] = {};
    // The request is in the current time base, 4 samples, while the result is in bytes: 4 * 2 = 8.
    EXPECT_EQ(sound.ReadAudio(out, 4), 8);
    EXPECT_EQ(out[0], -3000);
    EXPECT_EQ(out[3], -3000 + 21);
    EXPECT_EQ(sound.SetTrack(3), 0);
}

TEST_F(WavStream, BufferSizes) {
    jAudioWAV sound;
    sound.SetBufferSize(10, 3);  // 10 ms of the default 1 Hz track: rounded up to 4 bytes
    EXPECT_EQ(sound.bufferSize, 4u);
    EXPECT_EQ(sound.bufferCount, 3);
    sound.SetTimeBase(jTimeBytes);
    sound.SetBufferSize(1001, 0);
    // Sizes are rounded up to a multiple of 4: 1001 becomes 1004.
    EXPECT_EQ(sound.bufferSize, 1004u);
    // A count of 0 and tiny buffers are clamped when playing.
    auto tone = Tone(200);
    Bytes file = StereoFile(tone);
    Prepare(sound, file);
    sound.SetBufferSize(2, 0);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    EXPECT_EQ(sound.bufferCount, 1);
    EXPECT_EQ(sound.bufferSize, 4u);
    PlayOut();
    // The one buffer holds a single stereo frame, so the 200 samples need 100 fills and must still
    // come out in order.
    EXPECT_EQ(Slice(device.Samples(), 0, 200), tone);
}

}  // namespace
