/// \file
/// The abstract audio track: the playback interface, the track and device records, the
/// conversions between milliseconds, samples and bytes, and the end-of-play notification.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "core/source_info.h"

enum jTimeBase : int16_t {
    jTimeMilliseconds = 0,
    jTimeSamples = 1,  ///< single sample values: a stereo frame is 2 samples
    jTimeBytes = 2,
};

/// The format and length of a track.
struct jTrackInfo {
    uint32_t samplesPerSec;
    int16_t bitsPerSample;
    int16_t channels;
    uint32_t lengthSamples;  ///< frames x channels
    uint32_t lengthBytes;
    uint32_t lengthMs;
};
static_assert(sizeof(jTrackInfo) == 20);

/// The device an object plays on and its playback state.
struct jAudioInfo {
    int16_t numDevices;  ///< 0: the object cannot play
    int16_t deviceID;    ///< wave device (-1 the mapper) or MCI device
    uint32_t samplesPerSec;
    int16_t bitsPerSample;
    int16_t channels;
    int16_t numTracks;
    uint16_t volumeLeft;
    uint16_t volumeRight;
    jTimeBase timeBase;
    uint16_t flags;  ///< bit 0 volume control, bit 1 separate left and right volumes
    int16_t currentTrack;
    uint32_t position;  ///< bytes for sampled audio
    int16_t playing;    ///< stays nonzero while paused
    int16_t paused;
};
static_assert(sizeof(jAudioInfo) == 32);

/// A sound or a piece of music: the playback interface every audio class keeps (PlayAudio,
/// PauseAudio, StopAudio, SeekAudio, SetVolume), the track's format and length (`trackInfo`),
/// the device and playback state (`audioInfo`), and conversions between the time base's units
/// (milliseconds by default, samples or bytes) in which every position and length is given.
class jAudio : public virtual jObject {
public:
    jAudio();
    jAudio(const jAudio&) = delete;
    jAudio& operator=(const jAudio&) = delete;
    ~jAudio() override;

    virtual int ReadAudioHeader(uint32_t param);
    virtual int WriteAudioHeader(jTrackInfo* info);
    virtual uint32_t SeekAudio(int32_t offset, int origin);
    /// A positive loop count plays the selection that many times; 0 or less repeats it until
    /// StopAudio. A length of 0 plays to the end.
    virtual int PlayAudio(uint32_t length, int loops);
    virtual int PauseAudio();
    virtual int StopAudio();
    virtual int SetVolume(uint16_t left, uint16_t right);
    /// When playback stops, `message` is posted to `window` with wParam `param` and lParam
    /// the address of this jAudio.
    virtual void NotifyDone(HWND window, uint16_t message, uint16_t param);
    virtual int32_t ReadAudio(void* data, uint32_t count);
    virtual int32_t WriteAudio(void* data, uint32_t count);
    virtual int SetTrack(int track);
    virtual void SetTimeBase(jTimeBase base);
    virtual uint32_t TimeToSamples(uint32_t milliseconds, int seconds, int minutes);
    virtual uint32_t TimeToBytes(uint32_t milliseconds, int seconds, int minutes);
    virtual uint32_t SamplesToMilliseconds(uint32_t samples);
    virtual uint32_t SamplesToBytes(uint32_t samples);
    virtual uint32_t BytesToMilliseconds(uint32_t bytes);
    virtual uint32_t BytesToSamples(uint32_t bytes);
    virtual uint32_t AudioToBytes(uint32_t units);
    virtual uint32_t BytesToAudio(uint32_t bytes);

    jAudioInfo* audioInfo;
    jTrackInfo* trackInfo;
    jAudioInfo info;
    jTrackInfo track;
    /// What the file is as stored (format, bits per sample value, coding such as "mu-law"):
    /// filled by the class with the header.
    jSourceInfo soundSource{};
    HWND notifyWindow;
    uint16_t notifyMessage;
    uint16_t notifyParam;

protected:
    /// Posts the end-of-play message, if one was asked for.
    void PostDone();
};
