/*
 * Shows the two sprites on either side of an edge that moves by a fixed 16.16 amount at every
 * step. Initialize derives the step count and the change of the edges and slide offsets; Cycle
 * adds these, rounds to pixels and hands out clip rectangles, until the last step shows the
 * to-sprite whole. A slide also moves the sprites themselves, by the difference from what they
 * were moved so far, so that rounding does not add up. A diagonal wipe works out the to side from
 * the from clip, which therefore has to be updated first.
 */
#include "effect/effect_wipe.h"

#include <algorithm>

#include "effect/sprite_fx.h"

namespace {
// To the nearest pixel.
int Near(int32_t v) { return int((int64_t(v) + 32768) >> 16); }
}  // namespace

jEffectWipe::jEffectWipe()
    : steps(0),
      fromClip{},
      toClip{},
      fromMoved{},
      toMoved{},
      fromEdges{},
      toEdges{},
      fromEdgeSteps{},
      toEdgeSteps{},
      fromSlide{},
      toSlide{},
      fromSlideStep{},
      toSlideStep{},
      toParts{} {
    SetObjectID("EWIP");
}

// Rounds down for both sides alike: edges that hold the same value land on the same pixel, so the
// two clips of a straight wipe meet without gap or overlap.
RECT jEffectWipe::ClipOf(const int32_t* edges) const {
    RECT area = Area();
    return RECT{int16_t(jFixedFloor(edges[0]) + area.left), int16_t(jFixedFloor(edges[1]) + area.top),
                int16_t(jFixedFloor(edges[2]) + area.left), int16_t(jFixedFloor(edges[3]) + area.top)};
}

void jEffectWipe::Initialize(jSpriteFX* transition) {
    if (!transition) return;
    Begin(transition);
    const int w = AreaWidth(), h = AreaHeight();
    const int path = params.path;
    const bool slide = params.type == jFXSlide;

    stepInterval = FrameInterval();
    int32_t count = std::max<int32_t>(int32_t(params.duration) / int32_t(stepInterval), 1);
    // No more steps than pixels the edge travels.
    if (path == jFXLeft || path == jFXRight)
        count = std::min(count, int32_t(w));
    else if (path == jFXUp || path == jFXDown)
        count = std::min(count, int32_t(h));
    else
        count = std::min(count, int32_t(std::max(w, h)));
    // An area without pixels has nothing to travel over: it ends at its first step.
    if (count < 1 || params.type == jFXCut || w < 1 || h < 1) count = 1;
    // A cut has one step, so its change comes after the whole duration. Otherwise 1000 ms at a
    // frame interval of 20 ms would give 50 steps, but an edge crossing 30 pixels gets 30 steps of
    // 33 ms.
    steps = int16_t(count);
    stepInterval = DWORD(params.duration / steps);
    // jSpriteFX ends the transition when it finds an interval of 0, so a duration shorter than the
    // step count must not produce one here.
    if (stepInterval == 0) stepInterval = 1;

    const int32_t dw = int32_t(int64_t(w) * jFixedOne / steps), dh = int32_t(int64_t(h) * jFixedOne / steps);
    const int32_t fullW = w * jFixedOne, fullH = h * jFixedOne;
    const bool moveX = path & (jFXLeft | jFXRight), moveY = path & (jFXUp | jFXDown);
    edgesMove = moveX || moveY;
    diagonal = !slide && moveX && moveY;

    // The from side; its edges are kept without a from-sprite too, since a diagonal wipe shows
    // the to-sprite wherever they have left.
    fromEdges[0] = fromEdges[1] = 0;
    fromEdges[2] = fullW;
    fromEdges[3] = fullH;
    std::fill(fromEdgeSteps, fromEdgeSteps + 4, 0);
    fromClip = Area();
    fromMoved[0] = fromMoved[1] = 0;
    fromSlide[0] = fromSlide[1] = 0;
    fromSlideStep[0] = fromSlideStep[1] = 0;
    if (slide) {
        fromSlideStep[1] = (path & jFXDown) ? dh : (path & jFXUp) ? -dh : 0;
        fromSlideStep[0] = (path & jFXRight) ? dw : (path & jFXLeft) ? -dw : 0;
    }
    // The from clip gives up the edge that is swept over: going down its top moves down, going up
    // its bottom moves up.
    if (path & jFXDown)
        fromEdgeSteps[1] = dh;
    else if (path & jFXUp)
        fromEdgeSteps[3] = -dh;
    if (path & jFXRight)
        fromEdgeSteps[0] = dw;
    else if (path & jFXLeft)
        fromEdgeSteps[2] = -dw;
    if (fromSprite) {
        fromCount = 1;
        fromRects = &fromClip;
    }

    // The to side starts empty on the side the edge comes from.
    toEdges[0] = toEdges[1] = 0;
    toEdges[2] = fullW;
    toEdges[3] = fullH;
    std::fill(toEdgeSteps, toEdgeSteps + 4, 0);
    toClip = Area();
    toMoved[0] = toMoved[1] = 0;
    toSlide[0] = toSlide[1] = 0;
    toSlideStep[0] = toSlideStep[1] = 0;
    if (path & jFXDown) {
        if (slide) toSlide[1] = -fullH, toSlideStep[1] = dh;
        toEdgeSteps[3] = dh;
        toEdges[3] = 0;
    } else if (path & jFXUp) {
        if (slide) toSlide[1] = fullH, toSlideStep[1] = -dh;
        toEdgeSteps[1] = -dh;
        toEdges[1] = fullH;
    }
    if (path & jFXRight) {
        // The sprite starts a whole width away and its clip empty: with a width of 100 and 4
        // steps, the first step puts the sprite at -75 and opens the clip from 0 to 25.
        if (slide) toSlide[0] = -fullW, toSlideStep[0] = dw;
        toEdgeSteps[2] = dw;
        toEdges[2] = 0;
    } else if (path & jFXLeft) {
        if (slide) toSlide[0] = fullW, toSlideStep[0] = -dw;
        toEdgeSteps[0] = -dw;
        toEdges[0] = fullW;
    }
    // Nothing of the to-sprite is listed before the first Cycle.
    toCount = 0;
    toRects = nullptr;
}

// Splits the L-shaped rest of the area in two: in an area of 100 by 60 with the from clip starting
// at (20, 15), the column is 0 to 20 over the full height and the band 20 to 100 by 0 to 15. They
// do not overlap, and while the edges have moved less than a pixel both are empty and dropped.
void jEffectWipe::ListDiagonalTo() {
    const RECT area = Area();
    const RECT& from = fromClip;
    int n = 0;
    // The column beside the from clip, the whole height.
    RECT column = from.left > area.left ? RECT{area.left, area.top, from.left, area.bottom}
                                        : RECT{from.right, area.top, area.right, area.bottom};
    // Above or below it, as wide as the from clip.
    RECT band = from.top > area.top ? RECT{from.left, area.top, from.right, from.top}
                                    : RECT{from.left, from.bottom, from.right, area.bottom};
    for (const RECT& part : {column, band})
        if (part.left < part.right && part.top < part.bottom) toParts[n++] = part;
    toCount = int16_t(n);
    toRects = n ? toParts : nullptr;
}

void jEffectWipe::Cycle(DWORD) {
    if (steps <= 1) {
        if (toSprite) {
            if (params.type == jFXSlide) {
                toSlide[0] += toSlideStep[0];
                toSlide[1] += toSlideStep[1];
                // Rounded to the nearest pixel, unlike the steps before: a slide over 100 pixels
                // in 3 steps ends at -1/65536, which rounding down would leave one pixel short.
                toSprite->MoveRel(Near(toSlide[0]) - toMoved[0], Near(toSlide[1]) - toMoved[1], 0);
                toMoved[0] = int16_t(Near(toSlide[0]));
                toMoved[1] = int16_t(Near(toSlide[1]));
            }
            toClip = toSprite->rect;  // where it has arrived: shown whole there
            toCount = 1;
            toRects = &toClip;
        }
        if (fromSprite) {
            fromCount = 0;
            fromRects = nullptr;
            if (params.type == jFXSlide) {
                fromSprite->MoveRel(-fromMoved[0], -fromMoved[1], 0);  // back where it was
                fromMoved[0] = fromMoved[1] = 0;
            }
        }
        // Makes jSpriteFX call Done right after this step.
        stepInterval = 0;
        steps = 0;
        return;
    }

    for (int i = 0; i < 4; ++i) fromEdges[i] += fromEdgeSteps[i];
    fromClip = ClipOf(fromEdges);
    if (fromSprite) {
        fromCount = 1;
        fromRects = &fromClip;
        if (params.type == jFXSlide) {
            fromSlide[0] += fromSlideStep[0];
            fromSlide[1] += fromSlideStep[1];
            // Rounded down as the clip is, so that the sprite and the edge it travels with stay on
            // the same pixel.
            int dx = jFixedFloor(fromSlide[0]) - fromMoved[0], dy = jFixedFloor(fromSlide[1]) - fromMoved[1];
            fromSprite->MoveRel(dx, dy, 0);
            fromMoved[0] = int16_t(fromMoved[0] + dx);
            fromMoved[1] = int16_t(fromMoved[1] + dy);
        }
    }
    if (toSprite) {
        for (int i = 0; i < 4; ++i) toEdges[i] += toEdgeSteps[i];
        toClip = ClipOf(toEdges);
        if (diagonal) {
            ListDiagonalTo();
        } else if (edgesMove) {
            toCount = 1;
            toRects = &toClip;
        }
        // Without a direction nothing travels: the to-sprite comes at the last step alone.
        if (params.type == jFXSlide) {
            toSlide[0] += toSlideStep[0];
            toSlide[1] += toSlideStep[1];
            int dx = jFixedFloor(toSlide[0]) - toMoved[0], dy = jFixedFloor(toSlide[1]) - toMoved[1];
            toSprite->MoveRel(dx, dy, 0);
            toMoved[0] = int16_t(toMoved[0] + dx);
            toMoved[1] = int16_t(toMoved[1] + dy);
        }
    }
    --steps;
}
