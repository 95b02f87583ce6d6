/// \file
/// The weave: thin strips along which the to-sprite pushes in while the from-sprite gives way,
/// neighbours from opposite ends; all at once, or starting one after another as a wave.
#pragma once

#include <cstdint>

#include "effect/effect_strips.h"

/// The weave (jFXWeave, and jFXWeaveWave with each strip starting a step after the one before).
class jEffectWeave : public jEffectStrips {
public:
    jEffectWeave();

    void Initialize(jSpriteFX* fx) override;

    int16_t stripSize;  ///< strip width in pixels
    int16_t divisions;  ///< strips wanted when no grain size is given
};
