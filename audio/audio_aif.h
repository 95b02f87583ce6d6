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
};
