/// \file
/// Blinds: the transition rectangle cut into slats that all uncover the to-sprite from one edge
/// (plain), or open from their centre lines and close towards them (split); a split blind of
/// one slat opens or closes like a pair of doors.
#pragma once

#include <cstdint>

#include "effect/effect_strips.h"

/// Blinds (jFXBlind, jFXSplitBlind, and a wipe along a door path): slats across the path's
/// direction, of the grain size or a share of the intervals.
class jEffectBlind : public jEffectStrips {
public:
    jEffectBlind();

    void Initialize(jSpriteFX* fx) override;

    int16_t slatSize;  ///< requested slat size in pixels
};
