// Sounds made by sox and ffmpeg, in the encodings the mixer reads as they are stored and in every
// other one (decoded while they stream): they give the samples those tools decode, keep their
// length, seek, select and loop like PCM; rates other than the output's are converted without
// images; damaged files say so once.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/audio_formats.h"
#include "support/temp_dir.h"
#include "support/sound_fixtures.h"

namespace {

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<int16_t> ReadRaw16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s;
    for (size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(int16_t(b[i] | b[i + 1] << 8));
    return s;
}

// The samples a played sound gives on an output at its own rate and channel count.
std::vector<int16_t> PlayWhole(ManualWaveDevice& device, jAudio& sound) {
    EXPECT_EQ(sound.PlayAudio(0, 1), 1);
    PlayUntil(device, [&] { return !sound.audioInfo->playing; });
    return device.Samples();
}

// Error energy of `got` against `want` (aligned by the best shift within +-`search` frames), in
// dB below the energy of `want`.
double ErrorBelow(const std::vector<int16_t>& want, const std::vector<int16_t>& got, int channels, int search) {
    double best = 1e300, signal = 0;
    for (int16_t v : want) signal += double(v) * v;
    for (int shift = -search; shift <= search; ++shift) {
        double error = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            const long j = long(i) + long(shift) * channels;
            const double g = j >= 0 && size_t(j) < got.size() ? got[size_t(j)] : 0;
            error += (g - want[i]) * (g - want[i]);
        }
        best = std::min(best, error);
    }
    return 10 * std::log10(signal / std::max(best, 1e-9));
}

enum Path { Stored, Decoded, Lossy };  // as the file lies; decoded exactly; a lossy codec

struct Encoding {
    const char* name;
    const char* make;  // sox output options, or "ffmpeg:<codec>" for what sox does not write (then
                       // decoded by ffmpeg too)
    uint32_t rate;
    int channels;
    const char* expect;  // the name Encoding() gives
    Path path;
};

void PrintTo(const Encoding& e, std::ostream* os) { *os << e.name; }

class DecodedSound : public SoundTest, public ::testing::WithParamInterface<Encoding> {
protected:
    // Makes a 1 s two-tone sound in the encoding, and the reference decode (16-bit, mixed
    // down to stereo the way the decoder does it for more than two channels).
    void Make(const Encoding& e) {
        ASSERT_TRUE(Shell("sox --version")) << "sox is needed (./run installs it)";
        file = (dir.path() / e.name).string();
        const std::string raw = (dir.path() / "reference.raw").string();
        const std::string tone = e.channels >= 2 ? "synth 1 sine 440 sine 1250" : "synth 1 sine 440";
        const std::string make = e.make;
        if (make.rfind("ffmpeg:", 0) == 0) {
            const std::string source = (dir.path() / "source.wav").string();
            ASSERT_TRUE(Shell("sox -D -n -r " + std::to_string(e.rate) + " -c " + std::to_string(e.channels) + " -b 16 '" + source +
                              "' " + tone + " vol 0.7"));
            ASSERT_TRUE(Shell("ffmpeg -loglevel error -y -i '" + source + "' -c:a " + make.substr(7) + " '" + file + "'"));
            ASSERT_TRUE(Shell("ffmpeg -loglevel error -y -i '" + file + "' -f s16le -acodec pcm_s16le '" + raw + "'"));
        } else {
            ASSERT_TRUE(Shell("sox -D -n -r " + std::to_string(e.rate) + " -c " + std::to_string(e.channels) + " " + make + " '" +
                              file + "' " + tone + " vol 0.7"));
            // Front left and right whole, centre and the surrounds at -3 dB, no LFE.
            const std::string down = e.channels == 6 ? " remix 1,3v0.7071,5v0.7071 2,3v0.7071,6v0.7071" : "";
            ASSERT_TRUE(Shell("sox -D '" + file + "' -t raw -e signed-integer -b 16 -L '" + raw + "'" + down));
        }
        reference = ReadRaw16(raw);
        ASSERT_GT(reference.size(), 1000u);
    }

    TempDir dir;
    std::string file;
    std::vector<int16_t> reference;
};

TEST_P(DecodedSound, SamplesAndLengthAreThoseOfTheToolsDecode) {
    const Encoding& e = GetParam();
    Make(e);
    if (HasFatalFailure()) return;
    const int channels = std::min(e.channels, 2);
    jWaveMix::PrefRate = e.rate;
    jWaveMix::PrefChannels = int16_t(channels);
    std::unique_ptr<jAudio> sound(OpenAudio(file.c_str()));
    ASSERT_NE(sound, nullptr);
    auto* wave = dynamic_cast<jAudioWAV*>(sound.get());
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->ReadAudioHeader(0), 1);
    EXPECT_EQ(wave->Encoding(), e.expect);
    EXPECT_EQ(wave->Decoded(), e.path != Stored);
    EXPECT_EQ(wave->track.channels, channels);
    EXPECT_EQ(wave->track.bitsPerSample, e.path == Stored && std::string(e.expect) != "16-bit PCM" ? 8 : 16);
    std::vector<int16_t> played = PlayWhole(device, *sound);
    if (e.path == Lossy) {
        // Codecs may trim their delay differently; the shape must agree.
        EXPECT_NEAR(double(wave->track.lengthSamples), double(reference.size()), 2048.0 * channels);
        EXPECT_GT(ErrorBelow(reference, played, channels, 1200), 40.0);
        return;
    }
    EXPECT_EQ(wave->track.lengthSamples, reference.size());
    EXPECT_EQ(wave->track.lengthMs, reference.size() / size_t(channels) * 1000 / e.rate);
    ASSERT_GE(played.size(), reference.size());
    // Beyond the sound only the rest of its last output buffer, silent.
    EXPECT_LE(played.size() - reference.size(), size_t(e.rate / 8 + 16) * size_t(channels));
    // Stored samples are the file's own; decoders may round the last bit another way.
    const int tolerance = e.path == Stored ? 0 : 1;
    for (size_t i = 0; i < reference.size(); ++i) ASSERT_NEAR(played[i], reference[i], tolerance) << "sample " << i;
    EXPECT_TRUE(std::all_of(played.begin() + long(reference.size()), played.end(), [](int16_t s) { return s == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodedSound,
    ::testing::Values(Encoding{"u8.wav", "-b 8 -e unsigned-integer", 22050, 1, "8-bit PCM", Stored},
                      Encoding{"s16.wav", "-b 16 -e signed-integer", 44100, 2, "16-bit PCM", Stored},
                      Encoding{"mulaw.wav", "-e mu-law", 8000, 1, "mu-law", Stored},
                      Encoding{"s16.aiff", "-b 16", 22050, 2, "16-bit PCM", Stored},
                      Encoding{"s8.aiff", "-b 8", 11025, 1, "8-bit PCM", Stored},
                      Encoding{"s16.aifc", "-b 16 -t aifc", 22050, 1, "16-bit PCM", Stored},
                      Encoding{"mulaw.au", "-e mu-law", 8000, 1, "mu-law", Stored},
                      Encoding{"s8.au", "-b 8 -e signed-integer", 11025, 1, "8-bit PCM", Stored},
                      Encoding{"s16.snd", "-b 16 -e signed-integer -t au", 44100, 2, "16-bit PCM", Stored},
                      Encoding{"s24.wav", "-b 24", 44100, 2, "24-bit PCM", Decoded},
                      Encoding{"s32.wav", "-b 32", 22050, 1, "32-bit PCM", Decoded},
                      Encoding{"f32.wav", "-e floating-point -b 32", 44100, 1, "32-bit float", Decoded},
                      Encoding{"f64.wav", "-e floating-point -b 64", 22050, 2, "64-bit float", Decoded},
                      Encoding{"ima.wav", "-e ima-adpcm", 22050, 1, "IMA ADPCM", Decoded},
                      Encoding{"ms.wav", "-e ms-adpcm", 11025, 2, "MS ADPCM", Decoded},
                      Encoding{"alaw.wav", "-e a-law", 8000, 1, "A-law", Decoded},
                      Encoding{"six.wav", "-b 16", 44100, 6, "16-bit PCM", Decoded},
                      Encoding{"s24.aiff", "-b 24", 44100, 1, "24-bit PCM", Decoded},
                      Encoding{"sowt.aifc", "ffmpeg:pcm_s16le", 22050, 2, "16-bit PCM", Decoded},
                      Encoding{"fl32.aifc", "-e floating-point -b 32 -t aifc", 22050, 1, "32-bit float", Decoded},
                      Encoding{"alaw.aifc", "ffmpeg:pcm_alaw", 8000, 1, "A-law", Decoded},
                      Encoding{"ulaw.aifc", "ffmpeg:pcm_mulaw", 8000, 1, "mu-law", Decoded},
                      Encoding{"s24.au", "-b 24", 44100, 1, "24-bit PCM", Decoded},
                      Encoding{"f32.au", "-e floating-point -b 32", 22050, 2, "32-bit float", Decoded},
                      Encoding{"alaw.au", "-e a-law", 8000, 1, "A-law", Decoded},
                      Encoding{"tone.flac", "-b 16", 44100, 2, "FLAC", Decoded},
                      Encoding{"tone24.flac", "-b 24", 48000, 1, "FLAC", Decoded},
                      Encoding{"tone.ogg", "-C 5", 44100, 2, "Ogg Vorbis", Lossy},
                      Encoding{"tone.opus", "ffmpeg:libopus", 48000, 2, "Ogg Opus", Lossy},
                      Encoding{"tone.mp3", "ffmpeg:libmp3lame", 44100, 2, "MP3", Lossy},
                      Encoding{"mp3.wav", "ffmpeg:libmp3lame", 44100, 2, "MP3", Lossy},
                      Encoding{"mp2.wav", "ffmpeg:mp2", 22050, 1, "MPEG layer II", Lossy}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n) c = c == '.' ? '_' : c;
        return n;
    });

// Seeking, selections and loops of a decoded sound give what the same operations give on the
// file decoded to 16-bit PCM by sox.
TEST_F(SoundTest, DecodedSelectionsMatchThoseOfPcm) {
    ASSERT_TRUE(Shell("sox --version")) << "sox is needed (./run installs it)";
    TempDir dir;
    for (std::string name : {"ima.wav", "tone.ogg"}) {
        SCOPED_TRACE(name);
        const std::string coded = (dir.path() / name).string(), pcm = (dir.path() / "pcm.wav").string();
        const std::string options = name == "ima.wav" ? "-e ima-adpcm" : "-C 3";
        ASSERT_TRUE(Shell("sox -D -n -r 22050 -c 1 " + options + " '" + coded + "' synth 0.8 sine 300:2000 vol 0.7"));
        ASSERT_TRUE(Shell("sox -D '" + coded + "' -b 16 -e signed-integer '" + pcm + "'"));
        jWaveMix::PrefRate = 22050;
        jWaveMix::PrefChannels = 1;
        std::vector<int16_t> outputs[2];
        const std::string files[2] = {coded, pcm};
        for (int k = 0; k < 2; ++k) {
            ManualWaveDevice local;
            std::unique_ptr<jAudio> sound(OpenAudio(files[k].c_str()));
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->SeekAudio(250, jSeekStart), 250u);
            ASSERT_EQ(k == 0, dynamic_cast<jAudioWAV&>(*sound).Decoded());
            ASSERT_EQ(sound->PlayAudio(300, 3), 1);  // 300 ms from 250 ms, three times
            PlayUntil(local, [&] { return !sound->audioInfo->playing; });
            outputs[k] = local.Samples();
        }
        ASSERT_EQ(outputs[0].size(), outputs[1].size());
        const size_t selection = 22050 * 300 / 1000;
        ASSERT_GE(outputs[1].size(), 3 * selection);
        for (size_t i = 0; i < outputs[0].size(); ++i) ASSERT_NEAR(outputs[0][i], outputs[1][i], 1) << "sample " << i;
        // The passes repeat the same samples.
        for (size_t i = 0; i < selection; ++i) ASSERT_EQ(outputs[0][i], outputs[0][i + 2 * selection]) << i;
    }
}

// In-place radix-2 FFT of a power-of-two length.
void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1;
            for (size_t k = 0; k < len / 2; ++k, u *= w) {
                const std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
            }
        }
    }
}

struct Spectrum {
    double toneDb;  // level at the tone, relative to full scale
    double spurDb;  // strongest component away from the tone, relative to the tone
};

// Blackman-Harris windowed spectrum of 16384 samples of the left channel starting at `from`.
Spectrum Measure(const std::vector<int16_t>& s, size_t stride, size_t from, double toneHz, double rate) {
    const size_t n = 16384;
    std::vector<std::complex<double>> a(n);
    double gain = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = 2 * M_PI * double(i) / double(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        gain += w;
        a[i] = w * (from + i < s.size() / stride ? s[(from + i) * stride] : 0) / 32768.0;
    }
    Fft(a);
    // Levels as the energy of a window's main lobe (9 bins), so that a tone between two bins
    // counts whole.
    std::vector<double> power(n / 2);
    for (size_t k = 0; k < n / 2; ++k) power[k] = std::norm(a[k]);
    auto lobe = [&](size_t centre) {
        double sum = 0;
        for (size_t k = centre > 4 ? centre - 4 : 1; k <= centre + 4 && k < n / 2; ++k) sum += power[k];
        return sum;
    };
    double windowEnergy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = 2 * M_PI * double(i) / double(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        windowEnergy += w * w;
    }
    (void)gain;
    const size_t toneBin = size_t(std::lround(toneHz / rate * double(n)));
    const double tone = lobe(toneBin);
    double spur = 1e-30;
    for (size_t k = 5; k + 5 < n / 2; ++k)
        if (k + 12 < toneBin || k > toneBin + 12) spur = std::max(spur, lobe(k));
    const double amplitude = std::sqrt(4 * tone / (double(n) * windowEnergy));
    return {20 * std::log10(amplitude), 10 * std::log10(spur / std::max(tone, 1e-30))};
}

// A tone joins an output whose rate a silent first sound fixed.
std::vector<int16_t> ToneOnOutput(uint32_t output, uint32_t rate, double toneHz) {
    jWaveMix::PrefRate = output;
    ManualWaveDevice local;
    Bytes silence = WavFile(1, 1, output, 16, Pcm16(Silence(output * 2)));
    std::vector<int16_t> tone(rate);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * toneHz * double(i) / rate)));
    Bytes toneFile = WavFile(1, 1, rate, 16, Pcm16(tone));
    jAudioWAV first, second;
    EXPECT_EQ(first.Open(silence.data(), long(silence.size())), 1);
    EXPECT_EQ(second.Open(toneFile.data(), long(toneFile.size())), 1);
    EXPECT_EQ(first.PlayAudio(0, 1), 1);
    EXPECT_EQ(second.PlayAudio(0, 1), 1);
    PlayUntil(local, [] { return !jAudioWAV::AudioMixer->channelList; });
    return local.Samples();
}

TEST_F(SoundTest, ConvertedRatesCarryNoImages) {
    struct Case {
        uint32_t output, rate;
        double toneHz;
    };
    for (Case c : {Case{22050, 11025, 4000}, Case{22050, 8000, 3000}, Case{44100, 48000, 1000}, Case{22050, 44100, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.toneHz << " Hz at " << c.rate << " on " << c.output);
        std::vector<int16_t> s = ToneOnOutput(c.output, c.rate, c.toneHz);
        size_t begin = s.size(), end = 0;
        for (size_t i = 0; i < s.size() / 2; ++i)
            if (std::abs(s[2 * i]) > 16) begin = std::min(begin, i), end = i + 1;
        ASSERT_LT(begin, end);
        // It lasts its own second (within a few samples of the converter's filter).
        EXPECT_NEAR(double(end - begin), double(c.output), 64);
        const Spectrum m = Measure(s, 2, begin + c.output / 8, c.toneHz, c.output);
        EXPECT_NEAR(m.toneDb, 20 * std::log10(16000 / 32768.0), 0.2);  // at its level, not quieter
        EXPECT_LT(m.spurDb, -70) << "tone " << m.toneDb << " dB";
    }
    // Above the output's Nyquist frequency a tone is filtered out, not folded down.
    std::vector<int16_t> s = ToneOnOutput(22050, 44100, 15000);
    const Spectrum folded = Measure(s, 2, 22050 / 2, 22050 - 15000, 22050);
    EXPECT_LT(folded.toneDb, 20 * std::log10(16000 / 32768.0) - 60);
}

TEST_F(SoundTest, ACutFileSaysSoOnce) {
    // A data chunk that claims more than the file holds: what is there plays, and one report.
    std::vector<int16_t> samples(40000, 1000);  // longer than the output ring holds
    Bytes whole = WavFile(1, 1, 22050, 16, Pcm16(samples));
    Bytes cut(whole.begin(), whole.begin() + long(whole.size() / 2));
    TempDir dir;
    const std::string name = dir.Write("cut.wav", cut);
    {
        NoticeRecorder notices;
        jAudioWAV sound;
        ASSERT_EQ(sound.Open(name.c_str(), jOpenRead), 1);
        ASSERT_EQ(sound.PlayAudio(0, 2), 1);
        PlayOut();
        ASSERT_EQ(notices.count(), 1u);
        EXPECT_EQ(notices.last().text, "File read error:" + name + ": the sound data is cut short");
        EXPECT_EQ(notices.last().icon, MB_ICONHAND);
    }
    // Cut while it plays: the file loses its second half after the header was read.
    const std::string shrinking = dir.Write("shrinking.wav", whole);
    NoticeRecorder notices;
    jAudioWAV sound;
    ASSERT_EQ(sound.Open(shrinking.c_str(), jOpenRead), 1);
    ASSERT_EQ(sound.ReadAudioHeader(0), 1);
    sound.SetBufferSize(20, 2);  // ms: most of it is read while it plays
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    std::filesystem::resize_file(shrinking, whole.size() / 2);
    PlayOut();
    EXPECT_EQ(sound.info.playing, 0);
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_EQ(notices.last().text, "File read error:" + shrinking + ": the sound data is cut short");
}

}  // namespace
