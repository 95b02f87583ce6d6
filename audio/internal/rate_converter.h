// Band-limited conversion of one mixer channel's rate to the output rate with libsoxr,
// streaming: 16-bit interleaved frames in, 16-bit interleaved frames out, at any ratio.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class RateConverter {
public:
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // A converter of `channels` interleaved channels; null when libsoxr refuses or memory fails.
    static std::unique_ptr<RateConverter> Make(uint32_t inRate, uint32_t outRate, int channels);

    // Takes up to `inFrames` frames at `in` (*used tells how many it took) and writes at most
    // `room` frames to `out`; returns the frames written.
    uint32_t Process(const int16_t* in, uint32_t inFrames, uint32_t* used, int16_t* out, uint32_t room);
    // After the last input: what is still held, at most `room` frames; 0 once all is out.
    uint32_t Flush(int16_t* out, uint32_t room);
    // Ready for a new sound: nothing held.
    void Clear();

    int Channels() const { return channels; }
    // Room for a piece of input or output, in samples (frames x channels).
    std::vector<int16_t> input;
    std::vector<int16_t> output;
    static constexpr uint32_t pieceFrames = 512;

private:
    RateConverter() = default;
    void* soxr = nullptr;
    int channels = 1;
    bool flushed = false;
};
