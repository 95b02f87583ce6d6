/*
 * Supplies the default state of a sound, placeholder playback methods for derived classes to
 * override, and the conversions between milliseconds, samples and bytes. The conversions go by way
 * of samples, which are single values and not frames, and read the rate, depth and channels from
 * trackInfo, so the format must be set before they are used. AudioToBytes and BytesToAudio choose
 * among them by the current time base.
 */
#include "audio/audio_base.h"

#include "platform/window.h"

namespace {
// The products are formed in 64 bits, so long sounds convert correctly; results are 32-bit.
// A zero divisor (a track without a format, such as MIDI's bit depth) gives 0.
uint32_t Divide(uint64_t value, uint64_t divisor) { return divisor ? uint32_t(value / divisor) : 0; }
}  // namespace

// Both pointers refer to the object's own records, so code that goes through audioInfo and info
// sees the same state.
jAudio::jAudio() : audioInfo(&info), trackInfo(&track), info{}, track{}, notifyWindow(nullptr), notifyMessage(0), notifyParam(0) {
    SetObjectID("AUDI");
    track.samplesPerSec = 1;
    track.bitsPerSample = 8;
    track.channels = 1;
    info.timeBase = jTimeMilliseconds;
    info.currentTrack = -1;
}

jAudio::~jAudio() = default;

int jAudio::ReadAudioHeader(uint32_t) { return 0; }
int jAudio::WriteAudioHeader(jTrackInfo*) { return 0; }
uint32_t jAudio::SeekAudio(int32_t, int) { return 0; }
int jAudio::PlayAudio(uint32_t, int) { return 0; }
int jAudio::PauseAudio() { return 0; }
int jAudio::StopAudio() { return 0; }
int jAudio::SetVolume(uint16_t, uint16_t) { return 0; }

void jAudio::NotifyDone(HWND window, uint16_t message, uint16_t param) {
    notifyWindow = window;
    notifyMessage = message;
    notifyParam = param;
}

int32_t jAudio::ReadAudio(void*, uint32_t) { return 0; }
int32_t jAudio::WriteAudio(void*, uint32_t) { return 1; }

int jAudio::SetTrack(int n) {
    // A number at or beyond numTracks changes nothing, and the track still current is returned.
    if (n >= audioInfo->numTracks) return audioInfo->currentTrack;
    audioInfo->currentTrack = int16_t(n);
    return n;
}

void jAudio::SetTimeBase(jTimeBase base) { audioInfo->timeBase = base; }

uint32_t jAudio::TimeToSamples(uint32_t milliseconds, int seconds, int minutes) {
    // Seconds and minutes are sign-extended; the total wraps modulo 2^32 like the fields do.
    uint32_t t = milliseconds + 1000u * (uint32_t(seconds) + 60u * uint32_t(minutes));
    // Part frames round up: 1 ms at 22050 is 22.05 frames and gives 23, or 46 samples in stereo.
    uint64_t frames = (uint64_t(t) * trackInfo->samplesPerSec + 999) / 1000;
    return uint32_t(uint64_t(uint16_t(trackInfo->channels)) * frames);
}

uint32_t jAudio::TimeToBytes(uint32_t milliseconds, int seconds, int minutes) {
    return SamplesToBytes(TimeToSamples(milliseconds, seconds, minutes));
}

uint32_t jAudio::SamplesToMilliseconds(uint32_t samples) {
    // 88200 stereo samples at 44100 give 2000 here, and dividing by the 2 channels gives 1000 ms.
    uint32_t perChannel = Divide(uint64_t(samples) * 1000, trackInfo->samplesPerSec);
    return Divide(perChannel, uint16_t(trackInfo->channels));
}

uint32_t jAudio::SamplesToBytes(uint32_t samples) {
    // Bits round up to whole bytes: 3 samples of 12 bits are 36 bits, which take 5 bytes.
    return uint32_t((uint64_t(samples) * uint16_t(trackInfo->bitsPerSample) + 7) / 8);
}

uint32_t jAudio::BytesToMilliseconds(uint32_t bytes) { return SamplesToMilliseconds(BytesToSamples(bytes)); }

uint32_t jAudio::BytesToSamples(uint32_t bytes) {
    uint64_t bits = uint16_t(trackInfo->bitsPerSample);
    // A partial sample counts as one, so 5 bytes of 16-bit sound give 3 samples. A depth of 0
    // gives 0.
    return bits ? uint32_t((8 * uint64_t(bytes) + bits - 1) / bits) : 0;
}

uint32_t jAudio::AudioToBytes(uint32_t units) {
    switch (audioInfo->timeBase) {
        case jTimeMilliseconds: return TimeToBytes(units, 0, 0);
        case jTimeSamples: return SamplesToBytes(units);
        default: return units;
    }
}

uint32_t jAudio::BytesToAudio(uint32_t bytes) {
    switch (audioInfo->timeBase) {
        case jTimeMilliseconds: return BytesToMilliseconds(bytes);
        case jTimeSamples: return BytesToSamples(bytes);
        default: return bytes;
    }
}

void jAudio::PostDone() {
    // The cast fixes lParam as the address of the jAudio part, whatever the derived class. The
    // message is queued, so the window handles it after this call has returned.
    if (notifyWindow)
        PostMessage(notifyWindow, notifyMessage, notifyParam, reinterpret_cast<LPARAM>(static_cast<jAudio*>(this)));
}
