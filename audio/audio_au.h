/// \file
/// Sun/NeXT AU (".snd") sound: mu-law, 8-bit and 16-bit linear samples.
#pragma once

#include <cstdint>

#include "audio/audio_aif.h"

/// AU sound, streamed as jAudioWAV streams (the big-endian samples converted as they load).
class jAudioAU : public jAudioAIF {
public:
    jAudioAU();

    /// Reads the ".snd" header from the file's position; `param` is not used. 1, or 0 when the
    /// sound cannot be played.
    int ReadAudioHeader(uint32_t param) override;
};
