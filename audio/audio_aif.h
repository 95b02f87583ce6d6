/// \file
/// AIFF and uncompressed AIFF-C sound: big-endian IFF chunks, signed big-endian samples
/// converted to the layout the mixer reads as each buffer is loaded.
#pragma once

#include <cstdint>

#include "audio/audio_wav.h"

class jAudioAIF : public jAudioWAV {
public:
    jAudioAIF();

    int ReadAudioHeader(uint32_t param) override;
    int LoadNextBuffer(uint32_t count) override;

protected:
    int IFFBeginAIF();
    int IFFBeginChunk(uint32_t chunkId);  ///< the four characters in file order (MakeFourCC)
    int IFFSkipChunk();
    static uint16_t BEtoLE(uint16_t value);
    static uint32_t BEtoLE(uint32_t value);
    /// The integer part of a big-endian 80-bit extended value (sign not examined; 0 below
    /// 1, 0xFFFFFFFF beyond 32 bits).
    static uint32_t ExtendedToLong(const unsigned char* value);

    /// Seeks to a chunk boundary, the end of the file included, and stays inside the file.
    void SeekBoundary(uint32_t target);
    /// Fills the track record and the 16-byte wave format record; false (reported) if refused.
    bool SetFormat(uint16_t tag, uint32_t rate, int channels, int bits);
};
