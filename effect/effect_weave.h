// The weave: thin strips along which the to-sprite pushes in while the from-sprite gives way,
// neighbours from opposite ends; all at once, or starting one after another as a wave.
#pragma once

#include <cstdint>
#include <memory>

#include "effect/effect.h"

class jEffectWeave : public jEffect {
public:
    jEffectWeave();

    void Initialize(jSpriteFX* fx) override;
    void Cycle(DWORD late) override;

    int16_t steps;
    int16_t stripSize;
    int16_t divisions;
    int16_t fromStrips;
    int16_t toStrips;
    RECT* fromList;
    RECT* toList;
    int32_t (*fromStripEdges)[4];  // 16.16, relative to the transition rectangle's corner
    int32_t (*toStripEdges)[4];
    int32_t (*fromStripSteps)[4];
    int32_t (*toStripSteps)[4];
    int16_t* fromDelays;  // steps left before each strip starts moving
    int16_t* toDelays;

private:
    bool AllocRects();
    void MakeList(bool from);
    std::unique_ptr<RECT[]> listMemory[2];
    std::unique_ptr<int32_t[][4]> edgeMemory[4];
    std::unique_ptr<int16_t[]> delayMemory[2];
};
