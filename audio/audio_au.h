/// \file
/// Sun/NeXT AU (".snd") sound: mu-law, 8-bit and 16-bit linear samples.
#pragma once

#include <cstdint>

#include "audio/audio_aif.h"

class jAudioAU : public jAudioAIF {
public:
    jAudioAU();

    int ReadAudioHeader(uint32_t param) override;
};
