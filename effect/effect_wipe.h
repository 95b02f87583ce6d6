/// \file
/// The wipe: an edge travels across the transition rectangle and uncovers the to-sprite behind
/// it; as a slide both sprites travel with the edge; as a cut the change comes in one step.
#pragma once

#include "effect/effect.h"

class jEffectWipe : public jEffect {
public:
    jEffectWipe();

    void Initialize(jSpriteFX* fx) override;
    void Cycle(DWORD late) override;

    int16_t steps;
    RECT fromClip;
    RECT toClip;
    int16_t fromMoved[2];
    int16_t toMoved[2];
    int32_t fromEdges[4];  ///< 16.16, relative to the transition rectangle's top-left corner
    int32_t toEdges[4];
    int32_t fromEdgeSteps[4];
    int32_t toEdgeSteps[4];
    int32_t fromSlide[2];
    int32_t toSlide[2];
    int32_t fromSlideStep[2];
    int32_t toSlideStep[2];

private:
    ///@{
    /// A diagonal wipe shows the to-sprite everywhere the from clip has left: a column beside
    /// it and a band above or below it.
    void ListDiagonalTo();
    RECT ClipOf(const int32_t* edges) const;
    bool diagonal = false;
    bool edgesMove = false;  // some edge travels (a path with a direction bit)
    RECT toParts[2];
    ///@}
};
