/// \file
/// The software mixer that owns the wave output device while sampled sound plays: every
/// playing jAudioWAV is one of its channels, converted to 16-bit signed samples at one rate
/// and channel count and added with saturation into a ring of output buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/audio_base.h"
#include "core/object.h"
#include "platform/wave_out.h"

class jAudioWAV;

/// One buffer of the output ring.
struct jOutputBuffer {
    jOutputBuffer* next;  ///< the last points back to the first
    WAVEHDR header;       ///< lpData is the data area; dwUser the mixer's address
    std::unique_ptr<int16_t[]> data;  ///< the mixed samples, interleaved
};

/// The one software mixer of all sampled sound: created with the first jAudioWAV and deleted
/// with the last, it opens the wave device when a sound plays and mixes every playing sound
/// into its output buffers. PrefRate, PrefChannels and BufferTime choose the output before the
/// device opens.
class jWaveMix : public virtual jObject {
public:
    jWaveMix();
    ~jWaveMix() override;
    jWaveMix(const jWaveMix&) = delete;
    jWaveMix& operator=(const jWaveMix&) = delete;

    /// Milliseconds per output buffer (BufferTime) and buffers in the ring, for the next time
    /// the device opens.
    void SetBufferSize(int milliseconds, int count);
    /// Fills `info` with the wave device's best standard format, its volume control and
    /// volume; 1, or 0 without a device.
    int GetAudioInfo(jAudioInfo* info);
    /// Sets the device volume from the channel's volumeLeft and volumeRight; 0 when the device
    /// has no volume control.
    int SetVolume(jAudioWAV* channel);
    /// Takes a sound that starts playing as a channel; the first opens the device, its hidden
    /// window and the output ring. 1, or 0 after a report.
    int Open(jAudioWAV* channel);
    /// Lets go of a channel; the last one closes the device. 0 when it is not a channel.
    int Close(jAudioWAV* channel);
    /// Answers MM_WOM_DONE: stops the channels whose last data has played and mixes into each
    /// buffer the device has finished with. 1 when the device has closed.
    int PlayedBuffer();
    /// Mixes every playing channel into the next free output buffer and sends it to the
    /// device; 0 when no buffer is free.
    int MixNextBuffer();

    /// Whether the mixer reads samples of this tag, depth and channel count as they are
    /// stored (8- and 16-bit PCM, 8-bit mu-law, one or two channels); sounds in any other
    /// encoding reach it decoded.
    static bool ReadsAsStored(uint16_t tag, int bits, int channels);

    static uint32_t PrefRate;      ///< preferred output rate in Hz (22050)
    static int16_t PrefChannels;   ///< preferred output channels (2)
    static int16_t BufferTime;     ///< milliseconds of sound per output buffer (125)
    /// How a sound at another rate than the output's plays. False (the default): converted,
    /// band-limited, to the output rate. True: replication as older mixers did it, each source
    /// sample written (output rate / sound rate, truncated) times, so rates that do not divide
    /// the output rate play at a shifted pitch and a rate above the output's is refused.
    static bool Replicate;

    int16_t state;  ///< 0 device closed; 1 open, the last mix met no live channel; 2 it met one
    HWAVEOUT waveOut;  ///< the open wave device; null while closed
    int16_t deviceID;  ///< the device GetAudioInfo found (-1 the mapper)
    ///@{
    /// The output format: frames per second and channels (16-bit samples).
    uint32_t samplesPerSec;
    int16_t channels;
    ///@}
    uint32_t bufferBytes;  ///< a multiple of 16
    int16_t bufferCount;  ///< buffers in the output ring
    ///@{
    /// The output ring while the device is open: its first buffer, the one mixed last and the
    /// one the device finished last.
    jOutputBuffer* firstBuffer;
    jOutputBuffer* mixBuffer;
    jOutputBuffer* playedBuffer;
    ///@}
    jAudioWAV* channelList;  ///< the playing sounds, linked by nextChannel
    HWND window;  ///< the hidden "jWaveMix" window the device's completions come to

private:
    void Release();
    int OpenDevice(jAudioWAV* channel);
    int JoinMix(jAudioWAV* channel);
    bool CreateMixWindow();
    bool ChooseOutputFormat(jAudioWAV* channel, WAVEFORMATEX* output, uint64_t* bytes);
    bool BuildOutputRing(uint64_t bytes);
    bool SetChannelFormat(jAudioWAV* channel);
    bool SetChannelRate(jAudioWAV* channel);
    void RefuseFormat(jAudioWAV* channel);
    void MixConverted(jAudioWAV* channel, jOutputBuffer* buffer);
    void StartChannel(jAudioWAV* channel);
    void MixChannel(jAudioWAV* channel, jOutputBuffer* buffer);

    bool passThrough;  // the device plays one channel's own, unmixed format
};

/// The hidden window's procedure: MM_WOM_DONE drives the shared mixer's PlayedBuffer.
LRESULT AUDIOWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
