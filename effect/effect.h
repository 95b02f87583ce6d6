/// \file
/// Transition kinds and directions, the parameter record of a transition, and the effect base
/// that computes, step by step, where each of the two sprites of a transition is drawn.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "platform/types.h"

class jSprite;
class jSpriteFX;

/// Transition kinds: which effect a transition sprite runs (jSpriteFX::Transition).
enum jFXType : int16_t {
    jFXRandom = 0,  ///< drawn from the transition sprite's typeChoices
    jFXCut = 1,
    jFXWipe = 2,
    jFXSlide = 3,
    jFXSplitBlind = 4,
    jFXBlind = 5,
    jFXWeave = 6,
    jFXWeaveWave = 7,
    jFXExplode = 8,
    jFXSweep1 = 15,
    jFXSweep2 = 16,
    jFXSweep4 = 17,
    jFXPaletteFade = 18,
    jFXCustom = 20,  ///< the effect installed with SetEffect
};

/// Bits of a transition's path; 0 draws one from the transition sprite's pathChoices.
enum jFXPath : int16_t {
    jFXLeft = 1,         ///< the edge travels left; implode; clockwise; fade from; close
    jFXRight = 2,        ///< the edge travels right; explode; counter-clockwise; fade to; open
    jFXUp = 4,
    jFXDown = 8,
    jFXHorizontal = 16,  ///< slat or strip edges travel horizontally
    jFXVertical = 32,    ///< slat or strip edges travel vertically
};

/// What a transition was asked for; the transition sprite's record, which each effect copies
/// when it is initialised (and may adjust, a path to the one it supports).
struct jFXParams {
    int16_t type;       ///< jFXType
    int16_t path;       ///< jFXPath bits
    int16_t duration;   ///< milliseconds, 0 to 32767
    int16_t grainSize;  ///< size of the pieces in pixels; 0: the effect's default
    int16_t intervals;  ///< divisions when no grain size is given; 0: the effect's default
    int16_t frameRate;  ///< milliseconds per step; 0: 33
    jSprite* fromSprite;  ///< the sprite changed from, or null
    jSprite* toSprite;    ///< the sprite changed into, or null
    int16_t running;  ///< 1 while the effect is initialised and stepping
};

/// The base of every transition effect: at each step it says, as two lists of rectangles,
/// where the from-sprite and the to-sprite are drawn (the to-sprite over the other); the
/// transition sprite draws them and redraws what changed. Derive from it for an effect of your
/// own and install it with jSpriteFX::SetEffect (type jFXCustom).
class jEffect : public virtual jObject {
public:
    jEffect();
    jEffect(const jEffect&) = delete;
    jEffect& operator=(const jEffect&) = delete;
    ~jEffect() override;

    /// Takes the transition's parameters and sprites and sets up the state before the first
    /// step (the transition sprite's rect covers both sprites by then).
    virtual void Initialize(jSpriteFX* fx) = 0;
    /// One step; the last one shows the to-sprite whole, hides the from-sprite and sets
    /// stepInterval to 0. `late`: milliseconds after the step's due time.
    virtual void Cycle(DWORD late) = 0;

    DWORD lastStepTime;  ///< the clock at the last step (or at the start)
    DWORD stepInterval;  ///< 0: finished (or never initialised)
    int16_t toCount;  ///< rectangles in toRects
    RECT* toRects;  ///< where the to-sprite is drawn, back-buffer coordinates; owned by the effect
    ///@{
    /// Where the from-sprite is drawn, in the same way (null or 0: nowhere).
    int16_t fromCount;
    RECT* fromRects;
    ///@}
    ///@{
    /// The transition's two sprites (either may be null); cleared when a sprite leaves the
    /// transition.
    jSprite* fromSprite;
    jSprite* toSprite;
    ///@}
    jSpriteFX* fx;  ///< the transition sprite that runs the effect (set by Begin)
    jFXParams params;  ///< the effect's copy of the transition's record
    /// 1 (as effects leave it): the transition sprite redraws both sprites after each step. An
    /// effect whose step leaves the lists as they were (the palette fade) sets 0.
    int16_t listsChanged;

protected:
    /// The common start of Initialize: stores fx, copies the record (a negative duration
    /// counts as 0) and its sprites, and clears both lists.
    void Begin(jSpriteFX* transition);
    ///@{
    /// The transition sprite's rectangle, and its width and height (0 when it has no area).
    RECT Area() const;
    int AreaWidth() const;
    int AreaHeight() const;
    ///@}
    /// The last step: the to-sprite whole in its own rectangle, the from-sprite nowhere, and
    /// stepInterval 0 (finished).
    void ShowToWhole();
    ///@{
    /// Lists the non-empty rectangles of `count` pieces given as 16.16 edges (left, top, right,
    /// bottom) relative to `area`'s corner, limited to `area` when `clip`; returns how many.
    /// Moves every piece's edges by its steps; with `delays`, a piece moves once its delay (one
    /// less at every call) has run out.
    static void AdvancePieces(int32_t (*edges)[4], int32_t (*const moves)[4], int count, int16_t* delays = nullptr);
    static int16_t ListPieces(const int32_t (*edges)[4], int count, const RECT& area, RECT* list, bool clip = false);
    ///@}
    /// stepInterval from the frame rate (33 ms by default).
    DWORD FrameInterval() const { return params.frameRate > 0 ? DWORD(params.frameRate) : 33u; }
};

///@{
/// 16.16 fixed point.
constexpr int32_t jFixedOne = 65536;
inline int jFixedFloor(int32_t v) { return v >> 16; }  // arithmetic shift: floor
///@}
