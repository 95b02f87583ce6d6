/// \file
/// AIFF and uncompressed AIFF-C sound: big-endian IFF chunks, signed big-endian samples
/// converted to the layout the mixer reads as each buffer is loaded.
#pragma once

#include <cstdint>

#include "audio/audio_wav.h"

/// AIFF and AIFF-C sound, streamed as jAudioWAV streams; compressed AIFF-C codings are
/// decoded while they stream.
class jAudioAIF : public jAudioWAV {
public:
    jAudioAIF();

    /// Reads the FORM, COMM and SSND chunks from the file's position; `param` is not used. 1,
    /// or 0 when the sound cannot be played.
    int ReadAudioHeader(uint32_t param) override;
    int LoadNextBuffer(uint32_t count) override;

protected:
    /// Finds the first AIFF or AIFF-C form from the file's position and stands at its chunks;
    /// 1, or 0 when there is none.
    int IFFBeginAIF();
    int IFFBeginChunk(uint32_t chunkId);  ///< the four characters in file order (MakeFourCC)
    /// Goes past the chunk at the file's position (its padding byte included); 0 at the end of
    /// the form.
    int IFFSkipChunk();
    ///@{
    /// The value with its bytes reversed (big- to little-endian, and back).
    static uint16_t BEtoLE(uint16_t value);
    static uint32_t BEtoLE(uint32_t value);
    ///@}
    /// The integer part of a big-endian 80-bit extended value (sign not examined; 0 below
    /// 1, 0xFFFFFFFF beyond 32 bits).
    static uint32_t ExtendedToLong(const unsigned char* value);
};
