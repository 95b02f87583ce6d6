// The mixer's output against a reference mix computed here, its device handling and refusals.
#include <cmath>
#include <random>

#include "platform/debug.h"
#include "support/sound_fixtures.h"

namespace {

int32_t MuLawReference(uint8_t m) {
    // G.711: sign, 3-bit segment, 4-bit step of the complemented code.
    int u = ~m & 0xFF;
    int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return (u & 0x80) ? 0x84 - t : t - 0x84;
}

struct Source {
    uint16_t tag;  // 1 PCM, 7 mu-law
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    Bytes data;

    std::vector<int32_t> Values() const {
        std::vector<int32_t> v;
        if (tag == 7) {
            for (uint8_t b : data) v.push_back(MuLawReference(b));
        } else if (bits == 8) {
            for (uint8_t b : data) v.push_back((int32_t(b) - 128) * 256);
        } else {
            for (size_t i = 0; i + 1 < data.size(); i += 2) v.push_back(int16_t(data[i] | data[i + 1] << 8));
        }
        return v;
    }
};

// What the replicating mixer must produce: each channel, in joining order, adds each source
// sample to the output sample at the first of its positions and writes the result to all of
// them; a stereo source repeats whole frames. A remainder smaller than one unit is left alone.
struct ReferenceChannel {
    std::vector<int32_t> values;
    int replication;
    bool frames;
    bool muLaw;
    size_t start;  // first output buffer it is mixed into
    size_t cursor = 0;
};

std::vector<int16_t> ReferenceMix(std::vector<ReferenceChannel> channels, size_t bufferSamples, size_t buffers) {
    std::vector<int16_t> out;
    for (size_t k = 0; k < buffers; ++k) {
        std::vector<int32_t> b(bufferSamples, 0);
        for (ReferenceChannel& c : channels) {
            if (k < c.start) continue;
            const size_t width = c.frames ? 2 : 1;
            const size_t unitOut = width * size_t(c.replication);
            const int32_t low = c.muLaw ? -32767 : -32768;
            size_t pos = 0;
            while (pos + unitOut <= bufferSamples && c.cursor + width <= c.values.size()) {
                int32_t sums[2];
                for (size_t w = 0; w < width; ++w) sums[w] = std::clamp(b[pos + w] + c.values[c.cursor + w], low, 32767);
                for (size_t j = 0; j < unitOut; ++j) b[pos + j] = sums[j % width];
                pos += unitOut;
                c.cursor += width;
            }
        }
        for (int32_t v : b) out.push_back(int16_t(v));
    }
    return out;
}

Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(random());
    return b;
}

class WaveMix : public SoundTest {
protected:
    // Plays the sources (joined in order, each after the previous one started) to the end and
    // compares the whole output with the reference.
    void ExpectExactMix(const std::vector<Source>& sources) { ExpectExactMix(device, sources); }

    void ExpectExactMix(ManualWaveDevice& device, const std::vector<Source>& sources) {
        std::vector<Bytes> files;
        std::vector<std::unique_ptr<jAudioWAV>> sounds;
        std::vector<ReferenceChannel> reference;
        for (const Source& s : sources) files.push_back(WavFile(s.tag, s.channels, s.rate, s.bits, s.data));
        for (size_t i = 0; i < sources.size(); ++i) {
            sounds.push_back(std::make_unique<jAudioWAV>());
            jAudioWAV& sound = *sounds.back();
            ASSERT_EQ(sound.Open(files[i].data(), long(files[i].size())), 1);
            size_t start = device.Buffers().size() + device.Queued();
            ASSERT_EQ(sound.PlayAudio(0, 1), 1) << "source " << i;
            const jWaveMix* mix = jAudioWAV::AudioMixer;
            reference.push_back({sources[i].Values(), sound.replication,
                                 sources[i].channels == 2 && mix->channels == 2 && sound.replication > 1,
                                 sources[i].tag == 7, start});
            ASSERT_GT(sound.replication, 0) << "source " << i << " is converted, not replicated";
        }
        size_t bufferSamples = jAudioWAV::AudioMixer->bufferBytes / 2;
        lastBufferSamples = bufferSamples;
        starts.clear();
        for (const auto& r : reference) starts.push_back(r.start);
        PlayUntil(device, [] { return !jAudioWAV::AudioMixer->channelList; });
        for (auto& s : sounds) ASSERT_EQ(s->info.playing, 0);
        auto played = device.Samples();
        ASSERT_EQ(played.size() % bufferSamples, 0u);
        auto expected = ReferenceMix(reference, bufferSamples, played.size() / bufferSamples);
        ASSERT_EQ(played.size(), expected.size());
        for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], expected[i]) << "sample " << i;
    }

    size_t lastBufferSamples = 0;
    std::vector<size_t> starts;  // output buffer at which each source joined
};

TEST_F(WaveMix, MuLawTable) {
    // The mixer's expansion, seen through a mono mu-law sound on a mono output.
    jWaveMix::PrefChannels = 1;
    jWaveMix::PrefRate = 8000;
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    ExpectExactMix({{7, 1, 8000, 8, all}});
    auto s = device.Samples();
    EXPECT_EQ(s[0x00], -32124);
    EXPECT_EQ(s[0x80], 32124);
    EXPECT_EQ(s[0xFF], 0);
    EXPECT_EQ(s[0x7F], 0);
    EXPECT_EQ(s[0x70], -120);
}

TEST_F(WaveMix, FirstChannelFixesTheOutput) {
    // 11025 Hz mono 8-bit on a device of 16-bit 44100 Hz stereo: 22050 Hz stereo 16-bit,
    // replication 4, 1379 bytes x 4 x 2 rounded to 11040 (replicated, as replication does).
    jWaveMix::Replicate = true;
    Bytes file = WavFile(1, 1, 11025, 8, RandomBytes(3000, 1));
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    const jWaveMix* mix = jAudioWAV::AudioMixer;
    EXPECT_EQ(mix->samplesPerSec, 22050u);
    EXPECT_EQ(mix->channels, 2);
    EXPECT_EQ(sound.replication, 4);
    EXPECT_EQ(sound.sampleKind, 8);
    EXPECT_EQ(mix->bufferBytes, 11040u);
    EXPECT_EQ(device.Format().nChannels, 2);
    EXPECT_EQ(device.Format().nSamplesPerSec, 22050u);
    EXPECT_EQ(device.Format().wBitsPerSample, 16);
    EXPECT_EQ(device.Format().nBlockAlign, 4);
    EXPECT_EQ(device.Format().nAvgBytesPerSec, 88200u);
}

TEST_F(WaveMix, AFirstChannelThatIsConvertedGetsBufferTimeOfOutput) {
    // 8000 Hz does not divide 22050: the buffer holds 125 ms of the output, 2757 frames of
    // 4 bytes rounded to 11040, not 125 ms of the source times a truncated ratio.
    Bytes file = WavFile(1, 1, 8000, 16, RandomBytes(3000, 1));
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    const jWaveMix* mix = jAudioWAV::AudioMixer;
    EXPECT_EQ(mix->samplesPerSec, 22050u);
    EXPECT_EQ(mix->channels, 2);
    EXPECT_EQ(sound.replication, 0);
    EXPECT_NE(sound.converter, nullptr);
    EXPECT_EQ(mix->bufferBytes, 11040u);
    EXPECT_EQ(device.Format().nSamplesPerSec, 22050u);
}

TEST_F(WaveMix, ReplicationFollowsTheOutput) {
    struct Case {
        uint32_t firstRate;
        uint16_t firstChannels;
        uint32_t rate;
        uint16_t channels;
        int replication;  // replication: the truncated ratio, doubled onto stereo; 0 refused
    };
    for (bool replicate : {true, false}) {
        for (Case c : {Case{44100, 2, 22050, 2, 2}, Case{44100, 2, 22050, 1, 4}, Case{44100, 2, 11025, 1, 8},
                       Case{22050, 2, 8000, 2, 2}, Case{22050, 2, 8000, 1, 4}, Case{22050, 2, 22050, 2, 1},
                       Case{22050, 2, 22050, 1, 2}, Case{22050, 2, 48000, 2, 0}, Case{44100, 1, 32000, 1, 2}}) {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch on " << c.firstRate
                                            << (replicate ? " replicated" : " converted"));
            jWaveMix::Replicate = replicate;
            Bytes first = WavFile(1, c.firstChannels, c.firstRate, 16, RandomBytes(40000, 2));
            Bytes second = WavFile(1, c.channels, c.rate, 8, RandomBytes(1000, 3));
            jAudioWAV a, b;
            ASSERT_EQ(a.Open(first.data(), long(first.size())), 1);
            ASSERT_EQ(b.Open(second.data(), long(second.size())), 1);
            ASSERT_EQ(a.PlayAudio(0, 1), 1);
            EXPECT_EQ(jAudioWAV::AudioMixer->samplesPerSec, c.firstRate);
            NoticeRecorder notices;
            if (replicate) {
                EXPECT_EQ(b.PlayAudio(0, 1), c.replication ? 1 : 0);
                EXPECT_EQ(b.replication, c.replication ? c.replication : b.replication);
                EXPECT_EQ(b.converter, nullptr);
                EXPECT_EQ(notices.count(), c.replication ? 0u : 1u);
            } else {
                // Only the same rate plays sample for sample (mono copied to both sides).
                ASSERT_EQ(b.PlayAudio(0, 1), 1);
                const bool same = c.rate == c.firstRate;
                EXPECT_EQ(b.replication, same ? (c.channels < jAudioWAV::AudioMixer->channels ? 2 : 1) : 0);
                EXPECT_EQ(b.converter != nullptr, !same);
            }
            a.StopAudio();
            b.StopAudio();
            EXPECT_EQ(b.converter, nullptr);
        }
    }
}

TEST_F(WaveMix, ExactAgainstReference) {
    jWaveMix::Replicate = true;
    // 16-bit stereo first (r 1), then 8-bit mono (r 2), mu-law mono at 11025 Hz (r 4) and
    // 8-bit stereo at 11025 Hz (frames repeated twice).
    ExpectExactMix({
        {1, 2, 22050, 16, RandomBytes(30000, 4)},
        {1, 1, 22050, 8, RandomBytes(9000, 5)},
        {7, 1, 11025, 8, RandomBytes(5000, 6)},
        {1, 2, 11025, 8, RandomBytes(7000, 7)},
    });
}

// Rising zero crossings of one channel of interleaved samples, at sub-sample times.
std::vector<double> RisingCrossings(const std::vector<int16_t>& s, size_t stride, size_t from, size_t to) {
    std::vector<double> times;
    for (size_t i = from; i + 1 < to; ++i) {
        double a = s[i * stride], b = s[(i + 1) * stride];
        if (a < 0 && b >= 0) times.push_back(double(i) + a / (a - b));
    }
    return times;
}

TEST_F(WaveMix, TonesKeepTheirPitchAndLengthAtEveryRate) {
    // A 0.4 s, 441 Hz tone joins an output whose rate a silent first sound fixed; what plays
    // must have the tone's pitch within 0.5 % and its length within one output buffer, whether
    // the rate divides the output rate or not, converted or replicated (where the replicating
    // mixer kept the pitch: rates that divide the output's).
    constexpr double toneHz = 441;
    for (bool replicate : {false, true})
    for (uint32_t output : {22050u, 44100u}) {
        for (uint32_t rate : {8000u, 11025u, 16000u, 32000u, 48000u}) {
            if (replicate && output % rate != 0) continue;
            jWaveMix::Replicate = replicate;
            SCOPED_TRACE(testing::Message() << rate << " Hz on " << output << " Hz" << (replicate ? " replicated" : ""));
            jWaveMix::PrefRate = output;
            ManualWaveDevice local;
            Bytes silence = WavFile(1, 1, output, 16, Pcm16(Silence(output)));
            const size_t toneFrames = size_t(rate) * 2 / 5;
            std::vector<int16_t> tone(toneFrames);
            for (size_t i = 0; i < toneFrames; ++i) tone[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * toneHz * double(i) / rate)));
            Bytes toneFile = WavFile(1, 1, rate, 16, Pcm16(tone));
            jAudioWAV first, second;
            ASSERT_EQ(first.Open(silence.data(), long(silence.size())), 1);
            ASSERT_EQ(second.Open(toneFile.data(), long(toneFile.size())), 1);
            ASSERT_EQ(first.PlayAudio(0, 1), 1);
            ASSERT_EQ(jAudioWAV::AudioMixer->samplesPerSec, output);
            ASSERT_EQ(second.PlayAudio(0, 1), 1);
            const uint32_t bufferFrames = jAudioWAV::AudioMixer->bufferBytes / 4;
            PlayUntil(local, [] { return !jAudioWAV::AudioMixer->channelList; });

            std::vector<int16_t> s = local.Samples();
            const size_t frames = s.size() / 2;
            size_t begin = frames, end = 0;
            for (size_t i = 0; i < frames; ++i)
                if (s[2 * i] != 0) begin = std::min(begin, i), end = i + 1;
            ASSERT_LT(begin, end);
            const double expectedFrames = double(toneFrames) * output / rate;
            EXPECT_NEAR(double(end - begin), expectedFrames, bufferFrames);

            std::vector<double> up = RisingCrossings(s, 2, begin, end);
            ASSERT_GT(up.size(), 100u);
            const double measured = double(up.size() - 1) / (up.back() - up.front()) * output;
            EXPECT_NEAR(measured, toneHz, toneHz * 0.005);
            // Left and right carry the same mono tone.
            for (size_t i = begin; i < end; ++i) ASSERT_EQ(s[2 * i], s[2 * i + 1]) << i;
        }
    }
}

TEST_F(WaveMix, ExactWithReplicationFive) {
    // 8000 Hz mono on a 40000 Hz mono output: r = 5, so buffers end with a remainder.
    jWaveMix::PrefChannels = 1;
    jWaveMix::Replicate = true;
    ExpectExactMix({
        {1, 1, 40000, 16, RandomBytes(20000, 8)},
        {1, 1, 8000, 16, RandomBytes(3000, 9)},
    });
    EXPECT_EQ(jAudioWAV::AudioMixer, nullptr);
}

TEST_F(WaveMix, SumsSaturateOnBothSides) {
    for (int16_t v : {int16_t(30000), int16_t(-30000)}) {
        SCOPED_TRACE(v);
        ManualWaveDevice local;
        Bytes constant = Pcm16(std::vector<int16_t>(30000, v));
        ExpectExactMix(local, {{1, 2, 22050, 16, constant}, {1, 2, 22050, 16, constant}});
        auto s = local.Samples();
        int16_t limit = v > 0 ? 32767 : -32768;
        EXPECT_NE(std::find(s.begin(), s.end(), limit), s.end());
        EXPECT_TRUE(std::none_of(s.begin(), s.end(), [v](int16_t x) { return (x > 0) != (v > 0) && x != 0; }));
    }
    // 8-bit full scale: byte 0 is -32768; two of them stay there.
    ManualWaveDevice local;
    ExpectExactMix(local, {{1, 1, 22050, 8, Bytes(20000, 0)}, {1, 1, 22050, 8, Bytes(6000, 0)}});
    auto s = local.Samples();
    EXPECT_TRUE(std::none_of(s.begin(), s.end(), [](int16_t x) { return x > 0; }));
}

TEST_F(WaveMix, MuLawClampsAtMinus32767) {
    // Under a 16-bit channel at -32768, a mu-law zero clamps the sum to -32767, and so does a
    // mu-law -32124; the 16-bit channel alone stays at -32768.
    jWaveMix::Replicate = true;
    Bytes floor = Pcm16(std::vector<int16_t>(30000, -32768));
    ExpectExactMix({{1, 2, 22050, 16, floor}, {7, 1, 11025, 8, Bytes(2000, 0xFF)}, {7, 1, 11025, 8, Bytes(2000, 0x00)}});
    auto s = device.Samples();
    size_t joined = starts[1] * lastBufferSamples;
    ASSERT_GT(joined, 0u);
    EXPECT_EQ(s[joined - 1], -32768);
    EXPECT_EQ(s[joined], -32767);
}

TEST_F(WaveMix, ReplicatedPositionsAreReplacedNotAdded) {
    jWaveMix::PrefChannels = 1;
    jWaveMix::Replicate = true;
    std::vector<int16_t> a(20000), b(3000);
    for (size_t i = 0; i < a.size(); ++i) a[i] = int16_t(i % 1000);
    for (size_t i = 0; i < b.size(); ++i) b[i] = int16_t(10000 + i);
    ExpectExactMix({{1, 1, 22050, 16, Pcm16(a)}, {1, 1, 11025, 16, Pcm16(b)}});
    // Where b plays, both positions of each pair hold a[2j] + b[j].
    auto s = device.Samples();
    size_t j = starts[1] * lastBufferSamples;
    ASSERT_GT(j, 0u);
    EXPECT_EQ(s[j - 1], int16_t((j - 1) % 1000));
    EXPECT_EQ(s[j], int16_t(j % 1000 + 10000));
    EXPECT_EQ(s[j + 1], s[j]);
    EXPECT_EQ(s[j + 2], int16_t((j + 2) % 1000 + 10001));
}

TEST_F(WaveMix, StereoAtHalfRateKeepsLeftAndRight) {
    jWaveMix::Replicate = true;
    std::vector<int16_t> frames;
    for (int i = 0; i < 400; ++i) {
        frames.push_back(int16_t(1000 + i));
        frames.push_back(int16_t(-1000 - i));
    }
    ExpectExactMix({{1, 2, 11025, 16, Pcm16(frames)}});
    auto s = device.Samples();
    EXPECT_EQ(s[0], 1000);
    EXPECT_EQ(s[1], -1000);
    EXPECT_EQ(s[2], 1000);
    EXPECT_EQ(s[3], -1000);
    EXPECT_EQ(s[4], 1001);
    EXPECT_EQ(s[5], -1001);
}

TEST_F(WaveMix, IncompatibleChannelsAreRefused) {
    struct Case {
        const char* name;
        Source second;
        const char* notice;
    };
    // A higher rate joins (it is converted down); more channels than the output, or a format
    // the mixer cannot read (nor libsndfile decode), do not.
    Case cases[] = {
        {"more channels", {1, 2, 22050, 16, RandomBytes(400, 1)}, "Incompatible audio mix"},
        {"other tag", {2, 1, 22050, 16, RandomBytes(400, 1)}, "Incompatible audio mix:Microsoft ADPCM in MEMORY ("},
    };
    jWaveMix::PrefChannels = 1;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes first = WavFile(1, 1, 22050, 16, RandomBytes(40000, 2));
        Bytes second = WavFile(c.second.tag, c.second.channels, c.second.rate, c.second.bits, c.second.data);
        jAudioWAV a, b;
        a.Open(first.data(), long(first.size()));
        b.Open(second.data(), long(second.size()));
        ASSERT_EQ(a.PlayAudio(0, 1), 1);
        NoticeRecorder notices;
        EXPECT_EQ(b.PlayAudio(0, 1), 0);
        EXPECT_EQ(b.info.playing, 0);
        EXPECT_EQ(b.firstBuffer, nullptr);
        ASSERT_EQ(notices.count(), 1u);
        EXPECT_EQ(notices.last().text.rfind(c.notice, 0), 0u) << notices.last().text;
        EXPECT_EQ(notices.last().icon, MB_ICONHAND);
        EXPECT_EQ(jAudioWAV::AudioMixer->channelList, &a);
        EXPECT_EQ(a.nextChannel, nullptr);
        a.StopAudio();
    }
}

TEST_F(WaveMix, BestFormatOfTheDevice) {
    struct Case {
        DWORD formats;
        int16_t bits;
        uint32_t rate;
        int16_t channels;
    };
    for (Case c : {Case{0x001, 8, 11025, 1}, Case{0x003, 8, 11025, 2}, Case{0x014, 16, 11025, 1},
                   Case{0x2A0, 16, 22050, 2}, Case{0x220, 8, 44100, 2}, Case{0xFFF, 16, 44100, 2}, Case{0x000, 16, 22050, 2}}) {
        SCOPED_TRACE(c.formats);
        ManualWaveDevice local(c.formats, WAVECAPS_VOLUME);
        waveOutSetVolume(0, 0x12345678);
        jAudioWAV sound;
        EXPECT_EQ(sound.info.bitsPerSample, c.bits);
        EXPECT_EQ(sound.info.samplesPerSec, c.rate);
        EXPECT_EQ(sound.info.channels, c.channels);
        EXPECT_EQ(sound.info.flags, 1);
        EXPECT_EQ(sound.info.volumeLeft, 0x5678);
        EXPECT_EQ(sound.info.volumeRight, 0x5678);
        // Without separate volumes the device gets the mean of both.
        sound.SetVolume(0x1000, 0x3000);
        DWORD volume = 0;
        waveOutGetVolume(0, &volume);
        EXPECT_EQ(volume & 0xFFFF, 0x2000u);
    }
    ManualWaveDevice silent(0xFFF, 0);
    jAudioWAV sound;
    EXPECT_EQ(sound.info.flags, 0);
    EXPECT_EQ(jAudioWAV::AudioMixer->SetVolume(&sound), 0);
}

TEST_F(WaveMix, BufferSettingsApplyAtTheNextOpen) {
    Bytes file = WavFile(1, 2, 22050, 16, RandomBytes(100000, 3));
    jAudioWAV sound;
    Prepare(sound, file);
    jAudioWAV::AudioMixer->SetBufferSize(50, 3);
    EXPECT_EQ(jWaveMix::BufferTime, 50);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    EXPECT_EQ(device.Queued(), 3u);
    EXPECT_EQ(jAudioWAV::AudioMixer->bufferBytes, (sound.TimeToBytes(50, 0, 0) + 15) / 16 * 16);
    sound.StopAudio();
}

TEST_F(WaveMix, DoneWithoutDeviceGoesToTheDebugger) {
    std::vector<std::string> lines;
    auto previous = SetDebugOutputHandler([&](const std::string& text) { lines.push_back(text); });
    jAudioWAV sound;  // creates the shared mixer, device closed
    EXPECT_EQ(AUDIOWNDPROC(nullptr, MM_WOM_DONE, 0, 0), 0);
    SetDebugOutputHandler(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "WaveHandle is NULL!\n");
}

TEST_F(WaveMix, DestroyedWhileCountedWarnsOnce) {
    NoticeRecorder notices;
    auto* mix = new jWaveMix;
    mix->useCount = 2;
    delete mix;
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_EQ(notices.last().text, "Still in use");
    EXPECT_EQ(notices.last().caption, "Object ID WMIX");
    EXPECT_EQ(notices.last().icon, MB_ICONEXCLAMATION);
}

}  // namespace
