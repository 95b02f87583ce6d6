/// \file
/// The abstract audio track: the playback interface, the track and device records, the
/// conversions between milliseconds, samples and bytes, and the end-of-play notification.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "core/source_info.h"

/// The unit of every position, length and selection of a sound (SetTimeBase).
enum jTimeBase : int16_t {
    jTimeMilliseconds = 0,
    jTimeSamples = 1,  ///< single sample values: a stereo frame is 2 samples
    jTimeBytes = 2,
};

/// The format and length of a track.
struct jTrackInfo {
    uint32_t samplesPerSec;  ///< sample frames per second
    int16_t bitsPerSample;   ///< bits of one sample value (8 or 16 as the mixer reads it)
    int16_t channels;        ///< sample values per frame
    uint32_t lengthSamples;  ///< frames x channels
    ///@{
    /// The track's length in bytes of sample data and in milliseconds.
    uint32_t lengthBytes;
    uint32_t lengthMs;
    ///@}
};
static_assert(sizeof(jTrackInfo) == 20);

/// The device an object plays on and its playback state.
struct jAudioInfo {
    int16_t numDevices;  ///< 0: the object cannot play
    int16_t deviceID;    ///< wave device (-1 the mapper) or MCI device
    ///@{
    /// The device's best format: frames per second, bits per sample value, channels.
    uint32_t samplesPerSec;
    int16_t bitsPerSample;
    int16_t channels;
    ///@}
    int16_t numTracks;  ///< tracks to choose from with SetTrack (an AVI's audio streams)
    ///@{
    /// The device volume of each side, 0 to 0xFFFF (both the same without separate control).
    uint16_t volumeLeft;
    uint16_t volumeRight;
    ///@}
    jTimeBase timeBase;  ///< the unit of positions and lengths
    uint16_t flags;  ///< bit 0 volume control, bit 1 separate left and right volumes
    int16_t currentTrack;  ///< the track chosen; -1 none
    uint32_t position;  ///< bytes for sampled audio
    int16_t playing;    ///< stays nonzero while paused
    int16_t paused;     ///< nonzero between PauseAudio and the next PlayAudio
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

    /// Reads the sound's header into trackInfo (`param`: what the class needs to know, see
    /// each); 1, or 0 after a report. 0 here, for a sound without a header.
    virtual int ReadAudioHeader(uint32_t param);
    /// Writing sounds: not supported; 0.
    virtual int WriteAudioHeader(jTrackInfo* info);
    /// Sets where the next PlayAudio starts: `offset` in the time base from the start, the
    /// current position or the end (`origin`, jSeekFlags); the position now. A playing sound
    /// moves nothing and returns 0 (a MIDI one moves the sequencer).
    virtual uint32_t SeekAudio(int32_t offset, int origin);
    /// A positive loop count plays the selection that many times; 0 or less repeats it until
    /// StopAudio. A length of 0 plays to the end.
    virtual int PlayAudio(uint32_t length, int loops);
    /// Holds a playing sound where it is, until PlayAudio goes on; 0 when it is not playing.
    virtual int PauseAudio();
    /// Ends play, back at the start, and posts the end-of-play notification; 0 when it was not
    /// playing.
    virtual int StopAudio();
    /// Sets the device volume of each side, 0 to 0xFFFF; 1, or 0 when the device has no volume
    /// control.
    virtual int SetVolume(uint16_t left, uint16_t right);
    /// When playback stops, `message` is posted to `window` with wParam `param` and lParam
    /// the address of this jAudio.
    virtual void NotifyDone(HWND window, uint16_t message, uint16_t param);
    ///@{
    /// Copies `count` units (the time base's) of raw sample data from or to the file at its
    /// position; the number of bytes that makes. 0 here.
    virtual int32_t ReadAudio(void* data, uint32_t count);
    virtual int32_t WriteAudio(void* data, uint32_t count);
    ///@}
    /// Chooses track `track` when the sound has that many (numTracks); the track now chosen.
    virtual int SetTrack(int track);
    /// The unit of positions, lengths and selections from now on.
    virtual void SetTimeBase(jTimeBase base);
    ///@{
    /// A time (milliseconds plus seconds and minutes) as samples (frames times channels,
    /// rounded up) or bytes of the track's format.
    virtual uint32_t TimeToSamples(uint32_t milliseconds, int seconds, int minutes);
    virtual uint32_t TimeToBytes(uint32_t milliseconds, int seconds, int minutes);
    ///@}
    ///@{
    /// Conversions between the track's units: samples (values of all channels), bytes and
    /// milliseconds (rounded down; bytes from samples rounded up). 0 for a track without a
    /// rate or depth.
    virtual uint32_t SamplesToMilliseconds(uint32_t samples);
    virtual uint32_t SamplesToBytes(uint32_t samples);
    virtual uint32_t BytesToMilliseconds(uint32_t bytes);
    virtual uint32_t BytesToSamples(uint32_t bytes);
    ///@}
    ///@{
    /// Between the time base's units and bytes.
    virtual uint32_t AudioToBytes(uint32_t units);
    virtual uint32_t BytesToAudio(uint32_t bytes);
    ///@}

    ///@{
    /// The playback state and the track's format: public views of `info` and `track`.
    jAudioInfo* audioInfo;
    jTrackInfo* trackInfo;
    ///@}
    ///@{
    /// The records audioInfo and trackInfo point at.
    jAudioInfo info;
    jTrackInfo track;
    ///@}
    /// What the file is as stored (format, bits per sample value, coding such as "mu-law"):
    /// filled by the class with the header.
    jSourceInfo soundSource{};
    ///@{
    /// Where NotifyDone posts the end of play: window (null: nowhere), message, wParam.
    HWND notifyWindow;
    uint16_t notifyMessage;
    uint16_t notifyParam;
    ///@}

protected:
    /// Posts the end-of-play message, if one was asked for.
    void PostDone();
};
