/// \file
/// Clock-hand sweeps around the centre of the transition rectangle: one hand turning a full
/// circle, two opposite hands each turning half of one, or four turning a quarter; behind the
/// hands the to-sprite, ahead of them the from-sprite, listed band by band.
#pragma once

#include <cstdint>
#include <memory>

#include "effect/effect.h"

class jEffectRadial : public jEffect {
public:
    jEffectRadial();

    void Initialize(jSpriteFX* fx) override;
    void Cycle(DWORD late) override;

    int16_t steps;
    int16_t divisions;
    int16_t bandHeight;
    int16_t bands;  ///< in each half, above and below the centre line
    int16_t radius;
    int16_t quadrant;
    int32_t halfWidth;  ///< 16.16
    int32_t halfHeight;
    int32_t angle;  ///< 16.16 degrees: the first hand's direction, 90 at the start
    int32_t angleStep;
    RECT* toList;
    RECT* fromList;
    int32_t (*bandEdges)[4];  ///< per band: two crossing offsets (16.16), outer and inner distance

    ///@{
    /// 16.16 degrees to 16.16 values, from a table of whole degrees.
    static int32_t SineFixed(int32_t angle);
    static int32_t CosineFixed(int32_t angle);
    ///@}

    /// Rectangles a band may add to a side's list.
    static constexpr int PiecesPerBand = 4;

private:
    bool AllocRects();
    void MakeLists();
    std::unique_ptr<RECT[]> listMemory;
    std::unique_ptr<int32_t[][4]> edgeMemory;
    int16_t hands = 1;
};
