/// \file
/// The base of the effects made of strips (the blinds and the weave): each side's strips as
/// 16.16 edges that move by their own steps, optionally after a delay, listed anew each step.
#pragma once

#include <cstdint>
#include <memory>

#include "effect/effect.h"

/// Two lists of strips, one per side, and the steps that move them. A strip effect sets the
/// strips' edges, moves and delays in its Initialize (after AllocRects) and lists them with
/// MakeLists; Cycle then moves every strip and lists the sides again until the last step,
/// which shows the to-sprite whole.
class jEffectStrips : public jEffect {
public:
    void Cycle(DWORD late) override;

    int16_t steps;       ///< steps still to run
    int16_t fromStrips;  ///< strips of the from side
    int16_t toStrips;    ///< strips of the to side
    ///@{
    /// The rectangles handed out as fromRects and toRects.
    RECT* fromList;
    RECT* toList;
    ///@}
    ///@{
    /// Per strip: left, top, right, bottom (16.16, relative to the transition rectangle's
    /// corner), and the change of each edge at every step.
    int32_t (*fromStripEdges)[4];
    int32_t (*toStripEdges)[4];
    int32_t (*fromStripSteps)[4];
    int32_t (*toStripSteps)[4];
    ///@}
    ///@{
    /// Per strip: steps left before it starts moving (null when every strip moves at once).
    int16_t* fromDelays;
    int16_t* toDelays;
    ///@}

protected:
    jEffectStrips();
    /// The arrays for fromStrips and toStrips (with delays when `delays`), zero-filled. Without
    /// memory: reported, no arrays, steps 0 (the to-sprite is shown whole at the first step),
    /// and false.
    bool AllocRects(bool delays);
    /// Lists the non-empty strips of each side that has its sprite.
    void MakeLists();

private:
    std::unique_ptr<RECT[]> listMemory[2];
    std::unique_ptr<int32_t[][4]> edgeMemory[4];
    std::unique_ptr<int16_t[]> delayMemory[2];
};
