/// \file
/// The wipe: an edge travels across the transition rectangle and uncovers the to-sprite behind
/// it; as a slide both sprites travel with the edge; as a cut the change comes in one step.
#pragma once

#include "effect/effect.h"

/// The wipe, slide and cut (jFXWipe, jFXSlide, jFXCut): the path's direction bits say where
/// the edge travels (two of them: diagonally); without one the change comes at the end.
class jEffectWipe : public jEffect {
public:
    jEffectWipe();

    void Initialize(jSpriteFX* fx) override;
    void Cycle(DWORD late) override;

    int16_t steps;  ///< steps still to run
    ///@{
    /// Where each sprite is shown this step, in back-buffer pixels (the rectangles handed out).
    RECT fromClip;
    RECT toClip;
    ///@}
    ///@{
    /// How far (x, y) a slide has moved each sprite from where it stood, in pixels; the
    /// from-sprite is put back at the end.
    int16_t fromMoved[2];
    int16_t toMoved[2];
    ///@}
    ///@{
    /// Each side's clip as left, top, right, bottom (16.16, relative to the transition
    /// rectangle's top-left corner), and the change of each edge at every step.
    int32_t fromEdges[4];
    int32_t toEdges[4];
    int32_t fromEdgeSteps[4];
    int32_t toEdgeSteps[4];
    ///@}
    ///@{
    /// A slide's offset (x, y) of each sprite from where it stood (16.16) and its change at
    /// every step; the to-sprite's ends at 0, where it was placed.
    int32_t fromSlide[2];
    int32_t toSlide[2];
    int32_t fromSlideStep[2];
    int32_t toSlideStep[2];
    ///@}

private:
    // A diagonal wipe shows the to-sprite everywhere the from clip has left: a column beside
    // it and a band above or below it.
    void ListDiagonalTo();
    RECT ClipOf(const int32_t* edges) const;
    bool diagonal = false;
    bool edgesMove = false;  // some edge travels (a path with a direction bit)
    RECT toParts[2];
};
