// Sound that the mixer cannot read as it lies in the file (24- and 32-bit PCM, floats, ADPCM,
// A-law, AIFF-C encodings, more than two channels, FLAC, Ogg Vorbis and Opus, MP3), decoded by
// libsndfile a piece at a time as it streams, to 16-bit little-endian PCM of one or two channels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The bytes a decoder reads: the sound object's own file, so memory files decode too.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual int64_t Size() = 0;
    virtual int64_t Tell() = 0;
    virtual bool SeekTo(int64_t position) = 0;  // 0 to Size()
    virtual int64_t Read(void* data, int64_t count) = 0;  // what arrived; 0 at the end
};

class SoundDecoder {
public:
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    // Reads the header through `source` from its start. Null when libsndfile cannot: `problem`
    // then says why, and `unknown` tells whether the bytes are no sound libsndfile knows at all.
    static std::unique_ptr<SoundDecoder> Open(std::unique_ptr<SoundSource> source, std::string* problem, bool* unknown);

    uint32_t Rate() const { return rate; }
    int Channels() const { return channels; }  // 1 or 2: more are mixed down to stereo
    uint64_t Frames() const { return frames; }  // as the header says; ~0 when it does not
    // Whether Frames() is exact (PCM, ADPCM, FLAC) rather than an estimate (lossy streams).
    bool ExactLength() const { return exact; }
    // "24-bit PCM", "IMA ADPCM", "FLAC", "Ogg Vorbis", ...
    const char* Encoding() const { return encoding.c_str(); }
    // The file's format ("WAV", "AIFF", "AU", "FLAC", "Ogg", "MP3") and the bits per sample
    // value it stores (0 where a codec stores none).
    const char* Container() const { return container; }
    int StoredBits() const { return storedBits; }

    // The next Read starts at `frame`; false when the stream cannot go there.
    bool Seek(uint64_t frame);
    // Up to `count` frames of 16-bit little-endian samples at `out`; the frames written, fewer
    // at the end of the sound or where its data breaks off.
    uint32_t Read(unsigned char* out, uint32_t count);

    // What the codec found wrong in the data read so far, in its words ("big_values too
    // large!"; what it would have printed itself is caught), or empty.
    const std::string& Damage() const { return damage; }
    // The stream is known to end before its own end (an Ogg stream whose last page is not
    // its last, as a file cut short leaves it).
    bool CutShort() const { return cut; }

    // Weights of each file channel in left and right when mixing down.
    struct Weights {
        float left;
        float right;
    };
    // By libsndfile's channel positions (0 where there are none): front left and right whole,
    // centre and surround at -3 dB, low frequencies left out.
    static std::vector<Weights> MixDown(const std::vector<int>& positions);

private:
    SoundDecoder() = default;
    std::unique_ptr<SoundSource> source;
    void* file = nullptr;  // SNDFILE
    uint32_t rate = 0;
    int fileChannels = 0;
    int channels = 0;
    uint64_t frames = 0;
    bool exact = true;
    std::string encoding;
    const char* container = "";
    int storedBits = 0;
    std::vector<Weights> weights;  // empty: no mix-down
    std::vector<float> scratch;
    std::string damage;
    bool cut = false;
    uint64_t reached = 0;  // the frame the next Read starts at
    bool ogg = false;
    bool pagesChecked = false;  // an Ogg stream's pages are checked once, when it ends
    // Keeps the first thing the codec said while reading as the damage.
    void Heard(const std::string& text);
};
