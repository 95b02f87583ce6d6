/// \file
/// Sampled sound streamed from a file or a memory block through a ring of buffers into the
/// shared mixer: RIFF WAVE files and headerless streams that begin with a wave format record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_base.h"
#include "core/file.h"
#include "platform/wave_out.h"

class jWaveMix;
class SoundDecoder;
class SoundSource;
class RateConverter;

/// A run of a sound's coded bytes inside its file, such as one audio chunk of an AVI file.
struct jSoundPiece {
    uint32_t at;    ///< file position of the first byte
    uint32_t size;  ///< bytes
};

/// One buffer of a channel's ring.
struct jStreamBuffer {
    jStreamBuffer* next;  ///< the last points back to the first
    int16_t empty;        ///< 1: free for loading; 0: holds data the mixer has not used up
    uint32_t byteCount;   ///< data bytes held
    unsigned char* data;  ///< the buffer's bytes, in `block`
    std::unique_ptr<unsigned char[]> block;  ///< owns the bytes
};

/// Sampled sound from a RIFF WAVE file, a headerless wave stream or a block of memory (which
/// must outlive it), streamed buffer by buffer into the shared mixer (AudioMixer) while it
/// plays; any number of sounds play at once. jAudioAIF and jAudioAU read their formats into
/// the same stream. The end of play is posted to the NotifyDone window.
///
/// 8- and 16-bit PCM and 8-bit mu-law of one or two channels stream as they lie in the file.
/// Every other encoding libsndfile reads (24- and 32-bit PCM, floats, IMA and MS ADPCM, A-law,
/// more than two channels, ...) is decoded while it streams: the track then describes the
/// decoded sound, 16-bit PCM of one or two channels (more are mixed down to stereo), and
/// positions, lengths and selections count its bytes. Encoding() names what the file holds.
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
    /// Not supported: reports "Not implemented" and returns 0.
    int WriteAudioHeader(jTrackInfo* info) override;
    uint32_t SeekAudio(int32_t offset, int origin) override;
    /// Plays `length` units from the position (0: to the end) `loops` times, joining the mixer;
    /// a paused sound goes on instead. 1, or 0 (no header, no mixer, no memory, or a format the
    /// mixer refuses, reported).
    int PlayAudio(uint32_t length, int loops) override;
    int PauseAudio() override;
    int StopAudio() override;
    /// Sets the device volume through the mixer; always 1.
    int SetVolume(uint16_t left, uint16_t right) override;
    ///@{
    /// Copies raw bytes at the file's position; the byte count `count` units make (whatever
    /// the file held).
    int32_t ReadAudio(void* data, uint32_t count) override;
    int32_t WriteAudio(void* data, uint32_t count) override;
    ///@}
    /// One track only: the position goes back to 0; returns 0.
    int SetTrack(int track) override;
    /// Loads the next free stream buffer with up to `count` bytes (0: a whole buffer).
    virtual int LoadNextBuffer(uint32_t count);

    /// Closes the file, or, while playing, once the sound has stopped.
    void Close() override;

    /// The wave format record's tag (1 PCM, 7 mu-law); 0 without a header.
    uint16_t FormatTag() const;
    /// The name of a wave format tag's coding: "PCM", "mu-law", "IMA ADPCM" ...
    static const char* WaveCodingName(uint16_t tag);
    /// The tag of the samples themselves: an extensible record's (0xFFFE) sub-format.
    uint16_t SampleTag() const;
    /// How the file stores its samples ("16-bit PCM", "mu-law", "IMA ADPCM", "FLAC",
    /// "Ogg Vorbis", ...); empty without a header.
    std::string Encoding() const;
    /// Whether the samples are decoded from another encoding while they stream.
    bool Decoded() const { return decoder != nullptr; }

    static jWaveMix* AudioMixer;  ///< the shared mixer: made with the first sound, deleted with the last

    ///@{
    /// The stream ring of the next PlayAudio: buffers (2 by default) and bytes each (4096).
    int16_t bufferCount;
    uint32_t bufferSize;
    ///@}
    uint32_t dataStart;  ///< file position of the first sample byte; 0 for a headerless stream
    int16_t closePending;  ///< Close came while playing: the file closes when play stops
    int16_t loopCount;  ///< passes still to play; 0 = endless
    ///@{
    /// The selection played, in bytes of sample data: its length and where each pass starts.
    uint32_t playLength;
    uint32_t playStart;
    ///@}
    std::unique_ptr<unsigned char[]> formatHandle;  ///< the wave format record (little-endian)
    ///@{
    /// The wave format record (in formatHandle; null without a header) and its size in bytes.
    unsigned char* format;
    uint32_t formatSize;
    ///@}
    jStreamBuffer* firstBuffer;  ///< the stream ring while playing; null otherwise
    jStreamBuffer* loadBuffer;  ///< the buffer loaded last; the next load takes the one after it
    uint32_t bytesToLoad;  ///< bytes of the current pass still to be loaded

    ///@{
    /// The mixer's view of the channel: the next channel in its list, the stream buffer it
    /// mixes from and the next byte there.
    jAudioWAV* nextChannel;
    jStreamBuffer* mixBuffer;
    unsigned char* mixCursor;
    ///@}
    WAVEHDR* endHeader;  ///< output buffer that holds the channel's last data; null while data remains
    int16_t sampleKind;  ///< 8, 16, 7 (mu-law) or 0 (pass-through)
    /// Output samples written per source sample; 0 when the rate is converted instead.
    int16_t replication;
    /// Band-limited conversion of a rate other than the output's (null: none).
    std::unique_ptr<RateConverter> converter;
    int16_t formatRefused;  ///< the mixer has said once that it cannot play this format

    ///@{
    /// Longest stream buffer accepted, and the sane ranges of a header's values.
    static constexpr uint32_t MaxBufferSize = 1u << 24;
    static constexpr uint32_t MaxRate = 384000;
    static constexpr int MaxChannels = 16;
    static constexpr int MaxBits = 64;
    ///@}

protected:
    /// Reads the next buffer's bytes (the first steps of LoadNextBuffer); null when nothing is
    /// to be loaded. Subclasses convert the bytes and then call FinishLoad.
    jStreamBuffer* StartLoad(uint32_t count);
    /// Hands a loaded buffer to the mixer (starting the next pass when this one is loaded); 1.
    int FinishLoad(jStreamBuffer* buffer);
    /// Refuses (with a report) rates, channel counts and bit depths that cannot be played or
    /// would break the conversions.
    bool CheckTrack(const char* what);
    /// Whether the format record's bits per sample must be given (PCM, floats, A-law, mu-law):
    /// coded encodings such as MP3 may leave it 0.
    bool StoresSampleBits() const;
    /// Whether the format record's tag is MPEG audio (layers I to III), whose data is a run of
    /// frames read as such, whatever record is around it.
    bool IsMpeg() const;
    /// Makes a zero-filled format record of `size` bytes; false (reported) without memory.
    bool NewFormat(uint32_t size);
    /// Lets go of the format record and the decoder.
    void FreeFormat();
    /// Where each pass starts reading: the data start, or a headerless stream's first byte.
    uint32_t DataOrigin() const { return dataStart ? dataStart : streamStart; }
    /// Puts the file at the start of the current pass; false when nothing can be read there.
    bool PositionFile();
    /// Fills the track record and a 16-byte wave format record; false (reported) if refused.
    bool SetFormat(uint16_t tag, uint32_t rate, int channels, int bits);
    /// Seeks to a place in the file, its very end included, staying inside the file.
    void SeekBoundary(uint32_t target);
    /// Hands the file to the decoder from its start and describes the decoded sound. False
    /// when it cannot be decoded: said (naming `what` the file holds) unless the bytes are no
    /// sound at all and `quietIfUnknown`.
    bool OpenDecoder(const char* what, bool quietIfUnknown);
    /// The same over another view of the file's bytes.
    bool OpenDecoder(const char* what, bool quietIfUnknown, std::unique_ptr<SoundSource> source);
    /// Decodes a sound whose coded bytes lie in `pieces` of the file, one after the other, in
    /// the encoding the format record read last describes (IMA ADPCM, MP3, A-law, ...), as if
    /// they were the data of a WAV file with that record (MPEG audio as the frames alone). The track then describes the decoded
    /// sound. False when it cannot be decoded, said naming the encoding.
    bool DecodePieces(std::vector<jSoundPiece> pieces);
    /// Says once that the file holds less sound than its header promises.
    void ReportCut();
    /// Says once (with ReportCut: one line a file) that the decoder found the data damaged.
    void ReportDamage(const std::string& what);

    uint32_t streamStart;  ///< file position after a headerless stream's format record

private:
    friend class WavFileSource;
    void FreeRing();
    // At the end of a pass: starts the next one, if loops remain.
    void NextPass();
    std::unique_ptr<SoundDecoder> decoder;
    bool cutReported;     // ReportCut has spoken
    bool holdsMixer;      // counted in the mixer's use count
    uint32_t passLoaded;  // bytes loaded in the current pass
};
