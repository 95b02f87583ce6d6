// Sound files made in test code, and a fixture with a manual device and a notification window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/audio.h"
#include "support/notice_recorder.h"
#include "support/writers/riff_writer.h"
#include "support/wave_support.h"

constexpr UINT WM_SOUND_DONE = WM_USER + 7;

inline Bytes FormatRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes f;
    PutLE16(f, tag);
    PutLE16(f, channels);
    PutLE32(f, rate);
    PutLE32(f, rate * channels * ((bits + 7) / 8));
    PutLE16(f, uint16_t(channels * ((bits + 7) / 8)));
    PutLE16(f, bits);
    return f;
}

inline Bytes WavFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
    return Form("WAVE", Concat({Chunk("fmt ", FormatRecord(tag, channels, rate, bits)), Chunk("data", data)}));
}

inline Bytes Pcm16(const std::vector<int16_t>& samples) {
    Bytes b;
    for (int16_t s : samples) PutLE16(b, uint16_t(s));
    return b;
}

// Bytes 0, 1, 2, ... (mod 256) as sample data.
inline Bytes Ramp(size_t count, unsigned start = 0) {
    Bytes b(count);
    for (size_t i = 0; i < count; ++i) b[i] = uint8_t(start + i);
    return b;
}

inline std::vector<int16_t> Silence(size_t n) { return std::vector<int16_t>(n, 0); }

// Statics restored, a manual device installed and a window to be notified.
class SoundTest : public ::testing::Test {
protected:
    void TearDown() override {
        jWaveMix::PrefRate = 22050;
        jWaveMix::PrefChannels = 2;
        jWaveMix::BufferTime = 125;
        jWaveMix::Replicate = false;
    }

    // A sound opened on memory (which must outlive it) and told to notify `notify`.
    template <typename Sound = jAudioWAV>
    void Prepare(Sound& sound, Bytes& file, uint16_t param = 0) {
        ASSERT_EQ(sound.Open(file.data(), long(file.size())), 1);
        sound.NotifyDone(notify.Handle(), WM_SOUND_DONE, param);
    }

    // Plays until every channel has stopped (or `limit` buffers).
    int PlayOut(int limit = 10000) {
        return PlayUntil(device, [] { return !jAudioWAV::AudioMixer || !jAudioWAV::AudioMixer->channelList; }, limit);
    }

    ManualWaveDevice device;
    NotifyWindow notify;
};
