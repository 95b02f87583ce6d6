/// \file
/// The explosion: a box centred in the transition rectangle grows from the centre showing the
/// to-sprite (explode), or shrinks to it showing the from-sprite (implode); four overlapping
/// bands show the other sprite around it.
#pragma once

#include "effect/effect.h"

/// The explosion (jFXExplode): path jFXLeft implodes, any other explodes.
class jEffectExplode : public jEffect {
public:
    jEffectExplode();

    void Initialize(jSpriteFX* fx) override;
    void Cycle(DWORD late) override;

    int16_t steps;  ///< steps still to run
    ///@{
    /// Boxes in use per side: 1 for the centre box, 4 for the bands around it.
    int16_t fromBoxes;
    int16_t toBoxes;
    ///@}
    ///@{
    /// The rectangles handed out as fromRects and toRects.
    RECT fromBoxList[4];
    RECT toBoxList[4];
    ///@}
    ///@{
    /// Half the transition rectangle's width and height, 16.16.
    int32_t halfWidth;
    int32_t halfHeight;
    ///@}
    ///@{
    /// Per box: left, top, right, bottom (16.16, relative to the rectangle's corner), and the
    /// change of each edge at every step.
    int32_t fromBoxEdges[4][4];
    int32_t toBoxEdges[4][4];
    int32_t fromBoxSteps[4][4];
    int32_t toBoxSteps[4][4];
    ///@}

private:
    // Advances `used` boxes and lists the non-empty ones; returns how many were listed.
    int16_t StepBoxes(int32_t (*edges)[4], int32_t (*moves)[4], int used, RECT* list);
};
