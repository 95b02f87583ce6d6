/// \file
/// Sampled sound streamed from a file or a memory block through a ring of buffers into the
/// shared mixer: RIFF WAVE files and headerless streams that begin with a wave format record.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/audio_base.h"
#include "core/file.h"
#include "platform/wave_out.h"

class jWaveMix;

/// One buffer of a channel's ring.
struct jStreamBuffer {
    jStreamBuffer* next;  ///< the last points back to the first
    int16_t empty;        ///< 1: free for loading; 0: holds data the mixer has not used up
    uint32_t byteCount;   ///< data bytes held
    unsigned char* data;
    std::unique_ptr<unsigned char[]> block;
};

/// Sampled sound from a RIFF WAVE file, a headerless wave stream or a block of memory (which
/// must outlive it), streamed buffer by buffer into the shared mixer (AudioMixer) while it
/// plays; any number of sounds play at once. jAudioAIF and jAudioAU read their formats into
/// the same stream. The end of play is posted to the NotifyDone window.
class jAudioWAV : public jAudio, public virtual jFile {
public:
    jAudioWAV();
    ~jAudioWAV() override;

    /// The file part keeps a private record of the same name; `info` here is the audio one.
    using jAudio::info;

    /// Size in audio units (rounded up to a multiple of 4 bytes) and count of the stream
    /// buffers of the next PlayAudio.
    void SetBufferSize(uint32_t size, int count);

    /// `param`: size of the format record of a headerless stream (0 = 16).
    int ReadAudioHeader(uint32_t param) override;
    int WriteAudioHeader(jTrackInfo* info) override;
    uint32_t SeekAudio(int32_t offset, int origin) override;
    int PlayAudio(uint32_t length, int loops) override;
    int PauseAudio() override;
    int StopAudio() override;
    int SetVolume(uint16_t left, uint16_t right) override;
    int32_t ReadAudio(void* data, uint32_t count) override;
    int32_t WriteAudio(void* data, uint32_t count) override;
    int SetTrack(int track) override;
    /// Loads the next free stream buffer with up to `count` bytes (0: a whole buffer).
    virtual int LoadNextBuffer(uint32_t count);

    /// Closes the file, or, while playing, once the sound has stopped.
    void Close() override;

    /// The wave format record's tag (1 PCM, 7 mu-law); 0 without a header.
    uint16_t FormatTag() const;
    /// The name of a wave format tag's coding: "PCM", "mu-law", "IMA ADPCM" ...
    static const char* WaveCodingName(uint16_t tag);

    static jWaveMix* AudioMixer;

    int16_t bufferCount;
    uint32_t bufferSize;
    uint32_t dataStart;  ///< file position of the first sample byte; 0 for a headerless stream
    int16_t closePending;
    int16_t loopCount;  ///< passes still to play; 0 = endless
    uint32_t playLength;
    uint32_t playStart;
    std::unique_ptr<unsigned char[]> formatHandle;  ///< the wave format record (little-endian)
    unsigned char* format;
    uint32_t formatSize;
    jStreamBuffer* firstBuffer;
    jStreamBuffer* loadBuffer;
    uint32_t bytesToLoad;

    /// The mixer's view of the channel.
    jAudioWAV* nextChannel;
    jStreamBuffer* mixBuffer;
    unsigned char* mixCursor;
    WAVEHDR* endHeader;  ///< output buffer that holds the channel's last data; null while data remains
    int16_t sampleKind;  ///< 8, 16, 7 (mu-law) or 0 (pass-through)
    int16_t replication;  ///< 0 when the rate does not divide the output rate: resampled instead
    /// Resampling of a rate that does not divide the output rate: source frames per output frame
    /// and the position past `resampleLast` (the frame before mixCursor), both 32.32; the
    /// position may pass 1 (frames still to skip).
    uint64_t resampleStep;
    uint64_t resamplePhase;
    int32_t resampleLast[2];
    int16_t formatRefused;  ///< the mixer has said once that it cannot play this format

    /// Longest stream buffer accepted, and the sane ranges of a header's values.
    static constexpr uint32_t MaxBufferSize = 1u << 24;
    static constexpr uint32_t MaxRate = 384000;
    static constexpr int MaxChannels = 16;

protected:
    /// Reads the next buffer's bytes (the first steps of LoadNextBuffer); null when nothing is
    /// to be loaded. Subclasses convert the bytes and then call FinishLoad.
    jStreamBuffer* StartLoad(uint32_t count);
    int FinishLoad(jStreamBuffer* buffer);
    /// Refuses (with a report) rates, channel counts and bit depths that cannot be played or
    /// would break the conversions.
    bool CheckTrack(const char* what);
    /// Makes a zero-filled format record of `size` bytes; false (reported) without memory.
    bool NewFormat(uint32_t size);
    void FreeFormat();
    /// Where each pass starts reading: the data start, or a headerless stream's first byte.
    uint32_t DataOrigin() const { return dataStart ? dataStart : streamStart; }
    /// Puts the file at the start of the current pass; false when nothing can be read there.
    bool PositionFile();

    uint32_t streamStart;  ///< file position after a headerless stream's format record

private:
    void FreeRing();
    /// At the end of a pass: starts the next one, if loops remain.
    void NextPass();
    bool holdsMixer;      ///< counted in the mixer's use count
    uint32_t passLoaded;  ///< bytes loaded in the current pass
};
