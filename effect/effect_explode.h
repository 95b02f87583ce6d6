/// \file
/// The explosion: a box centred in the transition rectangle grows from the centre showing the
/// to-sprite (explode), or shrinks to it showing the from-sprite (implode); four overlapping
/// bands show the other sprite around it.
#pragma once

#include "effect/effect.h"

class jEffectExplode : public jEffect {
public:
    jEffectExplode();

    void Initialize(jSpriteFX* fx) override;
    void Cycle(DWORD late) override;

    int16_t steps;
    int16_t fromBoxes;
    int16_t toBoxes;
    RECT fromBoxList[4];
    RECT toBoxList[4];
    int32_t halfWidth;  ///< 16.16
    int32_t halfHeight;
    int32_t fromBoxEdges[4][4];  ///< left, top, right, bottom, relative to the rectangle's corner
    int32_t toBoxEdges[4][4];
    int32_t fromBoxSteps[4][4];
    int32_t toBoxSteps[4][4];

private:
    /// Advances `used` boxes and lists the non-empty ones; returns how many were listed.
    int16_t StepBoxes(int32_t (*edges)[4], int32_t (*moves)[4], int used, RECT* list);
};
