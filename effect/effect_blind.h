// Blinds: the transition rectangle cut into slats that all uncover the to-sprite from one edge
// (plain), or open from their centre lines and close towards them (split); a split blind of
// one slat opens or closes like a pair of doors.
#pragma once

#include <cstdint>
#include <memory>

#include "effect/effect.h"

class jEffectBlind : public jEffect {
public:
    jEffectBlind();

    void Initialize(jSpriteFX* fx) override;
    void Cycle(DWORD late) override;

    int16_t steps;
    int16_t slatSize;
    int16_t fromStrips;
    int16_t toStrips;
    RECT* fromList;
    RECT* toList;
    int32_t (*fromStripEdges)[4];  // 16.16, relative to the transition rectangle's corner
    int32_t (*toStripEdges)[4];
    int32_t (*fromStripSteps)[4];
    int32_t (*toStripSteps)[4];

private:
    // The six arrays for fromStrips and toStrips, zero-filled; false (reported) without memory.
    bool AllocRects();
    void MakeList(bool from);
    std::unique_ptr<RECT[]> fromMemory, toMemory;
    std::unique_ptr<int32_t[][4]> edgeMemory[4];
};
