// Files made by sox decode, through the readers and the mixer, to the samples sox reports.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"
#include "support/sound_fixtures.h"

namespace {

// Checks that the WAV, AU and AIFF readers give the same samples as sox. For each row of the table
// at the end, sox synthesises a tone into a file and then decodes that file to raw 16-bit
// little-endian samples, which serve as the reference. The sound class for the file's extension
// then reads it and plays it through the mixer into the manual device, whose samples are compared
// one by one. Each sox step must exit with status zero before the next one runs; its error output
// is discarded.
bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// Joins the bytes in pairs, low byte first, and drops an odd last byte. A file that cannot be
// opened gives an empty vector, which the caller's size check catches.
std::vector<int16_t> ReadRaw16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s;
    for (size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(int16_t(b[i] | b[i + 1] << 8));
    return s;
}

// The extension in `name` matters twice: sox picks the container from it unless `options` has -t,
// and the test picks the reader class from it.
struct Made {
    const char* name;
    const char* options;  // sox output options
    uint32_t rate;
    uint16_t channels;
};

// GoogleTest finds this by argument-dependent lookup and shows the file name for a failing
// parameter instead of its raw bytes.
void PrintTo(const Made& m, std::ostream* os) { *os << m.name; }

class SoxCrossCheck : public SoundTest, public ::testing::WithParamInterface<Made> {};

TEST_P(SoxCrossCheck, SameSamplesAsSox) {
    ASSERT_TRUE(Shell("sox --version >/dev/null")) << "sox is needed (./run installs it)";
    const Made& m = GetParam();
    TempDir dir;
    std::string file = (dir.path() / m.name).string();
    std::string raw = (dir.path() / "reference.raw").string();
    std::string tone = m.channels == 2 ? "synth 0.3 sine 440 sine 1250" : "synth 0.3 sine 440";
    // -D turns dither off, here and in the decoding below; its random noise would make an exact
    // comparison fail.
    ASSERT_TRUE(Shell("sox -D -n -r " + std::to_string(m.rate) + " -c " + std::to_string(m.channels) + " " + m.options +
                    " '" + file + "' " + tone + " vol 0.9"));
    ASSERT_TRUE(Shell("sox -D '" + file + "' -t raw -e signed-integer -b 16 -L '" + raw + "'"));
    auto reference = ReadRaw16(raw);
    ASSERT_GT(reference.size(), 1000u);

    // Played 1:1 so that the output is the decoded samples themselves.
    jWaveMix::PrefRate = m.rate;
    jWaveMix::PrefChannels = int16_t(m.channels);
    std::string name = m.name;
    std::unique_ptr<jAudioWAV> sound;
    if (name.ends_with(".wav"))
        sound = std::make_unique<jAudioWAV>();
    else if (name.ends_with(".au") || name.ends_with(".snd"))
        sound = std::make_unique<jAudioAU>();
    else
        sound = std::make_unique<jAudioAIF>();
    ASSERT_EQ(sound->Open(file.c_str(), jOpenFlags(MMIO_READ)), 1);
    ASSERT_EQ(sound->ReadAudioHeader(0), 1);
    EXPECT_EQ(sound->track.samplesPerSec, m.rate);
    EXPECT_EQ(sound->track.channels, m.channels);
    // The length counts the samples of both channels: 0.3 s at 44100 Hz stereo is 13230 frames, so
    // 26460.
    EXPECT_EQ(sound->track.lengthSamples, reference.size());
    ASSERT_EQ(sound->PlayAudio(0, 1), 1);
    PlayUntil(device, [&] { return !sound->info.playing; });
    auto played = device.Samples();
    // Output comes in whole buffers, so more may be played than the file holds; the surplus must
    // be silence.
    ASSERT_GE(played.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(played[i], reference[i]) << "sample " << i;
    EXPECT_TRUE(std::all_of(played.begin() + long(reference.size()), played.end(), [](int16_t s) { return s == 0; }));
    sound->Close();
}

INSTANTIATE_TEST_SUITE_P(Formats, SoxCrossCheck,
                         ::testing::Values(Made{"u8.wav", "-b 8 -e unsigned-integer", 22050, 1},
                                           Made{"s16.wav", "-b 16 -e signed-integer", 44100, 2},
                                           Made{"mulaw.wav", "-e mu-law", 8000, 1},
                                           Made{"s16.aiff", "-b 16", 22050, 2},
                                           Made{"s8.aiff", "-b 8", 11025, 1},
                                           Made{"s16.aifc", "-b 16 -t aifc", 22050, 1},
                                           Made{"mulaw.au", "-e mu-law", 8000, 1},
                                           Made{"s8.au", "-b 8 -e signed-integer", 11025, 1},
                                           Made{"s16.snd", "-b 16 -e signed-integer -t au", 44100, 2}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so u8.wav
                             // becomes u8_wav.
                             std::string n = info.param.name;
                             for (char& c : n) c = c == '.' ? '_' : c;
                             return n;
                         });

}  // namespace
