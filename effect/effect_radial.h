/// \file
/// Clock-hand sweeps around the centre of the transition rectangle: one hand turning a full
/// circle, two opposite hands each turning half of one, or four turning a quarter; behind the
/// hands the to-sprite, ahead of them the from-sprite, listed band by band.
#pragma once

#include <cstdint>
#include <memory>

#include "effect/effect.h"

/// The sweeps (jFXSweep1, jFXSweep2, jFXSweep4: one, two or four hands); path jFXLeft turns
/// clockwise, any other counter-clockwise. The rectangle is cut into horizontal bands, and in
/// each band the hands' crossings say which part shows which sprite.
class jEffectRadial : public jEffect {
public:
    jEffectRadial();

    void Initialize(jSpriteFX* fx) override;
    void Cycle(DWORD late) override;

    int16_t steps;  ///< steps still to run
    int16_t divisions;  ///< bands over the height when no grain size is given (48 by default)
    int16_t bandHeight;  ///< in pixels
    int16_t bands;  ///< in each half, above and below the centre line
    int16_t radius;  ///< beyond every corner from the centre: (width + height) / 2, at most 8191
    int16_t quadrant;  ///< the quarter turn (0 to 3) the first hand has reached
    ///@{
    /// Half the transition rectangle's width and height, 16.16.
    int32_t halfWidth;
    int32_t halfHeight;
    ///@}
    int32_t angle;  ///< 16.16 degrees: the first hand's direction, 90 at the start
    int32_t angleStep;  ///< 16.16 degrees the hands turn at every step
    ///@{
    /// The rectangles handed out as toRects and fromRects (PiecesPerBand per band and side);
    /// owned by the effect, null when they could not be had.
    RECT* toList;
    RECT* fromList;
    ///@}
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
