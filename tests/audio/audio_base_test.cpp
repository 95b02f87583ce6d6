// Time, sample and byte conversions of the audio base, and its default operations.
#include <gtest/gtest.h>

#include "audio/audio.h"

namespace {

// Writes through trackInfo, which points at the object's own track, so the next conversion uses
// the new format. The time base stays as it was.
jAudio& Format(jAudio& a, uint32_t rate, int16_t bits, int16_t channels) {
    a.trackInfo->samplesPerSec = rate;
    a.trackInfo->bitsPerSample = bits;
    a.trackInfo->channels = channels;
    return a;
}

TEST(AudioBase, Defaults) {
    jAudio a;
    EXPECT_TRUE(a.HasObjectID("AUDI"));
    EXPECT_EQ(a.audioInfo, &a.info);
    EXPECT_EQ(a.trackInfo, &a.track);
    EXPECT_EQ(a.track.samplesPerSec, 1u);
    EXPECT_EQ(a.track.bitsPerSample, 8);
    EXPECT_EQ(a.track.channels, 1);
    EXPECT_EQ(a.info.currentTrack, -1);
    EXPECT_EQ(a.info.timeBase, jTimeMilliseconds);
    EXPECT_EQ(a.info.numDevices, 0);
    EXPECT_EQ(a.notifyWindow, nullptr);
    EXPECT_EQ(a.PlayAudio(0, 1), 0);
    EXPECT_EQ(a.ReadAudio(nullptr, 10), 0);
    EXPECT_EQ(a.WriteAudio(nullptr, 10), 1);
    // A fresh track converts at 1 Hz, 8 bits, mono.
    EXPECT_EQ(a.TimeToSamples(1000, 0, 0), 1u);
    EXPECT_EQ(a.SamplesToBytes(1), 1u);
    EXPECT_EQ(a.BytesToMilliseconds(1), 1000u);
}

TEST(AudioBase, Conversions) {
    jAudio a;
    Format(a, 22050, 16, 2);
    // 1 ms is 22.05 frames, rounded up to 23, then doubled to 46. Rounding after the channels
    // would give 45.
    EXPECT_EQ(a.TimeToSamples(1, 0, 0), 46u);  // ceiling on frames, then the channels
    EXPECT_EQ(a.TimeToBytes(1000, 0, 0), 88200u);
    // Three bytes at two per sample make 1.5, and the half sample counts as a whole one.
    EXPECT_EQ(a.BytesToSamples(3), 2u);
    // Samples count both channels together, so 44100 of them are 22050 frames, one second.
    EXPECT_EQ(a.SamplesToMilliseconds(44100), 1000u);
    EXPECT_EQ(a.TimeToSamples(0, 1, 0), a.TimeToSamples(1000, 0, 0));
    EXPECT_EQ(a.TimeToSamples(0, 0, 1), a.TimeToSamples(60000, 0, 0));
    // The parts are summed with their signs: 60000 - 1000 + 500 = 59500 ms.
    EXPECT_EQ(a.TimeToSamples(500, -1, 1), a.TimeToSamples(59500, 0, 0));  // sign-extended
    Format(a, 11025, 8, 1);
    // 125 ms is 1378.125 frames, rounded up.
    EXPECT_EQ(a.TimeToBytes(125, 0, 0), 1379u);
    EXPECT_EQ(a.SamplesToBytes(3), 3u);
    // Long sounds: the products do not wrap at 32 bits.
    Format(a, 44100, 16, 2);
    // 44100 Hz times 600000 ms is about 26 billion, far over 32 bits, though the result itself
    // fits.
    EXPECT_EQ(a.TimeToSamples(0, 0, 10), 2u * 44100 * 600);
    EXPECT_EQ(a.SamplesToMilliseconds(2u * 44100 * 600), 600000u);
}

TEST(AudioBase, TimeBases) {
    jAudio a;
    Format(a, 8000, 16, 1);
    EXPECT_EQ(a.AudioToBytes(1000), 16000u);
    EXPECT_EQ(a.BytesToAudio(16000), 1000u);
    a.SetTimeBase(jTimeSamples);
    EXPECT_EQ(a.AudioToBytes(10), 20u);
    EXPECT_EQ(a.BytesToAudio(20), 10u);
    // Under a time base other than milliseconds or samples, the number is taken as bytes and
    // passes through both ways unchanged.
    for (int base : {2, 3, -1}) {
        a.SetTimeBase(jTimeBase(base));
        EXPECT_EQ(a.AudioToBytes(12345), 12345u) << base;
        EXPECT_EQ(a.BytesToAudio(12345), 12345u) << base;
    }
}

// Every conversion goes through the virtual slots: overriding one changes those built on it.
TEST(AudioBase, ConversionsCallEachOtherVirtually) {
    struct Doubled : jAudio {
        uint32_t SamplesToBytes(uint32_t samples) override { return 2 * jAudio::SamplesToBytes(samples); }
    } a;
    Format(a, 1000, 8, 1);
    // 10 ms at 1000 Hz is 10 samples of one byte, and the override doubles them.
    EXPECT_EQ(a.TimeToBytes(10, 0, 0), 20u);
    EXPECT_EQ(a.AudioToBytes(10), 20u);
}

TEST(AudioBase, SetTrack) {
    jAudio a;
    // With no tracks yet, a refused number leaves the current track alone, and the return value is
    // that track.
    EXPECT_EQ(a.SetTrack(0), -1);
    EXPECT_EQ(a.SetTrack(5), -1);
    a.info.numTracks = 3;
    EXPECT_EQ(a.SetTrack(2), 2);
    EXPECT_EQ(a.SetTrack(3), 2);
    EXPECT_EQ(a.SetTrack(-4), -4);  // negative values pass and are stored
    EXPECT_EQ(a.info.currentTrack, -4);
}

TEST(AudioBase, ZeroFormatNeverDivides) {
    jAudio a;
    // Zero rate, bits and channels would be divisors here, so these conversions must give 0
    // instead.
    Format(a, 0, 0, 0);
    EXPECT_EQ(a.BytesToSamples(100), 0u);
    EXPECT_EQ(a.SamplesToMilliseconds(100), 0u);
    EXPECT_EQ(a.BytesToMilliseconds(100), 0u);
}

}  // namespace
